// Test helper: deflate data and gzip members made by zlib itself, for the
// gzip stream's unit tests, its fuzz target and the installer's .gz files.
#pragma once

#include <zlib.h>

#include <string>

// Deflates all of `data` through a stream set up by the caller, with room
// for the bound and `extra` bytes, and ends the stream; empty when zlib
// does not finish.
inline std::string DeflateAll(z_stream& z, const std::string& data, size_t extra) {
  std::string out(deflateBound(&z, uLong(data.size())) + extra, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}

// Raw deflate data, for members whose header is built by hand.
inline std::string RawDeflate(const std::string& data, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  return DeflateAll(z, data, 16);
}

// A whole gzip member with the header fields given (null: absent); empty
// when zlib refuses.
inline std::string GzipMember(const std::string& data, const char* name = nullptr, const char* comment = nullptr,
                              const std::string* extra = nullptr, bool headerCrc = false, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  gz_header h{};
  std::string extraCopy = extra ? *extra : std::string();
  std::string nameCopy = name ? name : "", commentCopy = comment ? comment : "";
  h.name = name ? reinterpret_cast<Bytef*>(nameCopy.data()) : Z_NULL;
  h.comment = comment ? reinterpret_cast<Bytef*>(commentCopy.data()) : Z_NULL;
  h.extra = extra ? reinterpret_cast<Bytef*>(extraCopy.data()) : Z_NULL;
  h.extra_len = uInt(extraCopy.size());
  h.hcrc = headerCrc;
  h.os = 3;
  deflateSetHeader(&z, &h);
  return DeflateAll(z, data, 64 + extraCopy.size() + nameCopy.size() + commentCopy.size());
}
