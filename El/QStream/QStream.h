// Input and output streams over file buffers, memory and disk files.
#pragma once

#include <memory>

#include "El/QStream/FileBuffer.h"
#include "El/QStream/LSError.h"
#include "Es/RString.h"

// Sequential reader pulling the bytes of a source chunk by chunk.
class QIStream {
 public:
  QIStream() = default;
  QIStream(const QIStream&) = delete;
  QIStream& operator=(const QIStream&) = delete;
  virtual ~QIStream() = default;

  // The data source: the chunk covering `pos`.
  virtual PosQIStreamBuffer ReadBuffer(QFileSize pos) = 0;
  virtual bool PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize size) { return true; }
  // Prefetch hint from the current position.
  virtual void Preload(QFileSize size) {}
  virtual QFileSize GetDataSize() const = 0;
  // A new stream of the same kind at the same position, sharing the source.
  virtual std::unique_ptr<QIStream> Clone() const = 0;
  virtual void GetSourcePosition(RString& file, int& line) const {
    file = RString();
    line = 1;
  }
  virtual void SetSourcePosition(const RString& file, int line) {}

  // Up to `size` bytes; fewer at the end of the data.
  QFileSize Read(void* dst, QFileSize size);
  // Next byte 0-255, or -1 at the end.
  int Get() {
    if (_readFromBuf < _bufferLen) return static_cast<unsigned char>(_bufferData[_readFromBuf++]);
    return GetSlow();
  }
  // Reads one line ("\n", "\r\n" or a lone "\r" end it) without its end;
  // false when the data ends before a line end.
  bool ReadLine(char* buffer, int size);

  bool Eof() const { return _eof; }
  bool Fail() const { return _fail; }
  LSError GetError() const { return _error; }
  void SetError(LSError e) { _error = e; }
  void Fail(bool fail) { _fail = fail; }

  QFileSize TellG() const { return _bufferStart + _readFromBuf; }
  QFileSize Rest() const { return GetDataSize() - TellG(); }
  void SeekG(QFileSize pos);
  // origin: 0 from the start, 1 from the current position, 2 from the end.
  void SeekG(QFileSize offset, int origin);

  // Direct access to the unread part of the current chunk, refilling it
  // when used up; 0 at the end. Consume() moves past bytes taken this way.
  QFileSize Peek(const char*& data);
  void Consume(QFileSize n) { _readFromBuf += n; }
  // The buffer behind the current chunk (keeps Peek's bytes alive).
  QIStreamBuffer* CurrentBuffer() const { return _buffer.GetRef(); }

 protected:
  // Drops the current chunk and resets position and flags.
  void Reset(QFileSize pos = 0);
  bool Refill();
  int GetSlow();
  void CopyStateTo(QIStream& other) const;

  Ref<QIStreamBuffer> _buffer;
  const char* _bufferData = nullptr;
  QFileSize _bufferStart = 0;
  QFileSize _bufferLen = 0;
  QFileSize _readFromBuf = 0;
  bool _fail = false;
  bool _eof = false;
  LSError _error = LSOK;
};

// Reads from a file buffer it references.
class QIStreamDataSource : public QIStream {
 public:
  QIStreamDataSource() = default;
  explicit QIStreamDataSource(IFileBuffer* source) : _source(source) {}
  PosQIStreamBuffer ReadBuffer(QFileSize pos) override;
  bool PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize size) override;
  void Preload(QFileSize size) override;
  QFileSize GetDataSize() const override { return _source ? _source->GetSize() : 0; }
  std::unique_ptr<QIStream> Clone() const override;

  void AttachSource(IFileBuffer* source);
  IFileBuffer* GetSource() const { return _source.GetRef(); }

 protected:
  Ref<IFileBuffer> _source;
};

// A disk file, or a window of it.
class QIFStream : public QIStreamDataSource {
 public:
  QIFStream() = default;
  // Reads [offset, offset + size) of the file; size < 0 means to the end.
  void Open(const char* path, QFileSize offset = 0, QFileSize size = -1);
  void Close();
  std::unique_ptr<QIStream> Clone() const override;
};

class QOStrStream;

// Reads a memory block without copying it.
class QIStrStream : public QIStream {
 public:
  QIStrStream() = default;
  QIStrStream(const void* data, QFileSize size) { Init(data, size); }
  void Init(const void* data, QFileSize size);
  // What an output stream has written (its buffer is shared).
  void Init(const QOStrStream& out);
  PosQIStreamBuffer ReadBuffer(QFileSize pos) override;
  QFileSize GetDataSize() const override { return _size; }
  std::unique_ptr<QIStream> Clone() const override;

 private:
  Ref<QIStreamBuffer> _block;
  QFileSize _size = 0;
};

// Hands out the bytes of another stream one line at a time and counts lines.
class QIPreprocessedStream : public QIStream {
 public:
  explicit QIPreprocessedStream(std::unique_ptr<QIStream> inner, const RString& file = RString())
      : _inner(std::move(inner)), _file(file) {}
  PosQIStreamBuffer ReadBuffer(QFileSize pos) override;
  QFileSize GetDataSize() const override { return _inner->GetDataSize(); }
  std::unique_ptr<QIStream> Clone() const override;
  void GetSourcePosition(RString& file, int& line) const override {
    file = _file;
    line = _line;
  }
  void SetSourcePosition(const RString& file, int line) override {
    _file = file;
    _line = line;
  }

 private:
  std::unique_ptr<QIStream> _inner;
  RString _file;
  int _line = 1;
  QFileSize _nextPos = 0;      // where the next chunk must start
  bool _endedWithNewline = false;
};

// Writer collecting bytes in a block that grows (memory) or is flushed (file).
class QOStream {
 public:
  static constexpr size_t kBufferSize = 65536;
  QOStream();
  QOStream(const QOStream&) = delete;
  QOStream& operator=(const QOStream&) = delete;
  virtual ~QOStream() = default;

  virtual void Close() {}
  virtual bool Fail() const { return false; }
  // Called when the block is full; `needed` is the block size wanted.
  virtual void Flush(size_t needed) = 0;
  virtual void SeekP(QFileSize pos) = 0;

  QFileSize Write(const void* data, QFileSize size);
  void Put(char c) {
    if (_bufferOffset < _buffer->GetSize()) {
      _buffer->DataLock()[_bufferOffset++] = c;
      if (_bufferOffset > _bufferSize) _bufferSize = _bufferOffset;
      QFileSize pos = _bufferStart + QFileSize(_bufferOffset);
      if (pos > _totalLength) _totalLength = pos;
    } else {
      Write(&c, 1);
    }
  }
  QFileSize TellP() const { return _bufferStart + QFileSize(_bufferOffset); }

 protected:
  Ref<QIStreamBuffer> _buffer;
  size_t _bufferOffset = 0;  // write offset
  size_t _bufferSize = 0;    // valid bytes
  QFileSize _bufferStart = 0;
  QFileSize _totalLength = 0;
};

// Writes to memory.
class QOStrStream : public QOStream {
 public:
  void Flush(size_t needed) override;
  void SeekP(QFileSize pos) override;
  // Memory ran out: some bytes were not kept.
  bool Fail() const override { return _fail; }
  // The written bytes.
  const char* Str() const { return _buffer->DataLock(); }
  QFileSize PCount() const { return _totalLength; }
  QIStreamBuffer* GetBuffer() const { return _buffer.GetRef(); }
  void Rewind();

 private:
  bool _fail = false;
};

// Writes to a disk file in blocks of up to 64 KiB.
class QOFStream : public QOStream {
 public:
  QOFStream() = default;
  explicit QOFStream(const char* path) { Open(path); }
  ~QOFStream() override { Close(); }
  void Open(const char* path);
  void OpenAppend(const char* path);
  void Close() override;
  bool Fail() const override { return _fail; }
  LSError GetError() const { return _error; }
  void Flush(size_t needed) override;
  void SeekP(QFileSize pos) override;
  bool IsOpen() const { return Platform::IsValid(_handle); }

 private:
  void OpenWith(const char* path, bool append);
  void SetFailure(LSError error);
  Platform::FileHandle _handle = Platform::InvalidFile;
  bool _fail = false;
  LSError _error = LSOK;
};
