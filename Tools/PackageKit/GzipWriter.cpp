/*
 * Compresses one file into another with zlib in 256 KiB blocks. GzipFile opens both files,
 * Deflater::Start sets up the gzip wrapper and header, and Run feeds blocks through deflate until
 * the input runs out. On any failure the partial output file is deleted. The Deflater's destructor
 * releases the zlib state only if Start got as far as initialising it.
 */
#include "Tools/PackageKit/GzipWriter.h"

#include <zlib.h>

#include <vector>

#include "Platform/File.h"

namespace PackageKit {
namespace {

constexpr size_t kBlock = 1 << 18;

// Deflates from one open file into another.
class Deflater {
 public:
  Deflater() : _in(kBlock), _out(kBlock) {}
  ~Deflater() {
    if (_started) deflateEnd(&_z);
  }
  bool Start(uint32_t mtime) {
    // 31: a gzip wrapper around raw deflate data.
    if (deflateInit2(&_z, Z_BEST_COMPRESSION, Z_DEFLATED, 31, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    _started = true;
    _header.time = mtime;
    _header.os = 255;  // unknown: the same bytes on every host
    return deflateSetHeader(&_z, &_header) == Z_OK;
  }
  // Compresses everything `from` holds into `to`.
  bool Run(Platform::FileHandle from, Platform::FileHandle to, Crc32Stream* crc, const std::string& fromName,
           const std::string& toName, std::string* error, GzipProgress progress, void* context) {
    const Platform::FileFunctions& files = Platform::Files();
    int flush = Z_NO_FLUSH;
    // A zero-byte read marks the end of input and switches to Z_FINISH, so the loop ends after the
    // final data is flushed. An empty input finishes on the first read and gives a member with no
    // data.
    while (flush != Z_FINISH) {
      int64_t got = files.Read(from, _in.data(), _in.size());
      if (got < 0) {
        *error = fromName + ": cannot read: " + Platform::LastErrorText();
        return false;
      }
      if (crc) crc->Update(_in.data(), size_t(got));
      if (progress && got > 0) progress(uint64_t(got), context);
      flush = got == 0 ? Z_FINISH : Z_NO_FLUSH;
      _z.next_in = _in.data();
      _z.avail_in = uInt(got);
      // A completely filled output buffer means more output may be pending, so deflate runs again.
      // A partly filled buffer means this block's input has all been taken.
      do {
        _z.next_out = _out.data();
        _z.avail_out = uInt(_out.size());
        deflate(&_z, flush);
        size_t have = _out.size() - _z.avail_out;
        if (have && files.Write(to, _out.data(), have) != int64_t(have)) {
          *error = toName + ": cannot write: " + Platform::LastErrorText();
          return false;
        }
      } while (_z.avail_out == 0);
    }
    return true;
  }

 private:
  z_stream _z{};
  gz_header _header{};
  bool _started = false;
  std::vector<Bytef> _in, _out;
};

}  // namespace

bool GzipFile(const std::string& from, const std::string& to, uint32_t mtime, Crc32Stream* crc, std::string* error,
              GzipProgress progress, void* context) {
  const Platform::FileFunctions& files = Platform::Files();
  Platform::FileHandle in = files.OpenRead(from.c_str());
  if (!Platform::IsValid(in)) {
    *error = from + ": cannot read: " + Platform::LastErrorText();
    return false;
  }
  Platform::FileHandle out = files.OpenWrite(to.c_str(), false);
  if (!Platform::IsValid(out)) {
    *error = to + ": cannot create: " + Platform::LastErrorText();
    files.Close(in);
    return false;
  }
  Deflater deflater;
  bool ok = deflater.Start(mtime);
  if (!ok) *error = to + ": cannot start the compressor";
  ok = ok && deflater.Run(in, out, crc, from, to, error, progress, context);
  files.Close(in);
  // A failed close of the output counts as a write failure. An earlier error message is kept if
  // one is already set.
  if (!files.Close(out) && ok) {
    *error = to + ": cannot write: " + Platform::LastErrorText();
    ok = false;
  }
  if (!ok) Platform::DeleteFile(to.c_str());
  return ok;
}

}  // namespace PackageKit
