/*
 * Holds the out-of-line parts of the two-way serializer: version and string transfer, position
 * queries and seeks that refuse the wrong direction, and 32-bit offset placeholders that are
 * written first and patched once their target is known. Strings are read straight from the input
 * stream's chunks with Peek and Consume.
 */
#include "El/QStream/SerializeBinStream.h"

#include <cstring>
#include <vector>

#include "Es/AppFrame.h"

bool SerializeBinStream::TransferVersion(int min, int max) {
  if (!_in) {
    // Saving records max, so the file loads in any reader whose range contains it.
    uint32_t v = uint32_t(max);
    _out->Write(&v, 4);
    _version = max;
    return true;
  }
  uint32_t v = 0;
  // A short read leaves the bytes it did not fill at zero.
  _in->Read(&v, 4);
  _version = int32_t(v);
  return min <= _version && _version <= max;
}

bool SerializeBinStream::LoadString(RString& s) {
  // Collect up to the zero byte; the buffer starts on the stack and moves to
  // the heap only for long strings.
  char local[4096];
  std::vector<char> heap;
  char* buf = local;
  size_t cap = sizeof local, n = 0;
  bool terminated = false;
  for (;;) {
    const char* data;
    QFileSize avail = _in->Peek(data);
    if (avail <= 0) break;
    // Looks for the terminator in this chunk only; without one the whole chunk is taken and the
    // loop peeks the next.
    const void* zero = memchr(data, 0, size_t(avail));
    size_t take = zero ? size_t(static_cast<const char*>(zero) - data) : size_t(avail);
    if (n + take + 1 > cap) {
      size_t grown = cap;
      while (grown < n + take + 1) grown += grown / 2 + 1;
      if (heap.empty()) {
        heap.resize(grown);
        // The first move to the heap copies what the stack buffer holds; later resizes keep the
        // vector's own contents.
        memcpy(heap.data(), local, n);
      } else {
        heap.resize(grown);
      }
      buf = heap.data();
      cap = grown;
    }
    memcpy(buf + n, data, take);
    n += take;
    if (zero) {
      // The +1 consumes the zero byte too, so the next transfer starts after the string.
      _in->Consume(QFileSize(take) + 1);
      terminated = true;
      break;
    }
    _in->Consume(QFileSize(take));
  }
  buf[n] = 0;
  s = RString(buf, int(n));
  if (!terminated) {
    GK_FAIL("EOF in string");
    _error = LSUnsupportedFormat;
  }
  return terminated;
}

void SerializeBinStream::TransferString(RStringB& s) {
  if (_in) {
    RString text;
    LoadString(text);
    s = RStringB(text);
  } else {
    _out->Write(s.Data(), s.Length() + 1);
  }
}

void SerializeBinStream::TransferString(RString& s) {
  if (_in) {
    RString text;
    LoadString(text);
    s = GlobalRStringBank().Intern(text);
  } else {
    _out->Write(s.Data(), s.Length() + 1);
  }
}

QFileSize SerializeBinStream::TellG() {
  if (!_in) {
    GK_FAIL("File is not readable");
    return 0;
  }
  return _in->TellG();
}

QFileSize SerializeBinStream::TellP() {
  if (!_out) {
    GK_FAIL("File is not writeable");
    return 0;
  }
  return _out->TellP();
}

void SerializeBinStream::SeekG(QFileSize pos) {
  if (!_in) {
    GK_FAIL("Cannot SeekG on output stream");
    return;
  }
  _in->SeekG(pos);
}

void SerializeBinStream::SeekP(QFileSize pos) {
  if (!_out) {
    GK_FAIL("Cannot SeekP on input stream");
    return;
  }
  _out->SeekP(pos);
}

void SerializeBinStream::Preload(QFileSize size) {
  if (_in) _in->Preload(size);
}

QFileSize SerializeBinStream::ReserveOffset() {
  QFileSize pos = TellP();
  uint32_t placeholder = 0xFFFFFFFFu;
  if (_out) _out->Write(&placeholder, 4);
  return pos;
}

void SerializeBinStream::PatchOffset(QFileSize placeholder) {
  if (!_out) {
    GK_FAIL("Cannot SeekP on input stream");
    return;
  }
  QFileSize here = _out->TellP();
  uint32_t value = uint32_t(here);
  _out->SeekP(placeholder);
  _out->Write(&value, 4);
  // Seeks back so that writing continues after the patched bytes.
  _out->SeekP(here);
}
