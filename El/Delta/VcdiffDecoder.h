// Decodes a VCDIFF delta (as xdelta3 writes it, and as other encoders
// without secondary compression or their own code tables do; of secondary
// compressors only our own "zlib") window by window: memory stays bounded by the window sizes, however large the
// source and the target are.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "El/Delta/ByteSource.h"
#include "El/Delta/Vcdiff.h"
#include "Es/PrintfFormat.h"

namespace Delta {

struct DeltaHeader {
  uint8_t indicator = 0;
  uint8_t secondary = 0;  // the secondary compressor's id, when indicator has kVcdDecompress
  std::string appHeader;  // xdelta3's application header, as stored
};

struct WindowInfo {
  uint64_t offset = 0;  // of the window in the delta file
  uint8_t indicator = 0;
  uint64_t segmentLength = 0;
  uint64_t segmentPosition = 0;
  uint64_t targetLength = 0;
  uint64_t dataLength = 0;
  uint64_t instLength = 0;
  uint64_t addrLength = 0;
  uint32_t checksum = 0;  // when indicator has kVcdAdler32
};

class VcdiffDecoder {
 public:
  // `source` may be null: the delta then must not need one.
  VcdiffDecoder(ByteSource& delta, ByteSource* source, ByteSink& target);

  // Reads and checks the file header; false with ErrorText on failure.
  bool ReadHeader();
  const DeltaHeader& Header() const { return _header; }
  // Reads the next window; false at the end of the delta (AtEnd) or on
  // failure (ErrorText not empty).
  bool NextWindow(WindowInfo* info);
  bool AtEnd() const { return _error.empty() && _position == _delta.Size(); }
  // Decodes the window NextWindow read and writes it to the target.
  bool DecodeWindow();
  // The whole delta: header, then every window.
  bool DecodeAll();

  const std::string& ErrorText() const { return _error; }
  // Target bytes written so far, for progress.
  uint64_t Written() const { return _target.Written(); }
  uint64_t DeltaPosition() const { return _position; }

 private:
  bool Fail(const char* format, ...) GK_PRINTF_FORMAT(2, 3);
  bool ReadByte(uint8_t* out);
  bool ReadVarint(uint64_t* out, const char* what);
  bool ReadBytes(uint8_t* dst, size_t n);
  bool ParseBody(WindowInfo* info);
  bool CheckSegment();
  bool Execute();
  bool Copy(uint64_t address, uint64_t size, uint64_t here);
  bool CopySegment(uint64_t from, uint8_t* dst, size_t n);

  ByteSource& _delta;
  ByteSource* _source;
  ByteSink& _target;
  std::unique_ptr<BlockCache> _sourceCache;
  DeltaHeader _header;
  uint64_t _position = 0;
  std::string _error;

  // The window NextWindow read.
  WindowInfo _window;
  bool _haveWindow = false;
  std::vector<uint8_t> _body;
  std::vector<uint8_t> _plain[3];  // zlib sections decompressed
  ByteReader _data, _inst, _addr;
  std::unique_ptr<uint8_t[]> _out;  // the target window; not zeroed, every byte is written
  uint64_t _outCapacity = 0;
  AddressCache _cache;
};

}  // namespace Delta
