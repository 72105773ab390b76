// Test helper: deflate data and gzip members made by zlib itself, for the
// gzip stream's unit tests and its fuzz target.
#pragma once

#include <zlib.h>

#include <string>

// Raw deflate data, for members whose header is built by hand.
inline std::string RawDeflate(const std::string& data, int level = 6) {
  z_stream z{};
  if (deflateInit2(&z, level, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) return std::string();
  std::string out(deflateBound(&z, uLong(data.size())) + 16, '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? z.total_out : 0);
  deflateEnd(&z);
  return out;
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
  std::string out(deflateBound(&z, uLong(data.size())) + 64 + extraCopy.size() + nameCopy.size() + commentCopy.size(),
                  '\0');
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = uInt(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = uInt(out.size());
  bool done = deflate(&z, Z_FINISH) == Z_STREAM_END;
  out.resize(done ? z.total_out : 0);
  deflateEnd(&z);
  return out;
}
