/*
 * Buffered input streams share one scheme: each read consumes the current chunk (`_buffer`,
 * `_bufferData`, `_bufferStart`, `_bufferLen`, `_readFromBuf`), and Refill asks the derived
 * ReadBuffer for the chunk holding TellG when it runs dry. Chunks come from a file buffer, a
 * memory block, or one line at a time from another stream. Output streams fill a block and call
 * Flush when it is full: QOStrStream grows it in memory, QOFStream writes it to a file handle.
 * `_fail`, `_eof` and `_error` carry the outcome to the caller.
 */
#include "El/QStream/QStream.h"

#include <algorithm>
#include <cstring>

#include "El/QStream/FileServer.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"

// ---- QIStream -------------------------------------------------------------

void QIStream::Reset(QFileSize pos) {
  // Dropping the chunk makes the next read call Refill at `pos`; this also clears the failure and
  // end flags.
  _buffer.Free();
  _bufferData = nullptr;
  _bufferStart = pos;
  _bufferLen = 0;
  _readFromBuf = 0;
  _fail = _eof = false;
}

// A chunk may begin before `pos`, so the read offset is `pos - chunk.start`; for example, pos 100
// with a chunk at 0 of length 64 gives offset 100, which is not below 64, so the stream reaches
// its end.
bool QIStream::Refill() {
  QFileSize pos = TellG();
  PosQIStreamBuffer chunk = ReadBuffer(pos);
  _buffer = chunk.buffer;
  _bufferData = chunk.Data();
  _bufferStart = chunk.start;
  _bufferLen = chunk.buffer ? chunk.len : 0;
  _readFromBuf = pos - chunk.start;
  if (_bufferLen > _readFromBuf) return true;
  _eof = true;
  if (chunk.error != LSOK) {
    // A failed read is not the end of the data.
    _fail = true;
    if (_error == LSOK) _error = chunk.error;
  }
  return false;
}

// The byte comes back as 0..255, so -1 can mean only end or failure.
int QIStream::GetSlow() {
  if (!Refill()) return -1;
  return static_cast<unsigned char>(_bufferData[_readFromBuf++]);
}

// Bytes are copied chunk by chunk, and the count copied is returned. A read cut short after some
// bytes sets `_fail`: asking for 4 bytes with 2 left returns 2 and fails. A read that gets nothing
// only sets `_eof`.
QFileSize QIStream::Read(void* dst, QFileSize size) {
  char* out = static_cast<char*>(dst);
  QFileSize done = 0;
  while (done < size) {
    QFileSize avail = _bufferLen - _readFromBuf;
    if (avail <= 0) {
      if (!Refill()) {
        if (done > 0) _fail = true;
        break;
      }
      avail = _bufferLen - _readFromBuf;
    }
    QFileSize n = std::min(avail, size - done);
    memcpy(out + done, _bufferData + _readFromBuf, size_t(n));
    _readFromBuf += n;
    done += n;
  }
  return done;
}

// Gives the rest of the current chunk without consuming it; `data` is null and 0 is returned at
// the end.
QFileSize QIStream::Peek(const char*& data) {
  if (_readFromBuf >= _bufferLen && !Refill()) {
    data = nullptr;
    return 0;
  }
  data = _bufferData + _readFromBuf;
  return _bufferLen - _readFromBuf;
}

void QIStream::SeekG(QFileSize pos) {
  // Inside the current chunk first: a stream whose size is not known in
  // advance reports 0, yet its position passes that.
  if (_buffer && pos >= _bufferStart && pos <= _bufferStart + _bufferLen) {
    _readFromBuf = pos - _bufferStart;
    return;
  }
  // A stream that reports size 0 is reset to position 0 by this clamp whenever `pos` is outside
  // the current chunk.
  Reset(std::clamp<QFileSize>(pos, 0, GetDataSize()));
}

// Origin 1 is relative to the current position, 2 is relative to the end, and any other value is
// absolute.
void QIStream::SeekG(QFileSize offset, int origin) {
  switch (origin) {
    case 1: SeekG(TellG() + offset); break;
    case 2: SeekG(GetDataSize() + offset); break;
    default: SeekG(offset); break;
  }
}

// A line may end in "\n", "\r\n" or a lone "\r". Bytes beyond `size - 1` are counted but dropped:
// with size 4, "abcdef\n" stores "abc" and returns true. At the end of the data, a partial line is
// stored and false is returned.
bool QIStream::ReadLine(char* buffer, int size) {
  int n = 0;
  for (;;) {
    int c = Get();
    if (c < 0) {
      if (size > 0) buffer[std::min(n, size - 1)] = 0;
      return false;
    }
    if (c == '\n') break;
    if (c == '\r') {
      // Looks at the next byte without reading it: not every stream can seek back.
      const char* next;
      if (Peek(next) > 0) {
        if (*next == '\n') Consume(1);
      } else {
        _eof = false;  // the line did end; the next call reports the end
      }
      break;
    }
    if (n < size - 1) buffer[n] = char(c);
    ++n;
  }
  if (size > 0) buffer[std::min(n, size - 1)] = 0;
  return true;
}

void QIStream::CopyStateTo(QIStream& other) const {
  // Chunks are never written to, so the copy may share the current one.
  other._buffer = _buffer;
  other._bufferData = _bufferData;
  other._bufferStart = _bufferStart;
  other._bufferLen = _bufferLen;
  other._readFromBuf = _readFromBuf;
  other._fail = _fail;
  other._eof = _eof;
  other._error = _error;
}

// ---- QIStreamDataSource, QIFStream ------------------------------------------

void QIStreamDataSource::AttachSource(IFileBuffer* source) {
  // Any chunk of the previous source is dropped, and reading restarts at 0.
  _source = source;
  Reset(0);
}

PosQIStreamBuffer QIStreamDataSource::ReadBuffer(QFileSize pos) {
  // Without a source the chunk is empty and has no error code, so reads end without failing.
  if (!_source) return PosQIStreamBuffer(nullptr, pos, 0);
  return _source->ReadBuffer(pos);
}

bool QIStreamDataSource::PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize size) {
  return _source ? _source->PreloadBuffer(request, priority, TellG(), size) : true;
}

// Only a range not yet preloaded from the current position is requested.
void QIStreamDataSource::Preload(QFileSize size) {
  if (_source && !_source->IsPreloaded(nullptr, TellG(), size)) _source->Preload(TellG(), size);
}

std::unique_ptr<QIStream> QIStreamDataSource::Clone() const {
  auto copy = std::make_unique<QIStreamDataSource>(_source.GetRef());
  CopyStateTo(*copy);
  return copy;
}

void QIFStream::Open(const char* path, QFileSize offset, QFileSize size) {
  Ref<IFileBuffer> file = GFileServerFunctions()->CreateFileBuffer(path);
  if (!file || file->IsError()) {
    // Attaching an error buffer gives later reads a source to ask instead of a null one.
    AttachSource(new FileBufferError);
    _fail = true;
    _error = LSUnknownError;
    return;
  }
  // A range covering the whole file uses the file buffer itself; any other range wraps it in a
  // sub-buffer.
  if (offset <= 0 && (size < 0 || size >= file->GetSize())) {
    AttachSource(file.GetRef());
  } else {
    AttachSource(new FileBufferSub(file.GetRef(), offset, size < 0 ? file->GetSize() : size));
  }
  _error = LSOK;
}

void QIFStream::Close() {
  _source.Free();
  Reset(0);
}

std::unique_ptr<QIStream> QIFStream::Clone() const {
  auto copy = std::make_unique<QIFStream>();
  copy->_source = _source;
  CopyStateTo(*copy);
  return copy;
}

// ---- QIStrStream ----------------------------------------------------------

void QIStrStream::Init(const void* data, QFileSize size) {
  _block = new QIStreamBufferTemp(data, size_t(size));
  _size = size;
  Reset(0);
}

// Shares the output stream's block and reads its first PCount bytes.
void QIStrStream::Init(const QOStrStream& out) {
  _block = out.GetBuffer();
  _size = out.PCount();
  Reset(0);
}

// The whole block is returned at start 0 whatever `pos` is; Refill turns `pos` into the offset, so
// a position past `_size` reads as the end.
PosQIStreamBuffer QIStrStream::ReadBuffer(QFileSize pos) { return PosQIStreamBuffer(_block.GetRef(), 0, _size); }

std::unique_ptr<QIStream> QIStrStream::Clone() const {
  auto copy = std::make_unique<QIStrStream>();
  copy->_block = _block;
  copy->_size = _size;
  CopyStateTo(*copy);
  return copy;
}

// ---- QIPreprocessedStream -------------------------------------------------

PosQIStreamBuffer QIPreprocessedStream::ReadBuffer(QFileSize pos) {
  // An empty chunk for any other position ends the stream, so a seek either way stops delivery.
  if (pos != _nextPos) return PosQIStreamBuffer(nullptr, pos, 0);  // front to back only
  // The counter moves when the chunk after a newline is fetched, so `_line` counts the line being
  // delivered.
  if (_endedWithNewline) {
    ++_line;
    _endedWithNewline = false;
  }
  const char* data;
  QFileSize avail = _inner->Peek(data);
  if (avail <= 0) {
    PosQIStreamBuffer end(nullptr, pos, 0);
    // An inner failure without a code is reported as LSDiskError, so the end still fails this
    // stream.
    if (_inner->Fail()) end.error = _inner->GetError() == LSOK ? LSDiskError : _inner->GetError();
    return end;
  }
  const void* nl = memchr(data, '\n', size_t(avail));
  // A chunk is one line including its "\n", or the rest of the inner chunk when it has none: inner
  // "ab\ncd" gives n = 3.
  QFileSize n = nl ? static_cast<const char*>(nl) - data + 1 : avail;
  _endedWithNewline = nl != nullptr;
  // The line stays valid while the chunk holds the inner buffer.
  PosQIStreamBuffer chunk(new QIStreamBufferTemp(data, size_t(n), _inner->CurrentBuffer()), pos, n);
  _inner->Consume(n);
  _nextPos = pos + n;
  return chunk;
}

std::unique_ptr<QIStream> QIPreprocessedStream::Clone() const {
  GK_FAIL("Not tested");
  auto copy = std::make_unique<QIPreprocessedStream>(_inner->Clone(), _file);
  copy->_line = _line;
  copy->_nextPos = _nextPos;
  copy->_endedWithNewline = _endedWithNewline;
  CopyStateTo(*copy);
  return copy;
}

// ---- QOStream -------------------------------------------------------------

QOStream::QOStream() : _buffer(new QIStreamBuffer(kBufferSize)) {}

// `_bufferSize` is the highest offset written in the block, and `_totalLength` is the highest
// stream position. Growth example: a 4096-byte block at offset 4000 takes 96 of 10000 bytes, then
// needed doubles from 8192 to 16384, which covers 4096 + 9904.
QFileSize QOStream::Write(const void* data, QFileSize size) {
  const char* in = static_cast<const char*>(data);
  while (size > 0) {
    size_t room = _buffer->GetSize() - _bufferOffset;
    size_t n = size_t(std::min<QFileSize>(size, QFileSize(room)));
    if (n) {
      memcpy(_buffer->DataLock() + _bufferOffset, in, n);
      _bufferOffset += n;
      in += n;
      size -= QFileSize(n);
      if (_bufferOffset > _bufferSize) _bufferSize = _bufferOffset;
      QFileSize pos = _bufferStart + QFileSize(_bufferOffset);
      if (pos > _totalLength) _totalLength = pos;
    }
    if (size > 0) {
      // A block that could not be allocated at all starts over at the usual size.
      size_t needed = std::max(_buffer->GetSize() * 2, kBufferSize);
      while (needed < _bufferOffset + size_t(size)) needed *= 2;
      Flush(needed);
      // A flush that makes no room (memory exhausted) drops the rest.
      if (_buffer->GetSize() == _bufferOffset) break;
    }
  }
  return TellP();
}

void QOStrStream::Flush(size_t needed) {
  // A growth failure sets `_fail`; Write then sees no room and stops.
  if (_buffer->Grow(needed)) return;
  GK_FAIL("Out of memory");
  _fail = true;
}

// The block is grown to reach `pos`; if that fails, the position is left unchanged.
void QOStrStream::SeekP(QFileSize pos) {
  if (pos < 0) pos = 0;
  if (size_t(pos) > _buffer->GetSize()) {
    size_t needed = std::max(_buffer->GetSize() * 2, kBufferSize);
    while (needed < size_t(pos)) needed *= 2;
    Flush(needed);
    if (size_t(pos) > _buffer->GetSize()) return;
  }
  // Moving past the end writes nothing; a later write fills the gap with
  // zeros, as a file does.
  if (pos > _totalLength) memset(_buffer->DataLock() + _totalLength, 0, size_t(pos - _totalLength));
  _bufferOffset = size_t(pos);
}

// The block stays allocated; only positions and the failure flag are reset.
void QOStrStream::Rewind() {
  _bufferOffset = _bufferSize = 0;
  _totalLength = 0;
  _fail = false;
}

// ---- QOFStream ------------------------------------------------------------

void QOFStream::SetFailure(LSError error) {
  // The first error code is kept; later failures only set the flag.
  if (!_fail) _error = error;
  _fail = true;
}

// Closing first flushes any file still open. Clearing the last error lets a failed open without a
// system code keep LSOK. In append mode the positions start at the file's size.
void QOFStream::OpenWith(const char* path, bool append) {
  Close();
  _fail = false;
  _error = LSOK;
  RString name(path);
  for (char* p = name.MutableData(); p && *p; ++p)
    if (*p == '/') *p = '\\';
  GFileServerFunctions()->FlushReadHandle(name);
  Platform::SetLastError(0);
  QIFileWriteFunctions* files = GFileWriteFunctions();
  _handle = append ? files->OpenForAppend(name) : files->OpenForWrite(name);
  if (!Platform::IsValid(_handle)) {
    _fail = true;
    if (uint32_t e = Platform::LastError()) _error = LSErrorFromSystem(e);
    return;
  }
  if (append) {
    Platform::FileInfo info;
    if (Platform::Files().Stat(_handle, &info)) _bufferStart = _totalLength = QFileSize(info.size);
  }
}

void QOFStream::Open(const char* path) { OpenWith(path, false); }
void QOFStream::OpenAppend(const char* path) { OpenWith(path, true); }

// All `_bufferSize` bytes are written, then `_bufferStart` advances by `_bufferOffset`. After a
// seek back inside the block these differ: with 100 written and the offset at 40, all 100 bytes
// are written and the handle is moved back to start + 40. The argument is ignored.
void QOFStream::Flush(size_t) {
  // Without a block (no memory for it) nothing can pass: the bytes would be lost.
  if (_buffer->GetSize() == 0) SetFailure(LSUnknownError);
  if (!_fail && _bufferSize > 0 && Platform::IsValid(_handle)) {
    int64_t written = Platform::Files().Write(_handle, _buffer->DataLock(), _bufferSize);
    if (written != int64_t(_bufferSize)) SetFailure(LSErrorFromSystem(Platform::LastError()));
  }
  bool moved = _bufferOffset != _bufferSize;
  _bufferStart += QFileSize(_bufferOffset);
  if (moved && !_fail && Platform::IsValid(_handle) && !Platform::Files().Seek(_handle, uint64_t(_bufferStart)))
    SetFailure(LSErrorFromSystem(Platform::LastError()));
  _bufferOffset = _bufferSize = 0;
}

void QOFStream::SeekP(QFileSize pos) {
  if (pos < 0) pos = 0;
  // A target inside the current block only moves the offset; anything else flushes and moves the
  // handle.
  if (pos >= _bufferStart && pos <= _bufferStart + QFileSize(_bufferSize)) {
    _bufferOffset = size_t(pos - _bufferStart);
    return;
  }
  Flush(0);
  _bufferStart = pos;
  if (!_fail && Platform::IsValid(_handle) && !Platform::Files().Seek(_handle, uint64_t(pos)))
    SetFailure(LSErrorFromSystem(Platform::LastError()));
}

// `_fail` and `_error` survive Close so the caller can check them; the next open clears them.
void QOFStream::Close() {
  if (Platform::IsValid(_handle)) {
    Flush(0);
    if (!Platform::Files().Close(_handle)) SetFailure(LSErrorFromSystem(Platform::LastError()));
  }
  _handle = Platform::InvalidFile;
  _bufferOffset = _bufferSize = 0;
  _bufferStart = _totalLength = 0;
}
