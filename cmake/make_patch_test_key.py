#!/usr/bin/env python3
"""Makes the test key pair of a build folder with the real openssl tool.

Writes private.pem, public.blob (a CryptoAPI PUBLICKEYBLOB of the RSA-1024
key) and a sample signed by openssl itself: sample.bin and sample.sig (the
SHA-1 PKCS #1 v1.5 signature, least significant byte first), so tests can
compare signers and check verifiers on every system. The same again for
the modern key, RSA-3072 over SHA-256: modern-private.pem,
modern-public.blob and modern-sample.sig."""
import os
import struct
import subprocess
import sys


def run(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True, capture_output=True).stdout


def key_pair(out, prefix, bits, digest, sample):
    pem = os.path.join(out, prefix + "private.pem")
    if not os.path.exists(pem):
        run("genpkey", "-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:%d" % bits, "-out", pem + ".new")
        os.replace(pem + ".new", pem)
    text = run("rsa", "-in", pem, "-noout", "-text").decode()
    modulus = int(run("rsa", "-in", pem, "-noout", "-modulus").decode().strip().split("=", 1)[1], 16)
    exponent = int(text.split("publicExponent:")[1].split()[0])
    # type PUBLICKEYBLOB, version 2, CALG_RSA_SIGN, "RSA1", bits, exponent, modulus LE
    blob = struct.pack("<BBHI4sII", 6, 2, 0, 0x2400, b"RSA1", bits, exponent) + modulus.to_bytes(bits // 8, "little")
    with open(os.path.join(out, prefix + "public.blob"), "wb") as f:
        f.write(blob)
    signature = run("dgst", "-" + digest, "-sign", pem, data=sample)
    with open(os.path.join(out, prefix + "sample.sig"), "wb") as f:
        f.write(signature[::-1])


def main(out):
    os.makedirs(out, exist_ok=True)
    sample = bytes((i * 37 + 11) & 0xFF for i in range(1000))
    with open(os.path.join(out, "sample.bin"), "wb") as f:
        f.write(sample)
    key_pair(out, "", 1024, "sha1", sample)
    key_pair(out, "modern-", 3072, "sha256", sample)


if __name__ == "__main__":
    main(sys.argv[1])
