// One transfer code path for both directions of a binary format: the same
// calls write while saving and read while loading.
#pragma once

#include <cstdint>

#include "El/QStream/QStream.h"
#include "Es/RStringBank.h"

class SerializeBinStream {
 public:
  explicit SerializeBinStream(QIStream* in) : _in(in) {}
  explicit SerializeBinStream(QOStream* out) : _out(out) {}

  bool IsLoading() const { return _in != nullptr; }
  bool IsSaving() const { return _in == nullptr; }
  LSError GetError() const { return _error; }
  void SetError(LSError e) { _error = e; }
  void* GetContext() const { return _context; }
  void SetContext(void* context) { _context = context; }
  int GetVersion() const { return _version; }
  bool IsCompressedArrays() const { return _compressedArrays; }
  QIStream* GetLoadStream() const { return _in; }
  QOStream* GetSaveStream() const { return _out; }

  // Saving writes `max`; loading reads the version and checks min <= v <= max.
  bool TransferVersion(int min, int max);
  // A zero-terminated string (interned when loading).
  void TransferString(RStringB& s);
  void TransferString(RString& s);

  // Raw bytes in the stream's byte order.
  void TransferBinary(void* data, QFileSize size) {
    if (_in) {
      if (_in->Read(data, size) != size && _error == LSOK) _error = LSStructure;
    } else {
      _out->Write(data, size);
    }
  }
  template <class T>
  void Transfer(T& value) {
    TransferBinary(&value, sizeof(T));
  }
  // Little-endian u32 helpers.
  void SaveInt(int32_t v) { _out->Write(&v, 4); }
  int32_t LoadInt() {
    int32_t v = 0;
    if (_in->Read(&v, 4) != 4 && _error == LSOK) _error = LSStructure;
    return v;
  }

  QFileSize TellG();
  QFileSize TellP();
  void SeekG(QFileSize pos);
  void SeekP(QFileSize pos);
  void Preload(QFileSize size);

  // Writes a 0xFFFFFFFF placeholder and returns its position.
  QFileSize ReserveOffset();
  // Stores the current output position into a placeholder.
  void PatchOffset(QFileSize placeholder);

 private:
  bool LoadString(RString& s);

  QIStream* _in = nullptr;
  QOStream* _out = nullptr;
  LSError _error = LSOK;
  void* _context = nullptr;
  int32_t _version = -1;
  bool _compressedArrays = false;
};
