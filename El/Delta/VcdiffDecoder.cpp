// VCDIFF decoder: header, window headers, the three sections, the address
// cache and the per-window Adler-32.
#include "El/Delta/VcdiffDecoder.h"

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include <zlib.h>

namespace Delta {
namespace {

// Source blocks kept for copies: 64 MiB, the window xdelta3 uses on the
// source by default, read in 1 MiB pieces.
constexpr size_t kSourceBlock = size_t(1) << 20;
// 64 blocks of 1 MiB give the 64 MiB of source kept in the cache.
constexpr size_t kSourceBlocks = 64;
// Copies of 256 KiB or more read the source directly instead of through the cache.
constexpr size_t kDirectRead = size_t(256) << 10;

const char* SecondaryName(uint8_t id) {
  switch (id) {
    case 1: return "DJW";
    case 2: return "LZMA";
    case 16: return "FGK";
    case kSecondaryZlib: return "zlib";
    default: return "unknown";
  }
}

}  // namespace

VcdiffDecoder::VcdiffDecoder(ByteSource& delta, ByteSource* source, ByteSink& target)
    : _delta(delta), _source(source), _target(target) {
  // The cache exists only when there is a source; CopySegment uses it only for source windows,
  // which CheckSegment lets through only with a source.
  if (_source) _sourceCache = std::make_unique<BlockCache>(*_source, kSourceBlock, kSourceBlocks);
}

bool VcdiffDecoder::Fail(const char* format, ...) {
  // Always returns false, so callers can write return Fail(...); messages longer than 511
  // characters are cut.
  if (!_error.empty()) return false;  // the first failure is the one to tell
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  _error = text;
  return false;
}

bool VcdiffDecoder::ReadBytes(uint8_t* dst, size_t n) {
  // _position never passes the delta's size, so this subtraction cannot wrap.
  if (n > _delta.Size() - _position) return Fail("the delta is cut short");
  if (!_delta.ReadAt(_position, dst, n)) return Fail("cannot read the delta");
  _position += n;
  return true;
}

bool VcdiffDecoder::ReadByte(uint8_t* out) { return ReadBytes(out, 1); }

bool VcdiffDecoder::ReadVarint(uint64_t* out, const char* what) {
  uint64_t v = 0;
  for (int i = 0; i < 10; ++i) {
    uint8_t b;
    if (!ReadByte(&b)) return false;
    // As in ByteReader::Varint, a value that would lose high bits is rejected, here with a message
    // naming the field.
    if (v >> 57) break;
    v = (v << 7) | (b & 0x7F);
    if (!(b & 0x80)) {
      *out = v;
      return true;
    }
  }
  return Fail("damaged delta: the %s is not a valid number", what);
}

bool VcdiffDecoder::ReadHeader() {
  uint8_t magic[4];
  // Five bytes is the smallest delta: four magic bytes and the header indicator; only three magic
  // bytes are compared so that a wrong fourth byte is reported as a version.
  if (_delta.Size() < 5 || !_delta.ReadAt(0, magic, 4) || memcmp(magic, kMagic, 3) != 0)
    return Fail("not a VCDIFF delta");
  if (magic[3] != 0) return Fail("VCDIFF version %u is not supported", magic[3]);
  _position = 4;
  uint8_t indicator;
  if (!ReadByte(&indicator)) return false;
  _header.indicator = indicator;
  // Any indicator bit beyond the three known ones is treated as damage.
  if (indicator & ~(kVcdDecompress | kVcdCodeTable | kVcdAppHeader))
    return Fail("damaged delta: unknown header indicator 0x%02X", indicator);
  if (indicator & kVcdDecompress) {
    uint8_t id = 0;
    if (!ReadByte(&id)) return false;
    // Only this program's own zlib secondary compression is accepted; the message names xdelta3's
    // ids so the user knows what made the delta.
    if (id != kSecondaryZlib)
      return Fail("the delta uses secondary compression (%s, id %u), which is not supported; make it with -S none",
                  SecondaryName(id), id);
    _header.secondary = id;
  }
  if (indicator & kVcdCodeTable) return Fail("the delta uses an application-defined code table, which is not supported");
  if (indicator & kVcdAppHeader) {
    uint64_t length;
    if (!ReadVarint(&length, "application header length")) return false;
    if (length > _delta.Size() - _position) return Fail("the delta is cut short in its application header");
    // Kept for `info`; only its length matters to decoding.
    size_t keep = size_t(std::min<uint64_t>(length, 4096));
    _header.appHeader.resize(keep);
    if (!ReadBytes(reinterpret_cast<uint8_t*>(_header.appHeader.data()), keep)) return false;
    _position += length - keep;
  }
  return true;
}

bool VcdiffDecoder::NextWindow(WindowInfo* info) {
  _haveWindow = false;
  // At the exact end of the delta this returns false with no error, which callers take as the
  // normal end.
  if (!_error.empty() || _position == _delta.Size()) return false;
  WindowInfo w;
  w.offset = _position;
  if (!ReadByte(&w.indicator)) return false;
  // Unknown window bits are damage; a window may copy from the source or the target, not both.
  if (w.indicator & ~(kVcdSource | kVcdTarget | kVcdAdler32))
    return Fail("damaged delta: unknown window indicator 0x%02X at offset %" PRIu64, w.indicator, w.offset);
  if ((w.indicator & kVcdSource) && (w.indicator & kVcdTarget))
    return Fail("damaged delta: a window copies from both the source and the target at offset %" PRIu64, w.offset);
  if (w.indicator & (kVcdSource | kVcdTarget)) {
    if (!ReadVarint(&w.segmentLength, "segment length") || !ReadVarint(&w.segmentPosition, "segment position"))
      return false;
    // The segment end must fit in 64 bits, since CheckSegment and ReadDeltaInfo add the two
    // fields.
    if (w.segmentPosition + w.segmentLength < w.segmentPosition) return Fail("damaged delta: the segment overflows");
  }
  uint64_t encodingLength;
  if (!ReadVarint(&encodingLength, "window length")) return false;
  // The whole window body is read into _body before parsing, so a length beyond the delta is
  // caught before the buffer is sized.
  if (encodingLength > _delta.Size() - _position) return Fail("the delta is cut short");
  _body.resize(size_t(encodingLength));
  if (!ReadBytes(_body.data(), _body.size())) return false;
  // The section readers set up by ParseBody point into _body and _plain, so they stay valid only
  // until the next NextWindow.
  if (!ParseBody(&w)) return false;
  _window = w;
  _haveWindow = true;
  if (info) *info = w;
  return true;
}

bool VcdiffDecoder::ParseBody(WindowInfo* w) {
  ByteReader body(_body.data(), _body.size());
  uint8_t deltaIndicator;
  // The body starts with the target length, the delta indicator and the three section lengths, in
  // this order.
  if (!body.Varint(&w->targetLength) || !body.Byte(&deltaIndicator) || !body.Varint(&w->dataLength) ||
      !body.Varint(&w->instLength) || !body.Varint(&w->addrLength))
    return Fail("damaged delta: the window at offset %" PRIu64 " has a broken header", w->offset);
  if (deltaIndicator & ~(kVcdDataComp | kVcdInstComp | kVcdAddrComp))
    return Fail("damaged delta: unknown delta indicator 0x%02X", deltaIndicator);
  // Compressed sections are accepted only when the header named zlib.
  if (deltaIndicator && _header.secondary != kSecondaryZlib)
    return Fail("the delta uses secondary compression, which is not supported; make it with -S none");
  // The limit is checked before DecodeWindow sizes its output buffer to targetLength.
  if (w->targetLength > kMaxTargetWindow)
    return Fail("the delta has a window of %" PRIu64 " bytes, more than the %" PRIu64 " supported", w->targetLength,
                kMaxTargetWindow);
  if (w->indicator & kVcdAdler32) {
    const uint8_t* p = body.Take(4);
    if (!p) return Fail("damaged delta: the window at offset %" PRIu64 " has a broken header", w->offset);
    // The checksum is stored most significant byte first.
    w->checksum = uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3];
  }
  uint64_t left = body.Left();
  // The three sections must fill exactly what is left of the body; each comparison subtracts only
  // what the previous one showed to fit.
  if (w->dataLength > left || w->instLength > left - w->dataLength ||
      w->addrLength != left - w->dataLength - w->instLength)
    return Fail("damaged delta: the section sizes of the window at offset %" PRIu64 " do not add up", w->offset);
  // Each Take succeeds, since the sizes were just checked against what is left.
  _data = ByteReader(body.Take(size_t(w->dataLength)), size_t(w->dataLength));
  _inst = ByteReader(body.Take(size_t(w->instLength)), size_t(w->instLength));
  _addr = ByteReader(body.Take(size_t(w->addrLength)), size_t(w->addrLength));
  // Plain sections are never larger than this for a window our encoder
  // wrote (data at most the window, instructions and addresses a few bytes
  // per copy of four or more): a larger claim is damage, not a reason to
  // allocate.
  const uint64_t limit = w->targetLength * 4 + 64;
  ByteReader* sections[3] = {&_data, &_inst, &_addr};
  const uint8_t bits[3] = {kVcdDataComp, kVcdInstComp, kVcdAddrComp};
  for (int i = 0; i < 3; ++i) {
    if (!(deltaIndicator & bits[i])) continue;
    uint64_t plain;
    // Each compressed section starts with its plain length; the ~uLong(0) test keeps the casts to
    // zlib's types below from cutting the value.
    if (!sections[i]->Varint(&plain) || plain > limit || plain > ~uLong(0))
      return Fail("damaged delta: a compressed section of the window at offset %" PRIu64 " is broken", w->offset);
    // The rest of the section, after that length, is the zlib stream.
    size_t packed = sections[i]->Left();
    const uint8_t* from = sections[i]->Take(packed);
    _plain[i].resize(size_t(plain));
    uLongf got = uLongf(plain);
    // zlib's uncompress must give exactly the stated plain length, neither less nor an error.
    if (uncompress(_plain[i].data(), &got, from, uLong(packed)) != Z_OK || got != plain)
      return Fail("damaged delta: a compressed section of the window at offset %" PRIu64 " does not decompress",
                  w->offset);
    *sections[i] = ByteReader(_plain[i].data(), _plain[i].size());
  }
  return true;
}

bool VcdiffDecoder::CheckSegment() {
  const WindowInfo& w = _window;
  // Cannot overflow, since NextWindow rejected segments whose end wraps.
  uint64_t end = w.segmentPosition + w.segmentLength;
  if (w.indicator & kVcdSource) {
    if (!_source) return Fail("the delta needs a source file");
    if (end > _source->Size())
      return Fail("wrong source file: the delta reads up to byte %" PRIu64 " of a source of %" PRIu64 " bytes", end,
                  _source->Size());
  } else if ((w.indicator & kVcdTarget) && end > _target.Written()) {
    return Fail("damaged delta: a window copies from target data not yet written");
  }
  return true;
}

bool VcdiffDecoder::DecodeWindow() {
  if (!_haveWindow) return Fail("no window to decode");
  // Cleared first, so each window read by NextWindow can be decoded at most once.
  _haveWindow = false;
  if (!CheckSegment()) return false;
  // The output buffer only grows; its size is bounded by kMaxTargetWindow through ParseBody.
  if (_window.targetLength > _outCapacity) {
    _out.reset(new uint8_t[_window.targetLength]);
    _outCapacity = _window.targetLength;
  }
  if (!Execute()) return false;
  size_t length = size_t(_window.targetLength);
  // With the flag set, the window's bytes must match the stored Adler-32, started at 1; a wrong
  // source file shows up here.
  if ((_window.indicator & kVcdAdler32) && Adler32(1, _out.get(), length) != _window.checksum)
    return Fail("checksum mismatch in the window at offset %" PRIu64 ": the delta is damaged or the source file is wrong",
                _window.offset);
  // The window is written only after the checksum passed, so a failed window adds nothing to the
  // sink.
  if (!_target.Write(_out.get(), length)) return Fail("cannot write the output");
  return true;
}

bool VcdiffDecoder::Execute() {
  const CodeEntry* table = DefaultCodeTable();
  const uint64_t length = _window.targetLength;
  const uint64_t segment = _window.segmentLength;
  uint8_t* out = _out.get();
  uint64_t pos = 0;
  // The address cache starts empty for every window.
  _cache.Reset();
  while (!_inst.AtEnd()) {
    uint8_t code;
    // Cannot fail, since the loop runs only while bytes remain.
    _inst.Byte(&code);
    // Each code gives up to two instructions, and a NOOP second half is skipped.
    for (const Instruction& in : {table[code].first, table[code].second}) {
      if (in.type == kNoop) continue;
      uint64_t size = in.size;
      // A table size of 0 means the real size follows in the instruction section.
      if (size == 0 && !_inst.Varint(&size)) return Fail("damaged delta: the instruction section is cut short");
      // pos never exceeds length, so this subtraction cannot wrap; an instruction that would write
      // past the window is damage.
      if (size > length - pos) return Fail("damaged delta: the instructions give more than the window's length");
      if (in.type == kAdd) {
        const uint8_t* p = _data.Take(size_t(size));
        if (!p) return Fail("damaged delta: the data section is cut short");
        memcpy(out + pos, p, size_t(size));
      } else if (in.type == kRun) {
        uint8_t b;
        if (!_data.Byte(&b)) return Fail("damaged delta: the data section is cut short");
        // A RUN takes a single data byte and repeats it size times.
        memset(out + pos, b, size_t(size));
      } else {
        uint64_t value, address;
        uint8_t byte;
        // A same mode reads one address byte, every other mode a variable-length integer.
        bool read = AddressCache::IsSameMode(in.mode) ? (_addr.Byte(&byte) && (value = byte, true)) : _addr.Varint(&value);
        if (!read) return Fail("damaged delta: the address section is cut short");
        // Addresses count from the start of the segment, so the current position is segment + pos;
        // e.g. with a segment of 100, pos 10 and here mode value 5, the copy starts at target byte
        // 5.
        if (!_cache.Decode(segment + pos, in.mode, value, &address))
          return Fail("damaged delta: a copy reaches outside the window");
        if (!Copy(address, size, pos)) return false;
      }
      pos += size;
    }
  }
  // The instructions must fill the window exactly.
  if (pos != length) return Fail("damaged delta: the instructions give less than the window's length");
  // Unused data or address bytes are damage too; leftovers in the instruction section cannot
  // remain, since the loop runs until it is empty.
  if (!_data.AtEnd() || !_addr.AtEnd()) return Fail("damaged delta: data left over in a window");
  return true;
}

bool VcdiffDecoder::CopySegment(uint64_t from, uint8_t* dst, size_t n) {
  // from counts within the segment, so the segment's position in the source or output is added.
  uint64_t at = _window.segmentPosition + from;
  bool ok;
  if (!(_window.indicator & kVcdSource)) {
    ok = _target.ReadAt(at, dst, n);
  } else if (n >= kDirectRead) {
    ok = _source->ReadAt(at, dst, n);  // long copies skip the cache and its extra copy
  } else {
    ok = _sourceCache->Read(at, dst, n);
  }
  // Fail returns false, so a failed read gives false together with a message naming what could not
  // be read.
  return ok || Fail("cannot read the %s", (_window.indicator & kVcdSource) ? "source file" : "output");
}

// The address space is the source segment followed by the target window; a
// copy may run from one into the other and may overlap what it writes.
bool VcdiffDecoder::Copy(uint64_t address, uint64_t size, uint64_t pos) {
  uint8_t* out = _out.get();
  const uint64_t segment = _window.segmentLength;
  // The part of the copy that falls in the segment is read first; the rest, if any, then starts at
  // the beginning of the window.
  if (address < segment) {
    size_t n = size_t(std::min(size, segment - address));
    if (!CopySegment(address, out + pos, n)) return false;
    address += n;
    pos += n;
    size -= n;
  }
  // from is below pos, because the cache rejected addresses at or past here.
  uint64_t from = address - segment;
  while (size) {
    // Bytes may be copied only once they are written: at most pos - from at a time.
    size_t n = size_t(std::min(size, pos - from));
    // pos - from stays at the copy's distance, so each memcpy moves at most that many bytes; a
    // distance of 1 repeats one byte, copying it one byte at a time.
    memcpy(out + pos, out + from, n);
    pos += n;
    from += n;
    size -= n;
  }
  return true;
}

// The decode for callers that need no progress: header, then each window in turn, stopping at the
// first failure.
bool VcdiffDecoder::DecodeAll() {
  if (!ReadHeader()) return false;
  while (NextWindow(nullptr))
    if (!DecodeWindow()) return false;
  return _error.empty();
}

}  // namespace Delta
