// One change to one file, chosen by the payload entry's extension:
// ".upd" and ".!XXXXXXXX" apply a VCDIFF delta, ".new" copies a whole file,
// ".del" and ".del-silent" delete the target, ".ini" and ".equ" change
// nothing. Deltas are decoded by an IDeltaDecoder: the xdelta3 program
// carried in the patch, or the decoder built in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "Es/PrintfFormat.h"
#include "Es/RString.h"
#include "Updrift/InstallRecords.h"

class IDeltaDecoder {
 public:
  virtual ~IDeltaDecoder() = default;
  // Writes `output` from `source` and `delta`; false with the reason, and
  // then no output is left behind.
  virtual bool Decode(const char* source, const char* delta, const char* output, std::string* error) = 0;
  // A decoder that reads a delta from memory spares the patch the copy of
  // each delta as a file in the game folder; such a decoder says so and
  // overrides DecodeBytes.
  virtual bool DecodesFromMemory() const { return false; }
  virtual bool DecodeBytes(const char* source, const uint8_t* delta, size_t size, const char* output,
                           std::string* error) {
    (void)source, (void)delta, (void)size, (void)output;
    *error = "this decoder reads deltas from files only";
    return false;
  }
};

// Results of Process.
enum PatchActionResult { PatchFailed = 0, PatchProduced = 1, PatchNothingToDo = 2, PatchDeleted = 3 };

class IPatchAction {
 public:
  virtual ~IPatchAction() = default;
  virtual int Process(const char* first, const char* second, const char* third, int flag) = 0;
  // Each folder + `name`, the third with ".upd" appended, then Process.
  virtual int ProcessNames(const char* firstFolder, const char* secondFolder, const char* thirdFolder,
                           const char* name);
  virtual void Close() = 0;
  virtual RString ErrorText() const = 0;
};

// Applies payload: Process (output, patch file, target, flag).
class ApplyPatch : public IPatchAction {
 public:
  // `recordOutputs` also records delta outputs (an add-on in its own folder).
  ApplyPatch(IDeltaDecoder& decoder, InstallRecords& records, bool recordOutputs)
      : _decoder(decoder), _records(records), _recordOutputs(recordOutputs) {}
  int Process(const char* output, const char* patchFile, const char* target, int flag) override;
  // The delta of the next Process in memory: the patch file is then named
  // only for its extension, and is not read.
  void SetDeltaBytes(const uint8_t* data, size_t size) {
    _delta = data;
    _deltaSize = size;
  }
  void Close() override {}
  RString ErrorText() const override { return _error; }

 private:
  int Fail(const RString& text);

  IDeltaDecoder& _decoder;
  InstallRecords& _records;
  bool _recordOutputs;
  RString _error;
  const uint8_t* _delta = nullptr;
  size_t _deltaSize = 0;
};

// The action extension of a patch file name: its last extension, or the one
// before a ".#" variant suffix.
std::string PatchActionExtension(const char* patchFile);

// Appends a line (at most 1024 characters) to "patch.log" in the current
// folder; when that fails, says so on the standard output.
void WritePatchLog(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
