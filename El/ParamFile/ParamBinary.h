// Primitives of the binary config form, shared by the entries' transfer
// code and the loader. Reads stop producing data once an error is set.
#pragma once

#include <cstdint>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/SerializeBinStream.h"

namespace parambin {

// Kinds of the entries of a stored class table: the byte before each entry.
enum EntryKind : int {
  EKClass = 0,        // name and the offset of the body (the body inline before version 7)
  EKValue = 1,        // value kind (ParamValueKind), name and payload
  EKArray = 2,        // name and elements
  EKDeclaration = 3,  // name only
  EKDelete = 4,       // name only
};

constexpr uint32_t kMagic = 0x50617200;
constexpr int kWriteVersion = 8;
// Nesting deeper than this is treated as damage rather than recursed into.
constexpr int kMaxDepth = 1000;

inline ParamFileContext& Context(SerializeBinStream& s) { return *static_cast<ParamFileContext*>(s.GetContext()); }
inline bool Ok(SerializeBinStream& s) { return s.GetError() == LSOK; }
void Damaged(SerializeBinStream& s);

// Lends the whole data of `in` to the load context (copying it when the
// stream keeps it in pieces); reading goes on from the stream's position.
// False when the data cannot be read.
bool AttachData(QIStream& in, ParamFileContext& ctx);
// Moves the stream to where the load stands, for readers of the stream.
void SyncStream(SerializeBinStream& s);
// Bytes left after the read position.
inline size_t Rest(SerializeBinStream& s) { return Context(s).size - Context(s).at; }

int ReadByte(SerializeBinStream& s);
uint32_t ReadU32(SerializeBinStream& s);
float ReadFloat(SerializeBinStream& s);
uint32_t ReadCompressed(SerializeBinStream& s);
// Names are the load's banked strings; each reference holds until the
// next name is read.
const RStringB& ReadAsciiz(SerializeBinStream& s);
// A value's text: a plain string, not banked.
RString ReadText(SerializeBinStream& s);
// Version-dependent items.
int ReadCount(SerializeBinStream& s);
const RStringB& ReadName(SerializeBinStream& s);
const RStringB& ReadBaseName(SerializeBinStream& s);

// Reports a stored value kind this reader does not know.
void ReportUnknownKind(int kind, bool element);
// A scalar value entry (`Spec` = ParamValueSpec, with its name) or array
// element (`Spec` = ParamArrayValueSpec) of a stored kind, made in the load's
// arena together with its payload, so that loading an item takes no virtual
// call. An unknown kind is reported and its payload read as a text.
template <template <class> class Spec, class Made, class... Name>
Made* ReadScalar(SerializeBinStream& s, int kind, Name&&... name) {
  ParamFileContext& ctx = Context(s);
  auto text = [&](auto* made) {
    made->SetFile(ctx.file);
    return made;
  };
  switch (kind) {
    case PVFloat: return ParamNew<Spec<ParamRawValueFloat>>(ctx.arena, std::forward<Name>(name)..., ReadFloat(s));
    case PVInt: return ParamNew<Spec<ParamRawValueInt>>(ctx.arena, std::forward<Name>(name)..., int(ReadU32(s)));
    case PVExpression:
      return text(ParamNew<Spec<ParamRawValueExpression>>(ctx.arena, std::forward<Name>(name)..., ReadText(s)));
    case PVText: break;
    default: ReportUnknownKind(kind, sizeof...(Name) == 0); break;
  }
  return text(ParamNew<Spec<ParamRawValue>>(ctx.arena, std::forward<Name>(name)..., ReadText(s)));
}

void WriteByte(SerializeBinStream& s, int b);
void WriteU32(SerializeBinStream& s, uint32_t v);
void WriteFloat(SerializeBinStream& s, float v);
void WriteCompressed(SerializeBinStream& s, uint32_t v);
void WriteAsciiz(SerializeBinStream& s, const char* text);

}  // namespace parambin
