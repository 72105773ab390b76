// Reading and writing the binary config form.
#include "El/ParamFile/ParamBinary.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <string_view>
#include <iterator>
#include <vector>

#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"

namespace parambin {

void Damaged(SerializeBinStream& s) {
  if (Ok(s)) s.SetError(LSError(PBDamaged));
}

bool AttachData(QIStream& in, ParamFileContext& ctx) {
  const QFileSize start = in.TellG(), size = in.GetDataSize();
  in.SeekG(0);
  const char* chunk;
  QFileSize n = in.Peek(chunk);
  if (size == 0) {
    ctx.data = "";
  } else if (n == size) {
    ctx.data = chunk;
  } else {
    ctx.copy.clear();
    ctx.copy.reserve(size_t(size));
    for (; n > 0; n = in.Peek(chunk)) {
      ctx.copy.append(chunk, size_t(n));
      in.Consume(n);
    }
    if (in.Fail() || ctx.copy.size() != size_t(size)) return false;
    ctx.data = ctx.copy.data();
  }
  ctx.size = size_t(size);
  ctx.at = size_t(start);
  in.SeekG(start);
  return true;
}

void SyncStream(SerializeBinStream& s) {
  s.GetLoadStream()->SeekG(QFileSize(Context(s).at));
}

int ReadByte(SerializeBinStream& s) {
  if (!Ok(s)) return 0;
  ParamFileContext& ctx = Context(s);
  if (ctx.at >= ctx.size) {
    Damaged(s);
    return 0;
  }
  return static_cast<unsigned char>(ctx.data[ctx.at++]);
}

uint32_t ReadU32(SerializeBinStream& s) {
  if (!Ok(s)) return 0;
  ParamFileContext& ctx = Context(s);
  if (ctx.size - ctx.at < 4) {
    ctx.at = ctx.size;
    Damaged(s);
    return 0;
  }
  const auto* b = reinterpret_cast<const unsigned char*>(ctx.data + ctx.at);
  ctx.at += 4;
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

float ReadFloat(SerializeBinStream& s) {
  uint32_t bits = ReadU32(s);
  float f;
  memcpy(&f, &bits, 4);
  return f;
}

uint32_t ReadCompressed(SerializeBinStream& s) {
  uint32_t value = 0;
  for (int shift = 0; Ok(s); shift += 7) {
    int b = ReadByte(s);
    if (!Ok(s)) break;
    value |= uint32_t(b & 0x7F) << shift;
    if (!(b & 0x80)) break;
    // Five groups hold 32 bits; a sixth cannot be valid.
    if (shift == 28) {
      Damaged(s);
      break;
    }
  }
  return value;
}

namespace {

// Moves past a zero-ended string that ends at `zero`; false (with the error
// set) when the data ended first (`zero` null).
bool TakeUpTo(SerializeBinStream& s, const char* zero, std::string_view& text) {
  ParamFileContext& ctx = Context(s);
  if (!zero) {
    ctx.at = ctx.size;
    GK_FAIL("EOF in string");
    Damaged(s);
    return false;
  }
  const char* from = ctx.data + ctx.at;
  text = std::string_view(from, size_t(zero - from));
  ctx.at += text.size() + 1;
  return true;
}

// The zero-ended string at the read position, moving past it.
bool TakeAsciiz(SerializeBinStream& s, std::string_view& text) {
  ParamFileContext& ctx = Context(s);
  return TakeUpTo(s, static_cast<const char*>(memchr(ctx.data + ctx.at, 0, ctx.size - ctx.at)), text);
}

// The same for a name, with its head (see ParamLoadNames::Head): a name
// shorter than eight bytes ends inside the first word read, found without
// a call.
bool TakeName(SerializeBinStream& s, std::string_view& text, uint64_t& head) {
  ParamFileContext& ctx = Context(s);
  const char* from = ctx.data + ctx.at;
  if constexpr (std::endian::native == std::endian::little) {
    if (ctx.size - ctx.at >= 8) {
      uint64_t word;
      memcpy(&word, from, 8);
      // The lowest byte flagged here is the first zero byte.
      const uint64_t zeros = (word - 0x0101010101010101u) & ~word & 0x8080808080808080u;
      if (zeros) {
        const size_t length = size_t(std::countr_zero(zeros)) / 8;
        head = length ? word & (~uint64_t(0) >> (64 - 8 * length)) : 0;
        text = std::string_view(from, length);
        ctx.at += length + 1;
        return true;
      }
    }
  }
  if (!TakeAsciiz(s, text)) return false;
  head = ParamLoadNames::Head(text);
  return true;
}

const RStringB& NoName() {
  static const RStringB none;
  return none;
}

}  // namespace

const RStringB& ReadAsciiz(SerializeBinStream& s) {
  std::string_view spelling;
  uint64_t head;
  if (!Ok(s) || !TakeName(s, spelling, head)) return NoName();
  return Context(s).names.Get(spelling, head);
}

RString ReadText(SerializeBinStream& s) {
  if (!Ok(s)) return RString();
  ParamFileContext& ctx = Context(s);
  if (ctx.version < 8) return RString::Alias(ReadName(s).GetRString());
  // Value texts are rarely shared: they skip the bank, and a whole-file
  // load keeps them in its arena.
  std::string_view text;
  if (!TakeAsciiz(s, text)) return RString();
  return ctx.arena ? ctx.arena->Text(text.data(), int(text.size())) : RString(text.data(), int(text.size()));
}

int ReadCount(SerializeBinStream& s) {
  uint32_t n = Context(s).version <= 3 ? ReadU32(s) : ReadCompressed(s);
  if (n > uint32_t(INT32_MAX)) {
    Damaged(s);
    return 0;
  }
  return int(n);
}

const RStringB& ReadName(SerializeBinStream& s) {
  ParamFileContext& ctx = Context(s);
  if (ctx.version >= 8) return ReadAsciiz(s);
  uint32_t index = ctx.version == 2 ? ReadU32(s) : ReadCompressed(s);
  if (!Ok(s)) return NoName();
  uint32_t size = uint32_t(ctx.strings.Size());
  if (index < size) return ctx.strings[int(index)];
  if (index == size && ctx.version <= 4) {
    RStringB text = RStringB::Alias(ReadAsciiz(s));
    if (!Ok(s)) return NoName();
    return ctx.strings[ctx.strings.Add(std::move(text))];
  }
  GK_FAIL("FileStructure error");
  Damaged(s);
  return NoName();
}

const RStringB& ReadBaseName(SerializeBinStream& s) {
  return Context(s).version == 7 ? ReadName(s) : ReadAsciiz(s);
}

void ReportUnknownKind(int kind, bool element) {
  ReportFailure("%s(%d) : %s", __FILE__, __LINE__,
                RString::Format(element ? "Unknown array value type %d" : "Unknown value type %d", kind).Data());
}

void WriteByte(SerializeBinStream& s, int b) { s.GetSaveStream()->Put(char(b)); }

void WriteU32(SerializeBinStream& s, uint32_t v) {
  unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  s.GetSaveStream()->Write(b, 4);
}

void WriteFloat(SerializeBinStream& s, float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  WriteU32(s, bits);
}

void WriteCompressed(SerializeBinStream& s, uint32_t v) {
  do {
    int b = int(v & 0x7F);
    v >>= 7;
    if (v) b |= 0x80;
    WriteByte(s, b);
  } while (v);
}

void WriteAsciiz(SerializeBinStream& s, const char* text) {
  s.GetSaveStream()->Write(text, QFileSize(strlen(text) + 1));
}

// Reads the header up to the root body: magic, version and the tables'
// offsets. False (with the error set) when the data cannot be loaded.
bool ReadHeader(SerializeBinStream& s, ParamFileContext& ctx, const char* sourceName) {
  uint32_t magic = ReadU32(s);
  if (!Ok(s) || magic != kMagic) {
    s.SetError(LSError(PBBadMagic));
    return false;
  }
  uint32_t version = ReadU32(s);
  if (version == 0) version = ReadU32(s);
  if (!Ok(s)) return false;
  if (version == 2 || version == 3 || version == 4 || version == 7) {
    LogLine("Config %s uses old binary format %d - rebinarize", sourceName, int(version));
  } else if (version != 8) {
    ReportWarning("Bad version %d in ParamFile %s", int(version), sourceName);
    s.SetError(LSError(PBBadVersion));
    return false;
  }
  ctx.version = int(version);
  if (version == 7) {
    uint32_t stringsAt = ReadU32(s);
    ctx.enumOffset = ReadU32(s);
    if (!Ok(s)) return false;
    size_t back = ctx.at;
    if (size_t(stringsAt) > ctx.size) {
      Damaged(s);
      return false;
    }
    ctx.at = stringsAt;
    uint32_t count = ReadU32(s);
    int64_t room = int64_t(Rest(s)) + 1;
    ctx.strings.Reserve(int(int64_t(count) < room ? int64_t(count) : room));
    for (uint32_t i = 0; i < count && Ok(s); ++i) {
      RStringB text = RStringB::Alias(ReadAsciiz(s));
      if (Ok(s)) ctx.strings.Add(std::move(text));
    }
    if (!Ok(s)) return false;
    ctx.at = back;
  } else if (version == 8) {
    ctx.enumOffset = ReadU32(s);
  }
  return Ok(s);
}

}  // namespace parambin

using namespace parambin;

namespace {
// Whether [from, to) overlaps a range of the list, sorted by start.
bool Overlaps(const std::vector<std::pair<int64_t, int64_t>>& ranges, int64_t from, int64_t to) {
  auto next = std::lower_bound(ranges.begin(), ranges.end(), std::make_pair(to, int64_t(0)));
  return next != ranges.begin() && std::prev(next)->second > from;
}
bool Overlaps(const std::map<int64_t, int64_t>& ranges, int64_t from, int64_t to) {
  auto next = ranges.lower_bound(to);
  return next != ranges.begin() && std::prev(next)->second > from;
}
}  // namespace

namespace {
// Names are a few bytes long: comparing them in place beats a library call.
bool SameText(const char* text, std::string_view spelling) {
  for (size_t i = 0; i < spelling.size(); ++i)
    if (text[i] != spelling[i]) return false;
  return true;
}
}  // namespace

uint64_t ParamLoadNames::Head(std::string_view spelling) {
  uint64_t head = 0;
  for (size_t i = 0; i < spelling.size() && i < 8; ++i) head |= uint64_t(uint8_t(spelling[i])) << (8 * i);
  return head;
}

uint32_t ParamLoadNames::Hash(std::string_view spelling, uint64_t head) {
  uint64_t hash = (head + spelling.size()) * 0x9E3779B97F4A7C15u;
  for (size_t i = 8; i < spelling.size(); ++i) hash = (hash ^ uint8_t(spelling[i])) * 0x100000001B3u;
  return uint32_t(hash >> 32) ^ uint32_t(hash);
}

RStringB ParamLoadNames::Keep(std::string_view spelling) const {
  const int length = int(spelling.size());
  return _arena ? RStringB::InArena(_arena->Text(spelling.data(), length)) : RStringB(RString(spelling.data(), length));
}

const RStringB& ParamLoadNames::Get(std::string_view spelling, uint64_t head) {
  if (2 * (_used + 1) > _slots.size()) Grow();
  const uint32_t hash = Hash(spelling, head);
  const size_t mask = _slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = _slots[i];
    if (!slot.text) {
      slot.name = Keep(spelling);
      slot.text = slot.name.Data();
      slot.head = head;
      slot.hash = hash;
      slot.length = uint32_t(spelling.size());
      ++_used;
      return slot.name;
    }
    if (slot.head == head && slot.length == spelling.size() &&
        (spelling.size() <= 8 || SameText(slot.text + 8, spelling.substr(8))))
      return slot.name;
  }
}

void ParamLoadNames::Grow() {
  std::vector<Slot> old;
  old.swap(_slots);
  // Most configs use a few hundred names: start there.
  _slots.resize(old.empty() ? 512 : old.size() * 2);
  const size_t mask = _slots.size() - 1;
  for (Slot& slot : old) {
    if (!slot.text) continue;
    size_t i = slot.hash & mask;
    while (_slots[i].text) i = (i + 1) & mask;
    _slots[i] = std::move(slot);
  }
}

bool ParamFileContext::ClaimTable(int64_t from, int64_t to) {
  // In order, as the writer stores them: after everything read so far.
  if (tablesRead.empty() && (tablesInOrder.empty() || tablesInOrder.back().second <= from)) {
    tablesInOrder.emplace_back(from, to);
    return true;
  }
  if (Overlaps(tablesInOrder, from, to) || Overlaps(tablesRead, from, to)) return false;
  if (tablesInOrder.empty() || tablesInOrder.back().second <= from) tablesInOrder.emplace_back(from, to);
  else tablesRead.emplace(from, to);
  return true;
}

bool ParamFileContext::IsRead(int64_t at) const {
  if (tablesRead.empty() && (tablesInOrder.empty() || tablesInOrder.back().second <= at)) return false;
  return Overlaps(tablesInOrder, at, at + 1) || Overlaps(tablesRead, at, at + 1);
}

namespace {

// The bodies of the subclasses of `cls` whose table (from entry `first` on)
// gave the offsets from `ctx.offsets[from]` on (-1 for entries stored
// inline), or placeholders for them when the source can read them again
// later. A body's size runs to the next stored body after it, the last to
// `end`.
void ReadStoredBodies(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls, int first, size_t from,
                      int64_t end) {
  std::vector<int64_t>& offsets = ctx.offsets;
  const size_t count = offsets.size() - from;
  // The writer stores the bodies in table order: then a body's size runs to
  // the next stored offset of the stretch. Otherwise the stored ones are
  // sorted after this class's stretch (subclasses add theirs behind, so
  // indexes stay valid while the list grows) and searched.
  bool ascending = true;
  for (size_t i = from, last = SIZE_MAX; i < from + count && ascending; ++i) {
    if (offsets[i] < 0) continue;
    ascending = last == SIZE_MAX || offsets[last] < offsets[i];
    last = i;
  }
  size_t sortedFrom = offsets.size(), sortedTo = sortedFrom;
  if (!ascending) {
    for (size_t i = from; i < from + count; ++i)
      if (offsets[i] >= 0) offsets.push_back(offsets[i]);
    sortedTo = offsets.size();
    std::sort(offsets.begin() + ptrdiff_t(sortedFrom), offsets.end());
  }
  size_t nextAt = from;  // the ascending walk's next stored offset
  auto sizeFrom = [&](size_t k, int64_t at) {
    int64_t to = end;
    if (ascending) {
      if (nextAt <= k) nextAt = k + 1;
      while (nextAt < from + count && ctx.offsets[nextAt] < 0) ++nextAt;
      if (nextAt < from + count) to = ctx.offsets[nextAt];
    } else {
      auto last = ctx.offsets.begin() + ptrdiff_t(sortedTo);
      auto next = std::upper_bound(ctx.offsets.begin() + ptrdiff_t(sortedFrom), last, at);
      if (next != last) to = *next;
    }
    return to > at ? to - at : 0;
  };
  bool streamed = !ctx.noPlaceholders && ctx.source && ctx.source->CanUnload();
  for (size_t k = 0; k < count && Ok(s); ++k) {
    int64_t at = ctx.offsets[from + k];
    int i = int(k);
    if (at < 0) continue;
    ParamEntry* e = cls.EntryAt(first + i);
    ParamClass* sub = e->GetLoadedClass();
    if (!sub || !sub->IsDefined()) continue;
    if (streamed) {
      cls.ReplaceEntryAt(first + i, new ParamClassPlaceholder(e->GetName(), ctx.source, at, sizeFrom(from + k, at)));
      continue;
    }
    if (at > int64_t(ctx.size) || ctx.IsRead(at)) {
      Damaged(s);
      break;
    }
    ctx.at = size_t(at);
    sub->SetSourceOffset(at);
    sub->SetSourceSize(sizeFrom(from + k, at));
    ParamReadClassBody(s, ctx, *sub, first + i);
  }
}

}  // namespace

namespace {

// The name of a new entry: an arena load's entries share its names without
// counting their users (the names die with them).
RStringB EntryName(SerializeBinStream& s) { return RStringB::Alias(ReadName(s)); }

// A subclass entry: its body follows inline in old versions; otherwise its
// offset goes to `offsets` and the body is read after the table.
void ReadClassEntry(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls, std::vector<int64_t>& offsets) {
  // From version 7 on the name comes first (before it is in the body), and
  // nothing refers to the class until its parent holds it.
  if (ctx.version >= 7) {
    ParamClass* sub = ParamNew<ParamClass>(ctx.arena, EntryName(s));
    ParamLoading::SetParent(*sub, cls);
    offsets.push_back(int64_t(ReadU32(s)));
    ParamLoading::Append(cls, sub);
    return;
  }
  // Its body is read first: lookups on the way hold it for a moment.
  Ref<ParamClass> sub = ParamNew<ParamClass>(ctx.arena);
  ParamLoading::SetParent(*sub, cls);
  const size_t at = ctx.at;
  sub->SetSourceOffset(at);
  ParamReadClassBody(s, ctx, *sub);
  sub->SetSourceSize(int64_t(ctx.at - at));
  offsets.push_back(-1);
  ParamLoading::Append(cls, sub.GetRef());
}

void ReadValueEntry(SerializeBinStream& s, ParamClass& cls) {
  int kind = ReadByte(s);
  // Nothing else refers to it until the class holds it.
  ParamEntry* value = ReadScalar<ParamValueSpec, ParamEntry>(s, kind, EntryName(s));
  const char* name = value->GetName().Data();
  if (name[0] == 'a' && strcmp(name, "access") == 0) {
    int mode = value->GetInt();
    if (mode <= PADefault) ReportFailure("%s(%d) : Assertion failed '%s'", __FILE__, __LINE__, "_access>PADefault");
    cls.SetAccessMode(mode);
  }
  ParamLoading::Append(cls, value);
}

void ReadArrayEntry(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls) {
  ParamArray* array = ParamNew<ParamArray>(ctx.arena, EntryName(s));
  array->SerializeBin(s);
  ParamLoading::Append(cls, array);
}

void ReadMarkerEntry(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls, int kind) {
  RStringB name = EntryName(s);
  Ref<ParamClass> marker =
      kind == EKDeclaration ? static_cast<ParamClass*>(ParamNew<ParamClassDecl>(ctx.arena, std::move(name)))
                            : static_cast<ParamClass*>(ParamNew<ParamClassDelete>(ctx.arena, std::move(name)));
  ParamLoading::SetParent(*marker, cls);
  ParamLoading::Append(cls, marker.GetRef());
}

// The table of `cls`: its entries, with the stored offset of each subclass
// body in `offsets` (-1 for the other entries).
void ReadTable(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls, int count, std::vector<int64_t>& offsets) {
  for (int i = 0; i < count && Ok(s); ++i) {
    int kind = ReadByte(s);
    if (!Ok(s)) break;
    if (kind != EKClass && kind >= EKValue && kind <= EKDelete) offsets.push_back(-1);
    switch (kind) {
      case EKClass: ReadClassEntry(s, ctx, cls, offsets); break;
      case EKValue: ReadValueEntry(s, cls); break;
      case EKArray: ReadArrayEntry(s, ctx, cls); break;
      case EKDeclaration:
      case EKDelete: ReadMarkerEntry(s, ctx, cls, kind); break;
      default:
        ReportFailure("%s(%d) : %s", __FILE__, __LINE__,
                      RString::Format("Unknown entry type %x in %s", kind, cls.ContextPath().Data()).Data());
        break;
    }
  }
}

}  // namespace

void ParamReadClassBody(SerializeBinStream& s, ParamFileContext& ctx, ParamClass& cls, int position) {
  if (!Ok(s)) return;
  // Reading into a class outside a whole-file load changes a tree.
  if (!ctx.arena || !ctx.arena->Loading()) cls.NoteEdit();
  if (++ctx.depth > kMaxDepth) {
    Damaged(s);
    --ctx.depth;
    return;
  }
  const int64_t tableStart = int64_t(ctx.at);
  if (ctx.version < 7) {
    const RStringB& name = ReadName(s);
    // The root keeps the name the load gave it.
    if (!cls.GetFile()) cls.SetName(RStringB::Alias(name));
  }
  const RStringB& base = ReadBaseName(s);
  if (Ok(s)) cls.SetBaseByName(base, position);
  int count = ReadCount(s);
  // Every entry takes at least two bytes: more than the data can hold is
  // damage, and what is read never outgrows the room reserved (in the
  // arena, for a class placed there).
  int64_t room = int64_t(Rest(s)) / 2 + 1;
  const int reserved = int(count < room ? count : room);
  ParamLoading::Reserve(cls, reserved, ctx.arena);
  int first = cls.OwnEntryCount();
  const size_t offsetsFrom = ctx.offsets.size();
  ReadTable(s, ctx, cls, reserved, ctx.offsets);
  if (reserved < count) Damaged(s);
  if (ctx.version >= 7 && Ok(s)) {
    int64_t end = int64_t(ReadU32(s));
    int64_t tableEnd = int64_t(ctx.at);
    if (Ok(s) && (!ctx.ClaimTable(tableStart, tableEnd) || end < tableEnd || end > int64_t(ctx.size)))
      Damaged(s);
    ReadStoredBodies(s, ctx, cls, first, offsetsFrom, end);
    if (Ok(s)) ctx.at = size_t(end);
  }
  ctx.offsets.resize(offsetsFrom);
  cls.ResolveAccessMode();
  --ctx.depth;
}

// ---- entries

void ParamClass::SerializeBin(SerializeBinStream& s) {
  if (s.IsLoading()) {
    ParamReadClassBody(s, Context(s), *this);
    return;
  }
  WriteAsciiz(s, _base ? _base->GetName().Data() : "");
  WriteCompressed(s, uint32_t(_entries.Size()));
  AutoArray<int> order;
  if (!WriteOrder(order) || !BasesReadBack(order)) s.SetError(LSError(LSStructure));
  AutoArray<QFileSize> slots;
  slots.Resize(_entries.Size());
  for (int i : order) {
    ParamEntry* e = _entries[i].GetRef();
    slots[i] = -1;
    if (!e->IsClass()) {
      e->SerializeBin(s);
    } else if (e->IsDelete() || !e->IsDefined()) {
      e->SerializeBin(s);
    } else {
      WriteByte(s, EKClass);
      WriteAsciiz(s, e->GetName());
      slots[i] = s.ReserveOffset();
    }
  }
  QFileSize endSlot = s.ReserveOffset();
  for (int i : order) {
    if (slots[i] < 0) continue;
    s.PatchOffset(slots[i]);
    _entries[i]->SerializeBin(s);
  }
  s.PatchOffset(endSlot);
}

void ParamClassDecl::SerializeBin(SerializeBinStream& s) {
  if (s.IsLoading()) {
    NoteEdit();
    _name = ReadName(s);
    return;
  }
  WriteByte(s, EKDeclaration);
  WriteAsciiz(s, _name);
}

void ParamClassDelete::SerializeBin(SerializeBinStream& s) {
  if (s.IsLoading()) {
    NoteEdit();
    _name = ReadName(s);
    return;
  }
  WriteByte(s, EKDelete);
  WriteAsciiz(s, _name);
}

void ParamClassPlaceholder::SerializeBin(SerializeBinStream&) {
  // The writer loads placeholders before it writes a class.
  GK_FAIL("Cannot serialize unloaded class");
}

// ---- whole files

bool ParamFile::ParseBin(QIStream& in, IParamClassSource* source, int* error) {
  return ParseBinWith(in, source, true, error);
}

bool ParamFile::ParseBinWith(QIStream& in, IParamClassSource* source, bool noPlaceholders, int* error) {
  RStringB keepName = _name;
  Clear();
  _name = keepName;
  ParamFileContext ctx;
  ctx.noPlaceholders = noPlaceholders;
  ctx.arena = &_arena;
  ctx.names = ParamLoadNames(&_arena);
  ctx.file = this;
  Ref<IParamClassSource> src = source;
  SerializeBinStream s(&in);
  s.SetContext(&ctx);
  RString sourceName = source ? source->GetName() : RString("No source");
  if (!AttachData(in, ctx)) Damaged(s);
  if (Ok(s) && ReadHeader(s, ctx, sourceName)) {
    if (source) {
      source->RegisterFile(this);
      if (ctx.version < 5 && source->CanUnload()) {
        ReportError("Config %s may not be streamed, old version %d", sourceName.Data(), ctx.version);
        src = new ParamClassOwnerIndirectNoUnload(source);
      }
    }
    ctx.source = src.GetRef();
    _source = src;
    _sourceOffset = int64_t(ctx.at);
    _arena.BeginLoad();
    ParamReadClassBody(s, ctx, *this);
    _arena.EndLoad();
    // Placeholders hold their source, and a class made this one's base
    // holds it: those are let go one by one.
    if ((!ctx.noPlaceholders && ctx.source && ctx.source->CanUnload()) || _derivedCount > 0) _arena.NeedsWalk();
    if (ctx.version >= 7 && Ok(s)) {
      if (ctx.enumOffset > int64_t(ctx.size)) Damaged(s);
      else ctx.at = size_t(ctx.enumOffset);
    }
    if (Ok(s)) {
      // The evaluator may read the stream itself.
      SyncStream(s);
      GetEvaluator()->SerializeBin(s);
    }
  }
  if (error) *error = int(s.GetError());
  return s.GetError() == LSOK;
}

bool ParamFile::ParseBin(const char* fileName, int* error, bool streamed) {
  QIFStream in;
  in.Open(fileName);
  if (in.Fail()) {
    Clear();
    if (error) *error = PBCannotOpen;
    return false;
  }
  _name = fileName;
  Ref<IParamClassSource> source =
      streamed ? static_cast<IParamClassSource*>(new ParamClassOwnerFilename(fileName, this))
               : static_cast<IParamClassSource*>(new ParamClassOwnerNoUnload(fileName, this));
  return ParseBinWith(in, source.GetRef(), !streamed, error);
}

bool ParamFile::SaveBin(QOStream& out) {
  ParamFileContext ctx;
  ctx.version = kWriteVersion;
  SerializeBinStream s(&out);
  s.SetContext(&ctx);
  WriteU32(s, kMagic);
  WriteU32(s, 0);
  WriteU32(s, uint32_t(kWriteVersion));
  QFileSize enumSlot = s.ReserveOffset();
  SerializeBin(s);
  s.PatchOffset(enumSlot);
  GetEvaluator()->SerializeBin(s);
  return s.GetError() == LSOK && !out.Fail();
}

bool ParamFile::SaveBin(const char* fileName) {
  QOStrStream out;
  if (!SaveBin(out)) return false;
  return Platform::WriteFileAtomic(fileName, out.Str(), size_t(out.PCount()));
}

// ---- on-demand loading

bool ParamClassOwnerFilename::LoadClass(ParamClass& cls) {
  QIFStream in;
  in.Open(_name);
  if (in.Fail()) {
    ReportError("Error while loading %s", cls.ContextPath().Data());
    return false;
  }
  ParamFileContext ctx;
  ctx.noPlaceholders = false;
  ctx.source = this;
  ctx.file = cls.GetRootFile();
  SerializeBinStream s(&in);
  s.SetContext(&ctx);
  if (!AttachData(in, ctx)) {
    ReportError("Error while loading %s", cls.ContextPath().Data());
    return false;
  }
  if (!ReadHeader(s, ctx, _name)) {
    ReportError("Bad format while loading %s", cls.ContextPath().Data());
    return false;
  }
  if (ctx.version < 5) LogLine("Streaming with old version %d may be buggy", ctx.version);
  if (cls.GetSourceOffset() < 0 || cls.GetSourceOffset() > int64_t(ctx.size)) {
    ReportError("Error while loading %s", cls.ContextPath().Data());
    return false;
  }
  ctx.at = size_t(cls.GetSourceOffset());
  ParamReadClassBody(s, ctx, cls);
  if (!Ok(s)) {
    ReportError("Error while loading %s", cls.ContextPath().Data());
    return false;
  }
  return true;
}

RString ParamClassOwnerFilename::LoadBaseName(const ParamClass& cls) {
  QIFStream in;
  in.Open(_name);
  if (in.Fail() || cls.GetSourceOffset() < 0) return RString();
  ParamFileContext ctx;
  SerializeBinStream s(&in);
  s.SetContext(&ctx);
  if (!AttachData(in, ctx) || !ReadHeader(s, ctx, _name) || ctx.version != 8) return RString();
  if (cls.GetSourceOffset() > int64_t(ctx.size)) return RString();
  ctx.at = size_t(cls.GetSourceOffset());
  return ReadAsciiz(s).GetRString();
}
