#include "El/QStream/QIGzStream.h"

#include <zlib.h>

#include <cstring>

#include "Es/AppFrame.h"
#include "Es/MemFunctions.h"

namespace {
constexpr int kMagic0 = 0x1F;
constexpr int kMagic1 = 0x8B;
constexpr int kDeflated = 8;
// Header flag bits.
constexpr int kHeaderCrc = 0x02;
constexpr int kExtraField = 0x04;
constexpr int kOrigName = 0x08;
constexpr int kComment = 0x10;
constexpr int kReserved = 0xE0;
}  // namespace

QIGzStream::QIGzStream(std::unique_ptr<QIStream> inner) : _inner(std::move(inner)) {
  _block = static_cast<unsigned char*>(GMemFunctions()->New(kInputBlock));
  _z = new z_stream_s;
  memset(_z, 0, sizeof *_z);
  if (!_block || inflateInit2(_z, -MAX_WBITS) != Z_OK) {
    if (_block) GMemFunctions()->Delete(_block);
    _block = nullptr;
    delete _z;
    _z = nullptr;
    _state = State::End;  // every read delivers nothing
    return;
  }
  _z->next_in = _block;
  _z->avail_in = 0;
  _crc = crc32(0, Z_NULL, 0);
  ReadMemberHeader();
}

QIGzStream::~QIGzStream() {
  if (_z) {
    inflateEnd(_z);
    delete _z;
  }
  if (_block) GMemFunctions()->Delete(_block);
}

std::unique_ptr<QIStream> QIGzStream::Clone() const {
  GK_FAIL("Cannot clone a gzip stream");
  return nullptr;
}

void QIGzStream::Refill() {
  QFileSize n = _inner->Read(_block, kInputBlock);
  _z->next_in = _block;
  _z->avail_in = uInt(n);
  if (n == 0) _innerEnded = true;
}

int QIGzStream::GetByte() {
  if (_z->avail_in == 0) {
    if (_innerEnded) return -1;
    Refill();
    if (_z->avail_in == 0) return -1;
  }
  --_z->avail_in;
  return *_z->next_in++;
}

uint32_t QIGzStream::GetLong() {
  uint32_t v = 0;
  for (int i = 0; i < 4; ++i) {
    int c = GetByte();
    if (c < 0) {
      _state = State::Error;
      return 0;
    }
    v |= uint32_t(c) << (8 * i);
  }
  return v;
}

void QIGzStream::ReadMemberHeader() {
  // Two bytes to look at, when the input has them: the block then starts
  // with them, so a mismatch can leave them where they are.
  if (_z->avail_in < 2 && !_innerEnded) {
    uInt have = _z->avail_in;
    if (have) _block[0] = _z->next_in[0];
    QFileSize n = _inner->Read(_block + have, kInputBlock - have);
    if (n == 0) _innerEnded = true;
    _z->next_in = _block;
    _z->avail_in = uInt(have + n);
  }
  const unsigned char* p = _z->next_in;
  uInt have = _z->avail_in;
  if (have == 0) {  // nothing after the last member
    _state = State::End;
    return;
  }
  if (p[0] != kMagic0 || (have >= 2 && p[1] != kMagic1)) {
    _transparent = true;  // a real byte that does not start a member
    _state = State::Ok;
    return;
  }
  if (have < 2) {  // a lone first magic byte at the end of the input is plain data
    _transparent = true;
    _state = State::Ok;
    return;
  }
  _z->next_in += 2;
  _z->avail_in -= 2;

  int method = GetByte();
  int flags = GetByte();
  if (method != kDeflated || flags < 0 || (flags & kReserved) != 0) {
    _state = State::Error;
    return;
  }
  for (int i = 0; i < 6; ++i) GetByte();  // time, extra flags, operating system
  if (flags & kExtraField) {
    int lo = GetByte();
    int hi = GetByte();
    int len = lo < 0 || hi < 0 ? 0 : lo | hi << 8;
    while (len-- > 0 && GetByte() >= 0) {
    }
  }
  if (flags & kOrigName) {
    for (int c; (c = GetByte()) > 0;) {
    }
  }
  if (flags & kComment) {
    for (int c; (c = GetByte()) > 0;) {
    }
  }
  if (flags & kHeaderCrc) {
    GetByte();
    GetByte();
  }
  _state = _innerEnded ? State::Error : State::Ok;
}

int QIGzStream::ReadTransparent(char* dst, int size) {
  int copied = int(_z->avail_in) < size ? int(_z->avail_in) : size;
  memcpy(dst, _z->next_in, size_t(copied));
  _z->next_in += copied;
  _z->avail_in -= uInt(copied);
  if (copied < size) {
    QFileSize n = _innerEnded ? 0 : _inner->Read(dst + copied, size - copied);
    if (n == 0) {
      _innerEnded = true;
      _state = State::End;
    }
    copied += int(n);
  }
  _totalOut += copied;
  return copied;
}

int QIGzStream::ReadDecoded(char* dst, int size) {
  if (!_z || _state == State::End) return 0;
  if (_state == State::Error) return -1;
  if (_transparent) return ReadTransparent(dst, size);

  auto* out = reinterpret_cast<Bytef*>(dst);
  _z->next_out = out;
  _z->avail_out = uInt(size);
  Bytef* start = out;
  while (_state == State::Ok && _z->avail_out > 0 && !_transparent) {
    if (_z->avail_in == 0 && !_innerEnded) Refill();
    uInt inBefore = _z->avail_in, outBefore = _z->avail_out;
    int r = inflate(_z, Z_NO_FLUSH);
    if (r == Z_STREAM_END) {
      _crc = crc32(_crc, start, uInt(_z->next_out - start));
      start = _z->next_out;
      uint32_t stored = GetLong();
      if (_state == State::Error) break;
      if (stored != _crc) {
        _state = State::Error;
        break;
      }
      GetLong();  // the stored length is not compared
      if (_state == State::Error) break;
      ReadMemberHeader();
      if (_state == State::Ok) {
        inflateReset(_z);
        _crc = crc32(0, Z_NULL, 0);
      }
      continue;
    }
    if (r != Z_OK && r != Z_BUF_ERROR) {
      _state = State::Error;
      break;
    }
    // No progress: the input ended inside the member, so it is cut off.
    if (_z->avail_in == inBefore && _z->avail_out == outBefore) {
      if (_innerEnded) _state = State::Error;
      break;
    }
  }
  _crc = crc32(_crc, start, uInt(_z->next_out - start));
  int produced = size - int(_z->avail_out);
  _totalOut += produced;
  // A member that ended just before data that is not gzip.
  if (produced == 0 && _state == State::Ok && _transparent) return ReadTransparent(dst, size);
  return produced;
}

PosQIStreamBuffer QIGzStream::ReadBuffer(QFileSize pos) {
  if (!_z || _state != State::Ok) return EndChunk(pos);
  Ref<QIStreamBuffer> buffer = new QIStreamBuffer(kOutputChunk);
  if (!buffer->DataLock()) return EndChunk(pos);
  int n = ReadDecoded(buffer->DataLock(), kOutputChunk);
  if (n <= 0) return EndChunk(pos);
  return PosQIStreamBuffer(buffer.GetRef(), pos, n);
}

PosQIStreamBuffer QIGzStream::EndChunk(QFileSize pos) const {
  PosQIStreamBuffer end(nullptr, pos, 0);
  // Damage fails the stream, so a reader that checks only Fail() never
  // takes a cut or broken file for a whole one.
  if (IsDamaged()) end.error = _inner->GetError() != LSOK ? _inner->GetError() : LSBadFile;
  return end;
}
