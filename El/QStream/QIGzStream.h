// An input stream that delivers the decompressed bytes of gzip data read
// from another stream: member headers, trailers and concatenated members
// are handled here, the deflate data by zlib's raw inflate. Data that is not
// gzip is passed through unchanged; damaged data ends the stream early.
#pragma once

#include <memory>

#include "El/QStream/QStream.h"

struct z_stream_s;

class QIGzStream : public QIStream {
 public:
  static constexpr int kInputBlock = 4096;
  static constexpr int kOutputChunk = 65536;
  enum class State { Ok, End, Error };

  // Takes the inner stream and reads the first member header.
  explicit QIGzStream(std::unique_ptr<QIStream> inner);
  ~QIGzStream() override;

  // Up to 64 KiB of decompressed bytes as the chunk at `pos`; an empty chunk
  // at the end of the data or after an error (which then fails the stream:
  // a member cut off anywhere counts as damage).
  PosQIStreamBuffer ReadBuffer(QFileSize pos) override;
  bool PreloadBuffer(FileRequestCompletion* request, int priority, QFileSize size) override { return true; }
  // The decompressed size is not known in advance: read until nothing comes.
  QFileSize GetDataSize() const override { return 0; }
  // The inflate state cannot be shared: reports and returns null.
  std::unique_ptr<QIStream> Clone() const override;

  // The inner data is not gzip and is passed through.
  bool IsTransparent() const { return _transparent; }
  // Damaged data or a failed read ended the stream.
  bool IsDamaged() const { return _state == State::Error || _inner->GetError() != LSOK; }
  QFileSize TotalOut() const { return _totalOut; }

 private:
  // Up to `size` decompressed bytes; 0 at the end, -1 after an error.
  int ReadDecoded(char* dst, int size);
  int ReadTransparent(char* dst, int size);
  PosQIStreamBuffer EndChunk(QFileSize pos) const;
  void ReadMemberHeader();
  void Refill();
  int GetByte();
  uint32_t GetLong();

  std::unique_ptr<QIStream> _inner;
  z_stream_s* _z = nullptr;
  unsigned char* _block = nullptr;
  bool _innerEnded = false;
  State _state = State::Ok;
  bool _transparent = false;
  uint32_t _crc = 0;
  QFileSize _totalOut = 0;
};
