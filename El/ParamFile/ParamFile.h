// The root class of one loaded config: loading and saving the binary and
// text forms, the evaluator and the memory hook.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "El/ParamFile/Evaluator.h"
#include "El/ParamFile/ParamClass.h"
#include "El/PreprocC/PreprocessorFunctions.h"
#include "El/QStream/LSError.h"
#include "Es/MemFunctions.h"

class QIStream;
class QOStream;

// Result codes of a binary load.
enum ParamBinError : int32_t {
  PBOk = 0,
  PBBadMagic = 1,
  PBCannotOpen = 2,  // loading by name: the file cannot be opened
  PBBadVersion = 3,
  PBDamaged = 4,
};

// The names one load meets, by spelling: a flat hash table, so that each
// spelling goes through the shared bank (and its lock) once per load. A
// load into an arena keeps its names there instead, outside the bank: its
// entries then hold them without use counts (RStringB::Alias).
class ParamLoadNames {
 public:
  ParamLoadNames() = default;
  explicit ParamLoadNames(ParamArena* arena) : _arena(arena) {}
  // The name spelled so.
  const RStringB& Get(std::string_view spelling) { return Get(spelling, Head(spelling)); }
  // The same when the caller has the spelling's head.
  const RStringB& Get(std::string_view spelling, uint64_t head);
  // The first eight bytes of a spelling as a little-endian word, zero past
  // its end: most names fit, and compare and hash as that one word.
  static uint64_t Head(std::string_view spelling);

 private:
  struct Slot {
    uint64_t head = 0;
    uint32_t hash = 0;
    uint32_t length = 0;
    const char* text = nullptr;  // the banked name's characters; null: free
    RStringB name;
  };
  static uint32_t Hash(std::string_view spelling, uint64_t head);
  // A new name's lasting copy: in the arena, or banked without one.
  RStringB Keep(std::string_view spelling) const;
  void Grow();
  std::vector<Slot> _slots;
  size_t _used = 0;
  ParamArena* _arena = nullptr;
};

// State of one binary load or save.
struct ParamFileContext {
  int version = -1;
  AutoArray<RStringB> strings;
  IParamClassSource* source = nullptr;
  // The file whose evaluator serves the values read: each is told as it is
  // made, instead of in a walk over the tree afterwards.
  ParamFile* file = nullptr;
  // Where a whole-file load places its entries and texts; none for classes
  // loaded on demand, which may be unloaded and loaded again many times.
  ParamArena* arena = nullptr;
  bool noPlaceholders = true;
  int64_t enumOffset = -1;
  int depth = 0;
  // The data being read, whole and in one piece: reads take bytes from
  // here rather than calling the stream for each. Positions count from the
  // stream's position 0.
  const char* data = nullptr;
  size_t size = 0;
  size_t at = 0;
  std::string copy;  // the data, when the stream keeps it in pieces
  ParamLoadNames names;
  // Byte ranges [from, to) of the class tables read so far. Stored bodies
  // may come in any order, but never twice or overlapping: that would let
  // crafted data loop or repeat work without end. Files from the writer
  // store them in order: those ranges go to a list, the rest to a map.
  std::vector<std::pair<int64_t, int64_t>> tablesInOrder;
  std::map<int64_t, int64_t> tablesRead;
  // The stored body offsets of the classes being read, a stretch per class
  // on the way down (-1 for entries that are not stored classes).
  std::vector<int64_t> offsets;
  // Adds a range; false when it overlaps one already read.
  bool ClaimTable(int64_t from, int64_t to);
  bool IsRead(int64_t at) const;
};

class ParamFile : public ParamClass, public MemoryFreeOnDemandHelper {
 public:
  ParamFile();
  ~ParamFile() override;
  // A file may live on the stack; handles never delete it.
  void OnLastRelease() override {}

  ParamFile* GetFile() override { return this; }
  int GetObjectSize() const override { return int(sizeof(*this)); }
  // Empties the whole config.
  void Clear() override;

  Evaluator* GetEvaluator();
  ParamArena& GetArena() { return _arena; }

  // Binary form. ParseBin answers true when the load ends with code 0;
  // `error` receives the code (ParamBinError).
  bool ParseBin(QIStream& in, IParamClassSource* source = nullptr, int* error = nullptr);
  // `streamed` leaves class bodies in the file until they are used.
  bool ParseBin(const char* fileName, int* error = nullptr, bool streamed = false);
  bool SaveBin(QOStream& out);
  bool SaveBin(const char* fileName);

  // Text form: 0 success, LSBadFile (2) read error, LSStructure (3) syntax.
  LSError Parse(QIStream& in, const char* fileName);
  // By name: the binary form, or preprocessed text when the data is not binary.
  LSError Parse(const char* fileName, const PreprocessorContext* context = nullptr);
  // The same from a bank entry.
  LSError Parse(QFBank& bank, const char* entry, const PreprocessorContext* context = nullptr);
  bool SaveText(QOStream& out, const char* lineEnd = "\r\n") const;
  bool Save(const char* fileName, const char* lineEnd = "\r\n") const;
  // The root writes its entries without a class header.
  void SaveText(QOStream& out, int indent, const char* lineEnd) const override;

  // Memory pressure: turns one unlocked class read from a source that can
  // unload back into a placeholder; 0 when there is none.
  size_t FreeOneItem() override;
  const char* GetDebugName() const override { return "ParamFile"; }


 private:
  bool ParseBinWith(QIStream& in, IParamClassSource* source, bool noPlaceholders, int* error);
  std::unique_ptr<Evaluator> _evaluator;
  // The entries and texts of the last load. Its chunks outlive the file
  // while anyone holds an entry or element placed in them.
  ParamArena _arena;
};

// Reads the body of class `cls` at the stream's position (shared by the
// loader and on-demand loading).
// `position` is the class's place in its parent, -1 when unknown.
void ParamReadClassBody(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls, int position = -1);
