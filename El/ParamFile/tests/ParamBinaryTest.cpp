// Binary config form: every readable version built byte by byte, the
// writer's exact output, damaged and crafted data.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>
#include <utility>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "tests/support/CaptureReports.h"
#include "tests/support/TempFolder.h"

namespace {

// Little byte builder for hand-made files.
struct Bytes {
  // The bytes built so far, in the order the reader meets them.
  std::string b;
  // Appends the low byte of v.
  Bytes& u8(int v) {
    b += char(v);
    return *this;
  }
  // Little-endian: 0x50617200 is appended as 00 72 61 50.
  Bytes& u32(uint32_t v) {
    for (int i = 0; i < 4; ++i) b += char(v >> (8 * i));
    return *this;
  }
  // Seven bits per byte, low group first, with the high bit set on every byte but the last. For
  // example, 2 gives 02 and 128 gives 80 01.
  Bytes& cint(uint32_t v) {
    do {
      int x = int(v & 0x7F);
      v >>= 7;
      b += char(v ? x | 0x80 : x);
    } while (v);
    return *this;
  }
  // Appends the text together with its terminating zero, so "" is one zero byte.
  Bytes& z(const char* s) {
    b.append(s, strlen(s) + 1);
    return *this;
  }
  // The float's bit pattern is written as a little-endian u32.
  Bytes& f32(float f) {
    uint32_t v;
    memcpy(&v, &f, 4);
    return u32(v);
  }
  // The current offset, used to remember a slot that is filled in later by patch.
  size_t pos() const { return b.size(); }
  // Overwrites four bytes at an earlier slot, for offsets known only after more has been written.
  void patch(size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = char(v >> (8 * i));
  }
};

// Each byte becomes two hex digits and a space; buf holds those three characters and the
// terminator. Comparing hex strings makes a failure show where the bytes differ.
std::string Hex(const std::string& s) {
  std::string out;
  char buf[4];
  for (unsigned char c : s) {
    snprintf(buf, sizeof buf, "%02X ", c);
    out += buf;
  }
  return out;
}

// The worked example of the format: version = 2 and Info/name = "x".
const unsigned char kExample[65] = {
    0x00, 0x72, 0x61, 0x50, 0x00, 0x00, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x3D, 0x00, 0x00, 0x00, 0x00,
    0x02, 0x01, 0x02, 0x76, 0x65, 0x72, 0x73, 0x69, 0x6F, 0x6E, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x49,
    0x6E, 0x66, 0x6F, 0x00, 0x2E, 0x00, 0x00, 0x00, 0x3D, 0x00, 0x00, 0x00, 0x00, 0x01, 0x01, 0x00, 0x6E,
    0x61, 0x6D, 0x65, 0x00, 0x78, 0x00, 0x3D, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00};

// The byte array as a string of exactly its 65 bytes, embedded zeros included.
std::string Example() { return std::string(reinterpret_cast<const char*>(kExample), sizeof kExample); }

// The same tree in the layout of each version.
std::string BuildExample(int version, bool zeroBeforeVersion = true) {
  // Every version starts with the magic word, which is the first four bytes.
  Bytes o;
  o.u32(0x50617200);
  // Version 8 files may carry a zero word between the magic word and the version; both layouts are
  // built, and both must load.
  if (version == 8 && zeroBeforeVersion) o.u32(0);
  o.u32(uint32_t(version));
  if (version == 8) {
    // Slot for the offset of the enum table, patched at the end.
    size_t enumSlot = o.pos();
    o.u32(0);
    // Root body: empty base name, then the entry count 2.
    o.z("").cint(2);
    // Value entry (type 1) of kind 2, which is an int, named "version", with the four-byte value
    // 2.
    o.u8(1).u8(2).z("version").u32(2);
    // Class entry (type 0) named "Info", whose body offset is patched below.
    o.u8(0).z("Info");
    size_t infoSlot = o.pos();
    o.u32(0);
    // The root's end slot is patched to the end of Info's body, so it covers the nested body too.
    size_t rootEnd = o.pos();
    o.u32(0);
    // Info's body starts here: the slot written above now points at this offset.
    o.patch(infoSlot, uint32_t(o.pos()));
    // Info's body: empty base, one entry, a text value (kind 0) "name" = "x".
    o.z("").cint(1).u8(1).u8(0).z("name").z("x");
    size_t infoEnd = o.pos();
    o.u32(0);
    // Info's end slot holds the offset just past itself.
    o.patch(infoEnd, uint32_t(o.pos()));
    o.patch(rootEnd, uint32_t(o.pos()));
    o.patch(enumSlot, uint32_t(o.pos()));
    // The enum table: a count of zero.
    o.u32(0);
    return o.b;
  }
  if (version == 7) {
    // Table: "", "version", "Info", "name", "x".
    size_t tableSlot = o.pos();
    o.u32(0);
    size_t enumSlot = o.pos();
    o.u32(0);
    // Root body: base index 0, which is "", then entry count 2.
    o.cint(0).cint(2);
    // The name index 1 is "version"; the int value 2 follows.
    o.u8(1).u8(2).cint(1).u32(2);
    // Class entry whose name index 2 is "Info".
    o.u8(0).cint(2);
    size_t infoSlot = o.pos();
    o.u32(0);
    size_t rootEnd = o.pos();
    o.u32(0);
    o.patch(infoSlot, uint32_t(o.pos()));
    // Info's body: base index 0, one text entry, name index 3 ("name") and text index 4 ("x").
    o.cint(0).cint(1).u8(1).u8(0).cint(3).cint(4);
    size_t infoEnd = o.pos();
    o.u32(0);
    o.patch(infoEnd, uint32_t(o.pos()));
    o.patch(rootEnd, uint32_t(o.pos()));
    o.patch(enumSlot, uint32_t(o.pos()));
    o.u32(0);
    // The table itself: a four-byte count of 5, then the five zero-terminated strings in index
    // order.
    o.patch(tableSlot, uint32_t(o.pos()));
    o.u32(5).z("").z("version").z("Info").z("name").z("x");
    return o.b;
  }
  // Versions 2-4: names spelled out at first use, bodies inline.
  auto index = [&](uint32_t i) -> Bytes& { return version == 2 ? o.u32(i) : o.cint(i); };
  auto count = [&](uint32_t n) -> Bytes& { return version <= 3 ? o.u32(n) : o.cint(n); };
  // The first use of index 0 spells out its string, "".
  index(0).z("");  // root name
  o.z("");         // root base
  count(2);
  o.u8(1).u8(2);
  index(1).z("version");
  o.u32(2);
  // Class entry, whose body follows inline instead of at an offset.
  o.u8(0);
  index(2).z("Info");
  // Info's base is "", spelled out because that is a string and not an index.
  o.z("");
  count(1);
  o.u8(1).u8(0);
  index(3).z("name");
  index(4).z("x");
  o.u32(0);  // enum table
  return o.b;
}

// Loads from memory; error receives the loader's code when given.
bool Load(ParamFile& f, const std::string& bytes, int* error = nullptr) {
  QIStrStream in(bytes.data(), QFileSize(bytes.size()));
  return f.ParseBin(in, nullptr, error);
}

// Fails the test if the writer refuses, then returns what was written.
std::string SaveBytes(ParamFile& f) {
  QOStrStream out;
  EXPECT_TRUE(f.SaveBin(out));
  return std::string(out.Str(), size_t(out.PCount()));
}

// The tree every form of the example must yield: an int version = 2 and a class Info holding the
// text name = "x".
void ExpectExampleTree(ParamFile& f) {
  ASSERT_EQ(f.GetEntryCount(), 2);
  ParamEntryPtr version = f.FindEntry("version");
  ASSERT_TRUE(version);
  EXPECT_TRUE(version->IsIntValue());
  EXPECT_EQ(version->GetInt(), 2);
  ParamEntryPtr info = f.FindEntry("Info");
  ASSERT_TRUE(info);
  ASSERT_TRUE(info->IsClass());
  EXPECT_EQ(info->GetEntryCount(), 1);
  ParamEntryPtr name = info->FindEntry("name");
  ASSERT_TRUE(name);
  EXPECT_TRUE(name->IsTextValue());
  EXPECT_STREQ(name->GetValue(), "x");
}

}  // namespace

TEST(ParamBinary, WorkedExampleLoadsAndSavesByteForByte) {
  // The builder and the fixed byte array must agree, so each checks the other.
  EXPECT_EQ(Hex(BuildExample(8)), Hex(Example()));
  ParamFile f;
  int error = -1;
  ASSERT_TRUE(Load(f, Example(), &error));
  // A successful load sets the error code to 0.
  EXPECT_EQ(error, 0);
  ExpectExampleTree(f);
  EXPECT_EQ(Hex(SaveBytes(f)), Hex(Example()));
}

TEST(ParamBinary, BuiltTreeSavesAsTheExample) {
  ParamFile f;
  // A tree built in code must save to the very same bytes as the example.
  f.Add("version", 2);
  ParamClass* info = f.AddClass("Info");
  ASSERT_NE(info, nullptr);
  info->Add("name", "x");
  EXPECT_EQ(Hex(SaveBytes(f)), Hex(Example()));
}

TEST(ParamBinary, EveryVersionLoadsTheSameTree) {
  struct Case {
    int version;
    bool zero;
    // oldFormatLog: only versions older than 8 are expected to log the advice to rebinarize.
    bool oldFormatLog;
  } cases[] = {{2, true, true}, {3, true, true}, {4, true, true}, {7, true, true}, {8, true, false}, {8, false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "version " << c.version << (c.zero ? "" : " without zero"));
    CaptureReports reports;
    ParamFile f;
    int error = -1;
    ASSERT_TRUE(Load(f, BuildExample(c.version, c.zero), &error));
    EXPECT_EQ(error, 0);
    ExpectExampleTree(f);
    char want[80];
    // "No source" is how a load from memory names its file in reports.
    snprintf(want, sizeof want, "Config No source uses old binary format %d - rebinarize", c.version);
    EXPECT_EQ(reports.Contains(want), c.oldFormatLog);
    // Whatever was read, the writer gives version 8.
    EXPECT_EQ(Hex(SaveBytes(f)), Hex(Example()));
  }
}

TEST(ParamBinary, TruncatedFilesOfEveryVersionFailWithDamage) {
  // Every prefix of each version is tried, from the empty one up to one byte short of the full
  // file.
  for (int version : {2, 3, 4, 7, 8}) {
    std::string full = BuildExample(version);
    for (size_t n = 0; n < full.size(); ++n) {
      SCOPED_TRACE(testing::Message() << "version " << version << " cut at " << n);
      CaptureReports quiet;
      ParamFile f;
      int error = -1;
      EXPECT_FALSE(Load(f, full.substr(0, n), &error));
      // Cuts of fewer than four bytes lack a full magic word; every longer cut is damage.
      EXPECT_EQ(error, n < 4 ? int(PBBadMagic) : int(PBDamaged));
    }
  }
}

TEST(ParamBinary, WrongMagicAndUnsupportedVersions) {
  {
    CaptureReports reports;
    ParamFile f;
    int error = -1;
    // Text config is not binary: the magic word check fails and nothing is reported.
    EXPECT_FALSE(Load(f, "class A {};", &error));
    EXPECT_EQ(error, int(PBBadMagic));
    EXPECT_TRUE(reports.lines.empty());
  }
  for (uint32_t version : {1u, 5u, 6u, 9u, 0xFFFFFFFFu}) {
    CaptureReports reports;
    // Magic word, the optional zero word, the version, then a zero word.
    std::string bytes = Bytes().u32(0x50617200).u32(0).u32(version).u32(0).b;
    ParamFile f;
    int error = -1;
    EXPECT_FALSE(Load(f, bytes, &error));
    EXPECT_EQ(error, int(PBBadVersion));
    // The version is printed through an int, so 0xFFFFFFFF appears in the report as -1.
    EXPECT_TRUE(reports.Contains(RString::Format("Bad version %d in ParamFile No source", int(version)).Data()));
    // A refused version leaves the file empty.
    EXPECT_EQ(f.GetEntryCount(), 0);
  }
}

TEST(ParamBinary, UnknownEntryTypeAndKindsAreReportedAndSkipped) {
  Bytes o;
  o.u32(0x50617200).u32(8);
  size_t enumSlot = o.pos();
  o.u32(0);
  // The count of 4 includes the unknown entry, which is skipped, so three entries remain.
  o.z("").cint(4);
  o.u8(9);                                  // unknown entry type: skipped
  o.u8(1).u8(7).z("odd").z("text");         // unknown value kind: a text value
  // An array entry (type 2) with one element of unknown kind 6.
  o.u8(2).z("arr").cint(1).u8(6).z("elem");  // unknown element kind: a text element
  o.u8(1).u8(1).z("f").f32(1.5f);
  size_t end = o.pos();
  o.u32(0);
  o.patch(end, uint32_t(o.pos()));
  o.patch(enumSlot, uint32_t(o.pos()));
  o.u32(0);
  CaptureReports reports;
  ParamFile f;
  // Unknown types and kinds do not make the load fail; they are only reported.
  ASSERT_TRUE(Load(f, o.b));
  EXPECT_TRUE(reports.Contains("Unknown entry type 9 in /"));
  EXPECT_TRUE(reports.Contains("Unknown value type 7"));
  EXPECT_TRUE(reports.Contains("Unknown array value type 6"));
  ASSERT_EQ(f.GetEntryCount(), 3);
  EXPECT_STREQ(f.FindEntry("odd")->GetValue(), "text");
  EXPECT_STREQ(f.FindEntry("arr")->GetItem(0).GetValue(), "elem");
  EXPECT_FLOAT_EQ(f.FindEntry("f")->GetFloat(), 1.5f);
}

TEST(ParamBinary, StringTableErrorsAreStructureErrors) {
  // Version 3: index 5 when the table holds nothing.
  std::string bytes = Bytes().u32(0x50617200).u32(3).cint(5).b;
  CaptureReports reports;
  ParamFile f;
  int error = -1;
  EXPECT_FALSE(Load(f, bytes, &error));
  EXPECT_EQ(error, int(PBDamaged));
  EXPECT_TRUE(reports.Contains("FileStructure error"));

  // Version 7 never spells out a new string.
  std::string v7 = BuildExample(7);
  // Offset 16 is the first byte after the magic word, the version and the two offset slots.
  v7[16] = 5;  // root base index -> beyond the table of 5
  ParamFile g;
  EXPECT_FALSE(Load(g, v7, &error));
  EXPECT_EQ(error, int(PBDamaged));
}

TEST(ParamBinary, AccessEntryMakesItsClassReadOnly) {
  ParamFile src;
  ParamClass* locked = src.AddClass("Locked");
  // An entry named "access" in a loaded class sets that class's access mode.
  locked->Add("access", 2);
  locked->Add("a", 1);
  std::string bytes = SaveBytes(src);
  CaptureReports reports;
  ParamFile f;
  ASSERT_TRUE(Load(f, bytes));
  ParamEntryPtr cls = f.FindEntry("Locked");
  EXPECT_EQ(cls->GetAccessMode(), PAReadOnly);
  // Once the class is read-only, adding a class returns null and adding a value leaves nothing
  // behind; both attempts are reported.
  EXPECT_EQ(cls->AddClass("New"), nullptr);
  cls->Add("b", "text");
  EXPECT_FALSE(cls->FindEntry("b"));
  EXPECT_TRUE(reports.Contains("Trying to modify read-only entry New"));
}

TEST(ParamBinary, NegativeAccessIsReportedAndKept) {
  ParamFile src;
  // A negative access value fails an assertion, which is reported, but the value is still kept as
  // the mode.
  src.AddClass("C")->Add("access", -5);
  CaptureReports reports;
  ParamFile f;
  ASSERT_TRUE(Load(f, SaveBytes(src)));
  EXPECT_TRUE(reports.Contains("Assertion failed '_access>PADefault'"));
  EXPECT_EQ(f.FindEntry("C")->GetAccessMode(), -5);
}

TEST(ParamBinary, CompressedCountsAndArrays) {
  ParamFile f;
  ParamArray* wide = f.AddArray("wide");
  // 128 elements need a two-byte compressed count, which checks the varint at its first boundary.
  for (int i = 0; i < 128; ++i) wide->AddValue(i);
  ParamArray* empty = f.AddArray("empty");
  ASSERT_NE(empty, nullptr);
  ParamArray* nested = f.AddArray("nested");
  nested->AddArrayValue();
  std::string bytes = SaveBytes(f);
  // "wide" has the count 128 as 80 01; "empty" the count 00; "nested" 01 03 00.
  EXPECT_NE(bytes.find(std::string("wide\0\x80\x01\x02", 8)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("empty\0\0", 7)), std::string::npos);
  EXPECT_NE(bytes.find(std::string("nested\0\x01\x03\x00", 10)), std::string::npos);
  ParamFile g;
  ASSERT_TRUE(Load(g, bytes));
  EXPECT_EQ(g.FindEntry("wide")->Size(), 128);
  EXPECT_EQ(g.FindEntry("wide")->GetItem(127).GetInt(), 127);
  EXPECT_EQ(g.FindEntry("empty")->Size(), 0);
  EXPECT_TRUE(g.FindEntry("nested")->GetItem(0).IsArray());
  EXPECT_EQ(g.FindEntry("nested")->GetItem(0).GetItemCount(), 0);
}

TEST(ParamBinary, DuplicateStoredNamesAreKeptInOrder) {
  Bytes o;
  // This test uses the layout with the zero word before the version.
  o.u32(0x50617200).u32(0).u32(8);
  size_t enumSlot = o.pos();
  o.u32(0);
  // Two int entries, "a" = 1 and "A" = 2.
  o.z("").cint(2).u8(1).u8(2).z("a").u32(1).u8(1).u8(2).z("A").u32(2);
  size_t end = o.pos();
  o.u32(0);
  o.patch(end, uint32_t(o.pos()));
  o.patch(enumSlot, uint32_t(o.pos()));
  o.u32(0);
  ParamFile f;
  ASSERT_TRUE(Load(f, o.b));
  // Both entries are kept, and the lookup yields the first one stored.
  EXPECT_EQ(f.GetEntryCount(), 2);
  EXPECT_EQ(f.FindEntry("a")->GetInt(), 1);
}

// Names are taken a word at a time: lengths around the word size and names
// that share their first eight bytes must each come back as themselves (cut
// files, where a name runs into the end, are covered above).
TEST(ParamBinary, NamesOfEveryLengthAroundAWordLoadAsThemselves) {
  std::vector<std::string> names;
  // One name of each length from 1 to 17, each made of one repeated letter: "b", "cc", and so on
  // up to seventeen "r"s.
  for (int length = 1; length <= 17; ++length) names.push_back(std::string(size_t(length), char('a' + length)));
  for (const char* shared : {"abcdefgh", "abcdefghX", "abcdefghY", "abcdefghXY", "abcdefgXY", "abcdefghijklmnopQ"})
    names.push_back(shared);
  ParamFile built;
  for (size_t i = 0; i < names.size(); ++i) built.Add(RStringB(names[i].c_str()), int(i));
  // Classes are added last, so their bodies and names come near the end of the file.
  for (const char* last : {"Z", "Zzzzzzz", "Zzzzzzzz"}) built.AddClass(last)->Add(last, 7);
  const std::string bytes = SaveBytes(built);
  ParamFile f;
  ASSERT_TRUE(Load(f, bytes));
  ASSERT_EQ(f.GetEntryCount(), int(names.size()) + 3);
  for (size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    // Entry order is checked as well as lookup.
    EXPECT_STREQ(f.GetEntry(int(i))->GetName(), names[i].c_str());
    EXPECT_EQ(f.FindEntry(names[i].c_str())->GetInt(), int(i));
  }
  for (const char* last : {"Z", "Zzzzzzz", "Zzzzzzzz"})
    EXPECT_EQ(f.FindEntryPath((std::string(last) + "/" + last).c_str())->GetInt(), 7);
}

TEST(ParamBinary, FullTreeRoundTrip) {
  ParamFile f;
  f.Add("i", -7);
  f.Add("f", 0.25f);
  f.Add("t", "text with \"quotes\"");
  // A "$STR" text, whose raw form must come back as stored.
  f.Add("loc", "$STR_TITLE");
  ParamClass* base = f.AddClass("Base");
  base->Add("x", 1);
  ParamClass* derived = f.AddClass("Derived");
  derived->SetBaseByName("Base");
  derived->AddClass("Inner")->AddClass("Deeper")->Add("y", 3);
  // Declared but not defined; the reload checks IsDefined on it.
  f.AddClass("Later", false, true);
  // A delete entry, stored as its own entry type.
  f.AddEntry(new ParamClassDelete("Gone"));
  ParamArray* a = f.AddArray("a");
  a->AddValue(1);
  a->AddValue(2.5f);
  a->AddValue("s");
  IParamArrayValue* sub = a->AddArrayValue();
  sub->AddValue(4);
  sub->AddArrayValue()->AddValue("deep");
  std::string bytes = SaveBytes(f);

  ParamFile g;
  ASSERT_TRUE(Load(g, bytes));
  // Saving what was loaded gives the same bytes again.
  EXPECT_EQ(Hex(SaveBytes(g)), Hex(bytes));
  EXPECT_STREQ(g.FindEntry("loc")->GetValueRaw(), "$STR_TITLE");
  // x is found in Derived through its base, Base.
  EXPECT_EQ(g.FindEntry("Derived")->FindEntry("x")->GetInt(), 1);
  EXPECT_EQ(g.FindEntryPath("Derived/Inner/Deeper/y")->GetInt(), 3);
  EXPECT_FALSE(g.FindEntry("Later")->IsDefined());
  EXPECT_TRUE(g.FindEntry("Gone")->IsDelete());
  const IParamArrayValue& deep = g.FindEntry("a")->GetItem(3).GetItem(1).GetItem(0);
  EXPECT_STREQ(deep.GetValue(), "deep");
  // Stored offsets and sizes are kept in each class.
  ParamEntryPtr inner = g.FindEntryPath("Derived/Inner");
  EXPECT_GT(inner->GetClassInterface()->GetSourceOffset(), 0);
  EXPECT_GT(inner->GetClassInterface()->GetSourceSize(), 0);
}

// A loaded file keeps its entries and texts in memory of its own: they stay
// editable, loading again starts afresh, and texts read from them stay valid
// after the file is gone (ASan would report reading freed memory). Both forms.
TEST(ParamBinary, LoadedEntriesStayEditableAndTextsReadOutliveTheFile) {
  ParamFile source;
  source.Add("t", "first text");
  ParamClass* c = source.AddClass("C");
  c->Add("v", "inner text");
  ParamArray* a = source.AddArray("a");
  a->AddValue("elem");
  a->AddValue(2);
  const std::string bytes = SaveBytes(source);
  QOStrStream text;
  ASSERT_TRUE(source.SaveText(text));
  const std::string textBytes(text.Str(), size_t(text.PCount()));

  // One loader reads the binary bytes, the other parses the text saved from the same tree.
  const std::function<bool(ParamFile&)> loaders[] = {
      [&](ParamFile& f) { return Load(f, bytes); },
      [&](ParamFile& f) {
        QIStrStream in(textBytes.data(), QFileSize(textBytes.size()));
        return f.Parse(in, "edit.cpp") == LSOK;
      },
  };
  for (const auto& load : loaders) {
    RString kept, element;
    {
      auto f = std::make_unique<ParamFile>();
      // Each edit below changes something that came from the load.
      ASSERT_TRUE(load(*f));
      kept = f->FindEntry("t")->GetValueRaw();
      element = f->FindEntry("a")->GetItem(0).GetValueRaw();
      f->FindEntry("t")->SetValue("second text");
      f->Delete("C");
      f->FindEntry("a")->AddValue("more");
      f->FindEntry("a")->SetValue(0, 5);
      f->AddClass("D")->Add("w", "new");
      EXPECT_STREQ(f->FindEntry("t")->GetValue(), "second text");
      EXPECT_TRUE(f->FindEntry("C").IsNull());
      EXPECT_EQ(f->FindEntry("a")->Size(), 3);
      EXPECT_EQ(f->FindEntry("a")->GetItem(0).GetInt(), 5);
      EXPECT_STREQ(f->FindEntry("a")->GetItem(2).GetValue(), "more");
      EXPECT_STREQ(f->FindEntryPath("D/w")->GetValue(), "new");
      // Loading again into the same file replaces the edited tree with the one stored.
      ASSERT_TRUE(load(*f));
      EXPECT_STREQ(f->FindEntry("t")->GetValue(), "first text");
      EXPECT_STREQ(f->FindEntryPath("C/v")->GetValue(), "inner text");
      EXPECT_EQ(f->FindEntry("a")->Size(), 2);
    }
    // These texts were read before the file was destroyed.
    EXPECT_STREQ(kept.Data(), "first text");
    EXPECT_STREQ(element.Data(), "elem");
  }
}

namespace {
// Item7 of the loaded Big class, as a class.
ParamClass* Item7(ParamFile& f) { return f.FindEntryPath("Big/Item7")->GetClassInterface(); }
// The pos array of Item7; the static_cast relies on the entry being an array.
ParamArray* Pos7(ParamFile& f) { return static_cast<ParamArray*>(f.FindEntryPath("Big/Item7/pos").GetPointer()); }
}  // namespace

// Clearing a loaded file releases what it holds whatever was done to it
// since: LeakSanitizer reports what a release missed, and the root's locks
// come back to those of the handles on it.
TEST(ParamBinary, ClearingALoadedFileReleasesEverythingWithOrWithoutEdits) {
  ParamFile source;
  ParamClass* big = source.AddClass("Big");
  // 100 items, so that Big is large enough for lookups to index it.
  for (int i = 0; i < 100; ++i) {
    ParamClass* item = big->AddClass(RStringB(RString::Format("Item%d", i)));
    item->Add("n", i);
    item->Add("t", "text");
    item->AddArray("pos")->AddValue(float(i));
  }
  ParamClass* base = source.AddClass("Base");
  base->Add("shared", "from base");
  // A class whose base lies outside Big.
  big->AddClass("Derived")->SetBaseByName("Base");
  const std::string bytes = SaveBytes(source);

  ParamFile other;
  // Source for the "merged" and "entry from another file" edits; it outlives every loaded file in
  // the loop.
  other.Add("merged", "from another file");
  const std::pair<const char*, std::function<void(ParamFile&)>> edits[] = {
      {"none", [](ParamFile&) {}},
      {"value text", [](ParamFile& f) { f.FindEntryPath("Big/Item7/t")->SetValue("a text of its own"); }},
      {"element text", [](ParamFile& f) { f.FindEntryPath("Big/Item7/pos")->SetValue(0, "text"); }},
      {"element added", [](ParamFile& f) { f.FindEntryPath("Big/Item7/pos")->AddValue("more"); }},
      {"nested array", [](ParamFile& f) { f.FindEntryPath("Big/Item7/pos")->AddArrayValue()->AddValue(1); }},
      {"class added", [](ParamFile& f) { f.FindEntryPath("Big/Item7")->AddClass("New")->Add("x", 1); }},
      {"entry renamed", [](ParamFile& f) { f.FindEntryPath("Big/Item7/n")->SetName("renamed"); }},
      {"base set", [](ParamFile& f) {
         ParamClass* fresh = f.AddClass("Fresh");
         f.FindEntryPath("Big/Item7")->GetClassInterface()->SetBase(fresh);
       }},
      {"merged", [&other](ParamFile& f) { f.FindEntryPath("Big/Item7")->GetClassInterface()->Update(other); }},
      {"index of a small class", [](ParamFile& f) { f.FindEntryPath("Big/Item7")->OptimizeFind(); }},
      {"entries reserved", [](ParamFile& f) { f.FindEntryPath("Big/Item7")->ReserveEntries(40); }},
      // Every other member that changes a loaded tree, under the same rule.
      {"entry appended as loaded",
       [](ParamFile& f) { Item7(f)->AppendLoaded(new ParamValueText("late", RString("a text of its own"))); }},
      {"entry appended", [](ParamFile& f) { Item7(f)->AppendEntry(new ParamValueInt("late", 1)); }},
      {"raw element added", [](ParamFile& f) { Pos7(f)->AddRawValue(new ParamArrayValueSpec<ParamRawValue>(RString("raw"))); }},
      {"entries reserved in the file's memory", [](ParamFile& f) { Item7(f)->ReserveEntries(40, &f.GetArena()); }},
      {"entries reserved in the file's memory, fresh class",
       [](ParamFile& f) {
         ParamClass* fresh = f.AddClass("Fresh");
         fresh->ReserveEntries(40, &f.GetArena());
         fresh->Add("x", 1);
       }},
      {"entries reserved in memory that goes first",
       [](ParamFile& f) {
         ParamClass* fresh = f.AddClass("Fresh");
         {
           ParamArena other;
           fresh->ReserveEntries(40, &other);
           fresh->Add("x", 1);
         }
         fresh->Add("y", 2);
       }},
      {"values added", [](ParamFile& f) {
         Item7(f)->Add("i", 1);
         Item7(f)->Add("n", 2);
         Item7(f)->Add("f", 1.5f);
         Item7(f)->Add("s", "text");
         Item7(f)->Add("t", "replaced");
       }},
      {"array added", [](ParamFile& f) { Item7(f)->AddArray("more")->AddValue(1.5f); }},
      {"values set", [](ParamFile& f) {
         f.FindEntryPath("Big/Item7/n")->SetValue(5);
         f.FindEntryPath("Big/Item7/n")->SetValue(5.5f);
         f.FindEntryPath("Big/Item7/t")->SetValue(2.5f);
         f.FindEntryPath("Big/Item7/t")->SetValue(3);
       }},
      {"elements set", [](ParamFile& f) {
         Pos7(f)->SetValue(0, 1);
         Pos7(f)->SetValue(0, 2.5f);
         Pos7(f)->AddValue(3);
         Pos7(f)->AddValue(4.5f);
         Pos7(f)->SetValue(1, "text");
         const_cast<IParamArrayValue&>(Pos7(f)->GetItem(1)).SetValue("element text of its own");
       }},
      {"element deleted", [](ParamFile& f) { Pos7(f)->DeleteValue(0); }},
      {"array cleared", [](ParamFile& f) { Pos7(f)->Clear(); }},
      {"array compacted and reserved", [](ParamFile& f) {
         Pos7(f)->ReserveValues(30);
         Pos7(f)->AddValue(1);
         Pos7(f)->Compact();
       }},
      {"entries deleted", [](ParamFile& f) {
         Item7(f)->Delete("t");
         f.FindEntry("Big")->Delete("Item8");
         f.Delete("Base");
       }},
      {"entry replaced and removed", [](ParamFile& f) {
         Item7(f)->ReplaceEntryAt(0, new ParamValueText("n", RString("instead")));
         Item7(f)->RemoveEntryAt(1);
       }},
      {"entries cleared", [](ParamFile& f) { Item7(f)->ClearEntries(); }},
      {"class compacted", [](ParamFile& f) {
         Item7(f)->Add("x", 1);
         Item7(f)->Compact();
       }},
      {"access modes set", [](ParamFile& f) {
         Item7(f)->SetAccessMode(PAReadOnly);
         f.FindEntry("Big")->SetAccessModeRecursive(PAAddOnly);
         Pos7(f)->SetAccessMode(PAReadOnly);
       }},
      {"base set by name and cut loose", [](ParamFile& f) {
         Item7(f)->SetBaseByName("Item6");
         f.FindEntryPath("Big/Item9")->GetClassInterface()->CutLoose();
       }},
      {"parent set", [](ParamFile& f) { Item7(f)->SetParent(&f); }},
      {"sources changed", [](ParamFile& f) {
         Item7(f)->SetOwner(new ParamClassOwnerNoUnload("other.bin"), true);
         Item7(f)->SetSourceRaw(new ParamClassOwnerNoUnload("again.bin"));
         f.FindEntry("Big")->DisableStreaming(true);
       }},
      {"entry from another file", [&other](ParamFile& f) {
         Item7(f)->AddEntry(other.FindEntry("merged").GetPointer());
         other.AddEntry(f.FindEntryPath("Big/Item9").GetPointer());
         other.Delete("Item9");
       }},
      {"file given", [](ParamFile& f) { Item7(f)->SetFile(nullptr); }},
      {"renamed class", [](ParamFile& f) { Item7(f)->SetName("Renamed"); }},
  };
  // Each edit runs on a fresh load: first before a Clear, then again before the file is destroyed.
  for (const auto& [what, edit] : edits) {
    SCOPED_TRACE(what);
    RStringB name;
    {
      ParamFile f;
      ASSERT_TRUE(Load(f, bytes));
      // Lookups in the large class build its index.
      EXPECT_EQ(f.FindEntryPath("Big/Item99/n")->GetInt(), 99);
      EXPECT_STREQ(f.FindEntryPath("Big/Derived")->FindEntry("shared")->GetValue(), "from base");
      edit(f);
      // Read before Clear, and checked after the file is gone.
      name = f.FindEntryPath("Big/Item42")->GetName();
      {
        // This handle holds one lock on the root, so after Clear the count must be exactly 1.
        ParamEntryPtr root(&f, &f);
        f.Clear();
        EXPECT_EQ(f.GetLockCount(), 1);
      }
      // Dropping the handle takes the count to 0.
      EXPECT_EQ(f.GetLockCount(), 0);
      EXPECT_EQ(f.GetEntryCount(), 0);
      ASSERT_TRUE(Load(f, bytes));
      edit(f);
    }
    // Names read from a loaded file outlive it.
    EXPECT_STREQ(name.Data(), "Item42");
  }
}

TEST(ParamBinary, CraftedStructuresFailInsteadOfLoopingOrExhaustingMemory) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Magic word, version 8 and an enum slot left at zero.
  auto header = [] { return Bytes().u32(0x50617200).u32(8).u32(0); };
  // A subclass whose body offset points back at the root: would loop forever.
  Bytes loop = header();
  // Offset 12 is where the root body starts, right after the 12-byte header.
  loop.z("").cint(1).u8(0).z("A").u32(12).u32(0);
  // A count of four billion entries with no data behind it.
  Bytes huge = header();
  // The count claims 0xFFFFFFF0 entries, and nothing follows it.
  huge.z("").cint(0xFFFFFFF0u);
  // A compressed integer with six groups.
  Bytes longInt = header();
  // Five bytes with the continuation bit set, then a sixth group: more than a 32-bit value can
  // hold.
  longInt.z("").u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x80).u8(0x01);
  // An array nested far deeper than any real config.
  Bytes deep = header();
  deep.z("").cint(1).u8(2).z("a");
  // Each level is a one-element array whose element is itself an array (kind 3); the innermost
  // array is empty.
  for (int i = 0; i < 5000; ++i) deep.cint(1).u8(3);
  deep.cint(0);
  // Version 2 classes nested inline far too deep.
  Bytes inl = Bytes().u32(0x50617200).u32(2);
  inl.u32(0).z("").z("").u32(1);
  // Each level is an inline class holding one entry, which is again a class.
  for (int i = 0; i < 5000; ++i) inl.u8(0).u32(0).z("").u32(1);
  Case cases[] = {{"offset loop", loop.b}, {"huge count", huge.b}, {"six-group integer", longInt.b},
                  {"deep array", deep.b}, {"deep inline classes", inl.b}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureReports quiet;
    ParamFile f;
    int error = -1;
    EXPECT_FALSE(Load(f, c.bytes, &error));
    // Each crafted file ends as damage, not as a hang or an allocation failure.
    EXPECT_EQ(error, int(PBDamaged));
  }
}

namespace {

// Root with classes A (a = 1) and B (b = 2) whose bodies are stored at the
// offsets `place` picks, given where A's and B's bodies were written.
std::string TwoClasses(bool bFirst, bool shareBody) {
  // The layout with the zero word before the version.
  Bytes o;
  o.u32(0x50617200).u32(0).u32(8);
  size_t enumSlot = o.pos();
  o.u32(0);
  o.z("").cint(2);
  // A and B are class entries whose body offsets are patched once the bodies are written.
  o.u8(0).z("A");
  size_t aSlot = o.pos();
  o.u32(0);
  o.u8(0).z("B");
  size_t bSlot = o.pos();
  o.u32(0);
  size_t rootEnd = o.pos();
  o.u32(0);
  // Writes one body (empty base, one int value), then its end offset pointing just past itself;
  // returns the offset where the body starts.
  auto body = [&](const char* name, uint32_t value) {
    size_t at = o.pos();
    o.z("").cint(1).u8(1).u8(2).z(name).u32(value);
    o.u32(uint32_t(o.pos() + 4));
    return uint32_t(at);
  };
  // bFirst writes B's body before A's, the reverse of the entry order.
  uint32_t first = body(bFirst ? "b" : "a", bFirst ? 2 : 1);
  uint32_t second = body(bFirst ? "a" : "b", bFirst ? 1 : 2);
  uint32_t a = bFirst ? second : first, b = bFirst ? first : second;
  o.patch(aSlot, a);
  // shareBody points B at A's body, so two classes claim the same bytes.
  o.patch(bSlot, shareBody ? a : b);
  o.patch(rootEnd, uint32_t(o.pos()));
  o.patch(enumSlot, uint32_t(o.pos()));
  o.u32(0);
  return o.b;
}

}  // namespace

TEST(ParamBinary, ClassBodiesLoadInAnyStoredOrder) {
  for (bool bFirst : {false, true}) {
    SCOPED_TRACE(bFirst ? "B's body first" : "A's body first");
    ParamFile f;
    int error = -1;
    ASSERT_TRUE(Load(f, TwoClasses(bFirst, false), &error)) << error;
    EXPECT_EQ(f.FindEntryPath("A/a")->GetInt(), 1);
    EXPECT_EQ(f.FindEntryPath("B/b")->GetInt(), 2);
    // A is still the first entry, whatever order the bodies were stored in.
    EXPECT_STREQ(f.GetEntry(0)->GetName(), "A");
  }
  // Two classes sharing one stored body is overlap, not a valid order.
  CaptureReports quiet;
  ParamFile f;
  int error = -1;
  EXPECT_FALSE(Load(f, TwoClasses(true, true), &error));
  EXPECT_EQ(error, int(PBDamaged));
}

class ParamBinaryFiles : public TempFolderTest {};

TEST_F(ParamBinaryFiles, SaveAndLoadByName) {
  ParamFile f;
  ASSERT_TRUE(Load(f, Example()));
  std::string path = Path("cfg.bin");
  // Saving to a path writes the same bytes as saving to memory.
  ASSERT_TRUE(f.SaveBin(path.c_str()));
  EXPECT_EQ(Hex(ReadFile(path)), Hex(Example()));
  ParamFile g;
  ASSERT_TRUE(g.ParseBin(path.c_str()));
  ExpectExampleTree(g);
  // A file loaded by name reports its path in context paths, with the class path and then ".name".
  EXPECT_STREQ(g.FindEntry("Info")->ContextPath("name"), (path + "/Info.name").c_str());

  int error = -1;
  ParamFile h;
  EXPECT_FALSE(h.ParseBin(Path("missing.bin").c_str(), &error));
  // A file that does not exist fails with PBCannotOpen.
  EXPECT_EQ(error, int(PBCannotOpen));
}

// Placeholders hold their source: a streamed load is let go of entry by
// entry, a whole load of the same file at once.
TEST_F(ParamBinaryFiles, OnlyAWholeLoadOfAFileGoesWithoutAWalk) {
  ParamFile src;
  src.AddClass("A")->Add("v", 10);
  src.AddClass("B")->SetBaseByName("A");
  std::string path = Path("whole.bin");
  ASSERT_TRUE(src.SaveBin(path.c_str()));
  ParamFile streamed;
  // The third argument asks for a streamed load.
  ASSERT_TRUE(streamed.ParseBin(path.c_str(), nullptr, true));
  // Entries of a streamed file are let go of one by one, so its arena may not be dropped whole.
  EXPECT_FALSE(streamed.GetArena().MayDrop());
  EXPECT_EQ(streamed.FindEntryPath("B/v")->GetInt(), 10);
  ParamFile whole;
  ASSERT_TRUE(whole.ParseBin(path.c_str(), nullptr, false));
  EXPECT_TRUE(whole.GetArena().MayDrop());
  EXPECT_EQ(whole.FindEntryPath("B/v")->GetInt(), 10);
  // Resolving B's base does not change that for a whole load.
  EXPECT_TRUE(whole.GetArena().MayDrop());
}

TEST_F(ParamBinaryFiles, StreamedLoadReadsClassBodiesOnDemand) {
  ParamFile src;
  src.Add("top", 1);
  ParamClass* a = src.AddClass("A");
  a->Add("v", 10);
  a->AddClass("Sub")->Add("w", 20);
  src.AddClass("B")->SetBaseByName("A");
  std::string path = Path("streamed.bin");
  ASSERT_TRUE(src.SaveBin(path.c_str()));

  ParamFile f;
  ASSERT_TRUE(f.ParseBin(path.c_str(), nullptr, true));
  // The entries are top, A and B, so EntryAt(1) is A.
  ASSERT_EQ(f.GetEntryCount(), 3);
  EXPECT_NE(f.EntryAt(1)->GetPlaceholder(), nullptr);
  // Reaching into A loads its body, and A stops being a placeholder.
  EXPECT_EQ(f.FindEntryPath("A/Sub/w")->GetInt(), 20);
  EXPECT_EQ(f.EntryAt(1)->GetPlaceholder(), nullptr);
  EXPECT_EQ(f.FindEntry("B")->FindEntry("v")->GetInt(), 10);

  // Memory pressure turns unlocked classes back into placeholders; a class
  // in use (or used as a base) stays.
  {
    ParamEntryPtr held = f.FindEntryPath("A/Sub");
    f.FreeAll();
    // A stays loaded: the held handle keeps Sub, and B still uses A as its base.
    EXPECT_EQ(f.EntryAt(1)->GetPlaceholder(), nullptr);  // A: Sub's parent, B's base
    EXPECT_EQ(held->FindEntry("w")->GetInt(), 20);
  }
  f.Delete("B");
  // With B deleted and the handle gone, FreeAll releases something and A becomes a placeholder
  // again.
  EXPECT_GT(f.FreeAll(), 0u);
  EXPECT_NE(f.EntryAt(1)->GetPlaceholder(), nullptr);
  // The next lookup reads A's body back from the file.
  EXPECT_EQ(f.FindEntryPath("A/Sub/w")->GetInt(), 20);
}

TEST_F(ParamBinaryFiles, OldVersionsAreNeverStreamed) {
  std::string path = Path("old.bin");
  WriteFile(path, BuildExample(4));
  CaptureReports reports;
  ParamFile f;
  // Streaming is asked for, but version 4 is loaded whole, with a report.
  ASSERT_TRUE(f.ParseBin(path.c_str(), nullptr, true));
  EXPECT_TRUE(reports.Contains(("Config " + path + " may not be streamed, old version 4").c_str()));
  EXPECT_EQ(f.EntryAt(1)->GetPlaceholder(), nullptr);
  ExpectExampleTree(f);
  // The owner description marks the file as never unloaded.
  EXPECT_STREQ(f.GetOwnerDescription(), (path + " - no unload)").c_str());
}

namespace {
// The text form with "\n" as the line end.
std::string TextOf(const ParamFile& f) {
  QOStrStream out;
  f.SaveText(out, "\n");
  return std::string(out.Str(), size_t(out.PCount()));
}
}  // namespace

// A base without a name is stored as none in the binary form: the text form
// writes it the same way, so text -> binary -> text reads back the same.
TEST(ParamBinary, ABaseWithoutANameReadsBackTheSameInBothForms) {
  CaptureReports reports;
  ParamFile parsed;
  // A class without a name, holding another nameless class whose base name is empty.
  const std::string text = "class{class:{}}";
  QIStrStream in(text.data(), QFileSize(text.size()));
  ASSERT_EQ(parsed.Parse(in, "t.cpp"), LSOK);
  const std::string viaText = TextOf(parsed);
  ParamFile again;
  QIStrStream in2(viaText.data(), QFileSize(viaText.size()));
  ASSERT_EQ(again.Parse(in2, "t.cpp"), LSOK);
  // Text saved and parsed again saves to the same text.
  EXPECT_EQ(TextOf(again), viaText);
  ParamFile loaded;
  ASSERT_TRUE(Load(loaded, SaveBytes(again)));
  // The binary round trip must also give that text back.
  EXPECT_EQ(TextOf(loaded), viaText);
}

// A binary load reads a whole class table before the bodies in it, so a base
// named like a later sibling of an enclosing class reads back as that
// sibling: such a tree cannot be written, and the writer says so instead of
// writing bytes that load as another tree. The damaged version 4 file holds
// one (as far as it reads); a parsed text can hold one too.
TEST(ParamBinary, ABaseTheBinaryFormWouldReadAsAnotherClassIsRefused) {
  CaptureReports reports;
  const char kDamaged[] =
      "00726150040000000000000100010000123102020000000303000000feffffef05000000050b00"
      "0000020002030000ff000300006269763132305f735f747000190000";
  std::string damaged;
  // Each pair of hex digits becomes one byte.
  for (size_t i = 0; kDamaged[i]; i += 2) damaged += char(std::stoi(std::string(kDamaged + i, 2), nullptr, 16));
  ASSERT_EQ(damaged.size(), 67u);
  ParamFile f;
  // The result is not checked: only the tree that loads from these bytes matters for the save
  // below.
  Load(f, damaged);
  const std::string text = "class X {}; class G { class A { class B: X {}; }; class X { y = 1; }; };";
  ParamFile parsed;
  QIStrStream in(text.data(), QFileSize(text.size()));
  ASSERT_EQ(parsed.Parse(in, "t.cpp"), LSOK);
  // In the text form, B's base is the top-level X, which has no y, because G's X comes later.
  ASSERT_EQ(parsed.FindEntryPath("G/A/B")->GetBase()->FindEntry("y").GetPointer(), nullptr);
  for (ParamFile* file : {&f, &parsed}) {
    reports.lines.clear();
    QOStrStream out;
    // Both trees are refused by the binary writer, each with the same report.
    EXPECT_FALSE(file->SaveBin(out));
    EXPECT_TRUE(reports.Contains("would read back as another class")) << TextOf(*file);
  }
  // The text form keeps it: its parser finds bases among what came before.
  ParamFile again;
  const std::string viaText = TextOf(parsed);
  QIStrStream in2(viaText.data(), QFileSize(viaText.size()));
  ASSERT_EQ(again.Parse(in2, "t.cpp"), LSOK);
  // After a text round trip, B's base is still the top-level X.
  EXPECT_EQ(again.FindEntryPath("G/A/B")->GetBase()->FindEntry("y").GetPointer(), nullptr);
  EXPECT_EQ(TextOf(again), viaText);
}
