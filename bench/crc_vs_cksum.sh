#!/usr/bin/env bash
# Times `cksum FILE` against `PROGRAM ARGS... FILE` on a file held in the page
# cache, alternating the two, and prints the time ratio.
#
#   bench/crc_vs_cksum.sh path/to/setupkit          # runs: setupkit crc FILE
#   bench/crc_vs_cksum.sh -n 9 -- some-tool --flag  # runs: some-tool --flag FILE
#
# The program must print the CRC (polynomial 0x04C11DB7, MSB first, init
# and final XOR 0xFFFFFFFF) as the first word, in hex. When python3 is there
# the value is checked against cksum's, which uses the same register.
set -euo pipefail

size_mib=1024
runs=5
file="${TMPDIR:-/tmp}/crc_vs_cksum.bin"

usage() {
    echo "usage: $0 [-s MIB] [-n RUNS] [-f FILE] [--] PROGRAM [ARGS...]" >&2
    echo "  ARGS default to 'crc'; FILE is appended. Defaults: -s $size_mib -n $runs -f $file" >&2
    exit 2
}

while getopts "s:n:f:h" opt; do
    case "$opt" in
    s) size_mib="$OPTARG" ;;
    n) runs="$OPTARG" ;;
    f) file="$OPTARG" ;;
    *) usage ;;
    esac
done
shift $((OPTIND - 1))
[ $# -ge 1 ] || usage
program=("$@")
[ $# -eq 1 ] && program+=(crc)

bytes=$((size_mib * 1024 * 1024))
if [ ! -f "$file" ] || [ "$(stat -c %s "$file")" -ne "$bytes" ]; then
    echo "creating $file ($size_mib MiB of random data)..."
    head -c "$bytes" /dev/urandom >"$file"
fi

# Warm the page cache so both commands read from memory.
cat "$file" >/dev/null
cat "$file" >/dev/null

cksum_out=$(cksum "$file")
tool_out=$("${program[@]}" "$file")
tool_crc=${tool_out%% *}
echo "cksum:   $cksum_out"
echo "program: $tool_out"
if ! [[ "$tool_crc" =~ ^[0-9A-Fa-f]{8}$ ]]; then
    echo "error: the program's output does not start with an 8-digit hex CRC" >&2
    exit 1
fi

# cksum's register starts at 0 and then takes the length bytes; undo those
# and add the 0xFFFFFFFF start to get the expected CRC.
if command -v python3 >/dev/null 2>&1 && python3 -c '' 2>/dev/null; then
    expected=$(python3 - "${cksum_out%% *}" "$bytes" <<'EOF'
import sys
P = 0x104C11DB7
def mulmod(a, b):
    r = 0
    for i in range(32, -1, -1):
        r <<= 1
        if r >> 32:
            r ^= P
        if (b >> i) & 1:
            r ^= a
    return r
def update(r, data):
    for byte in data:
        r ^= byte << 24
        for _ in range(8):
            r = ((r << 1) ^ P) if r & 0x80000000 else (r << 1)
    return r
cksum, n = int(sys.argv[1]), int(sys.argv[2])
lenbytes = n.to_bytes((n.bit_length() + 7) // 8, "little")
r = (~cksum & 0xFFFFFFFF) ^ update(0, lenbytes)
for _ in range(8 * len(lenbytes)):  # divide by x^(8 * len) modulo P
    r = ((r ^ P) >> 1) if r & 1 else (r >> 1)
xn, base, e = 1, 2, 8 * n  # x^(8n) mod P
while e:
    if e & 1:
        xn = mulmod(xn, base)
    base = mulmod(base, base)
    e >>= 1
print("%08X" % (~(r ^ mulmod(0xFFFFFFFF, xn)) & 0xFFFFFFFF))
EOF
)
    if [ "${tool_crc^^}" != "$expected" ]; then
        echo "error: expected CRC $expected from cksum's value, program printed $tool_crc" >&2
        exit 1
    fi
    echo "CRC agrees with cksum: $expected"
fi

median() { sort -g | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

quoted_program=$(printf '%q ' "${program[@]}")
quoted_file=$(printf '%q' "$file")
cksum_times=()
tool_times=()
if command -v hyperfine >/dev/null 2>&1; then
    # One run of each per round, order swapped every round.
    csv=$(mktemp)
    trap 'rm -f "$csv"' EXIT
    for ((i = 0; i < runs; i++)); do
        cmds=("cksum $quoted_file" "$quoted_program$quoted_file")
        ((i % 2)) && cmds=("${cmds[1]}" "${cmds[0]}")
        hyperfine --style none --runs 1 --export-csv "$csv" "${cmds[@]}" >/dev/null
        while IFS=, read -r command mean _; do
            case "$command" in
            command) ;;
            "cksum $quoted_file") cksum_times+=("$mean") ;;
            *) tool_times+=("$mean") ;;
            esac
        done <"$csv"
    done
    timer=hyperfine
else
    seconds_of() {
        local t0 t1
        t0=$(date +%s%N)
        "$@" >/dev/null
        t1=$(date +%s%N)
        echo "$(((t1 - t0) / 1000))e-6"
    }
    for ((i = 0; i < runs; i++)); do
        if ((i % 2)); then
            tool_times+=("$(seconds_of "${program[@]}" "$file")")
            cksum_times+=("$(seconds_of cksum "$file")")
        else
            cksum_times+=("$(seconds_of cksum "$file")")
            tool_times+=("$(seconds_of "${program[@]}" "$file")")
        fi
    done
    timer="date"
fi

t_cksum=$(printf '%s\n' "${cksum_times[@]}" | median)
t_tool=$(printf '%s\n' "${tool_times[@]}" | median)
awk -v a="$t_cksum" -v b="$t_tool" -v n="$bytes" -v runs="$runs" -v timer="$timer" 'BEGIN {
    printf "median of %d runs (%s), %.0f MiB cached file\n", runs, timer, n / 1048576
    printf "  cksum    %8.3f s  %6.2f GB/s\n", a, n / a / 1e9
    printf "  program  %8.3f s  %6.2f GB/s\n", b, n / b / 1e9
    printf "ratio (cksum time / program time): %.2f\n", a / b
}'
