// Merging one config into another.
#include <gtest/gtest.h>

#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "tests/support/CaptureReports.h"

namespace {

// Parses `text` as a file called `name`; that name shows up in the reports, as in "base.cfg/C/".
// Because the helper returns void, ASSERT_EQ stops only the helper on a parse failure, not the
// calling test.
void ParseText(ParamFile& f, const std::string& text, const char* name) {
  QIStrStream in(text.data(), QFileSize(text.size()));
  ASSERT_EQ(f.Parse(in, name), LSOK);
}

// Writes `f` as text with "\n" between lines and copies exactly PCount characters out of the
// stream buffer.
std::string SaveText(const ParamFile& f) {
  QOStrStream out;
  f.SaveText(out, "\n");
  return std::string(out.Str(), size_t(out.PCount()));
}

}  // namespace

// Values in the update replace values of the same name, and new names are added. Arrays are
// replaced whole, so {1, 2} becomes {9} with size 1. Classes merge recursively, so C/Inner keeps y
// and gains z. C's base switches from Base to Other, with a report.
TEST(ParamUpdate, MergesValuesArraysAndClasses) {
  CaptureReports reports;
  ParamFile base, update;
  ParseText(base,
            "a = 1; b = 2; list[] = {1, 2};\n"
            "class Base { v = 1; };\n"
            "class Other { w = 1; };\n"
            "class C: Base { x = 1; class Inner { y = 1; }; };\n",
            "base.cfg");
  ParseText(update,
            "b = 20; d = 3; list[] = {9};\n"
            "class Base;\n"
            "class Other;\n"
            "class C: Other { x = 10; class Inner { z = 2; }; };\n"
            "class New { n = 1; };\n",
            "add.cfg");
  EXPECT_TRUE(base.Update(update));
  EXPECT_EQ(base.FindEntry("a")->GetInt(), 1);
  EXPECT_EQ(base.FindEntry("b")->GetInt(), 20);
  EXPECT_EQ(base.FindEntry("d")->GetInt(), 3);
  ASSERT_EQ(base.FindEntry("list")->Size(), 1);
  EXPECT_EQ(base.FindEntry("list")->GetItem(0).GetInt(), 9);
  EXPECT_EQ(base.FindEntryPath("C/x")->GetInt(), 10);
  EXPECT_EQ(base.FindEntryPath("C/Inner/y")->GetInt(), 1);
  EXPECT_EQ(base.FindEntryPath("C/Inner/z")->GetInt(), 2);
  EXPECT_EQ(base.FindEntryPath("New/n")->GetInt(), 1);
  // The pointers are compared, so C's new base must be base's own Other entry, not the update's
  // Other.
  EXPECT_EQ(base.FindEntry("C")->GetBase().GetPointer(), base.FindEntry("Other").GetPointer());
  EXPECT_TRUE(reports.Contains("Updating base class Base->Other, by add.cfg/C/"));
  // Declarations of existing classes change nothing.
  EXPECT_EQ(base.FindEntryPath("Base/v")->GetInt(), 1);
  // The merged tree is independent of the update's tree.
  update.Clear();
  // The value still reads 9 after the update tree is cleared, so Update copied the array and holds
  // no reference into the update.
  EXPECT_EQ(base.FindEntry("list")->GetItem(0).GetInt(), 9);
}

// `delete Used` keeps the class and reports it, because User still derives from Used. `delete
// Free` removes that class. `delete Absent` names nothing, and Update still returns true.
TEST(ParamUpdate, DeleteMarkers) {
  CaptureReports reports;
  ParamFile base, update;
  ParseText(base, "class Used { v = 1; }; class User: Used {}; class Free { v = 2; };\n", "base.cfg");
  ParseText(update, "delete Used; delete Free; delete Absent;\n", "add.cfg");
  EXPECT_TRUE(base.Update(update));
  EXPECT_TRUE(base.FindEntry("Used"));
  EXPECT_FALSE(base.FindEntry("Free"));
  EXPECT_TRUE(reports.Contains(
      "Cannot delete class base.cfg/Used/, it is referenced somewhere (used as a base class probably)."));
}

// A class that the update only declares and that base lacks is created as a defined class with no
// entries, and a note is reported.
TEST(ParamUpdate, DeclarationsWithoutDefinitionBecomeEmptyClasses) {
  CaptureReports reports;
  ParamFile base, update;
  ParseText(base, "x = 1;\n", "base.cfg");
  ParseText(update, "class Later;\n", "add.cfg");
  EXPECT_TRUE(base.Update(update));
  ParamEntryPtr later = base.FindEntry("Later");
  ASSERT_TRUE(later);
  EXPECT_TRUE(later->IsDefined());
  EXPECT_EQ(later->GetEntryCount(), 0);
  EXPECT_TRUE(reports.Contains("Note: 'Later' is declared, but definition was not found. Creating empty class"));
}

// Each kind mismatch is reported and makes Update return false, but the merge continues: Decl,
// which is only declared in base, still receives d = 4.
TEST(ParamUpdate, KindConflictsFail) {
  CaptureReports reports;
  ParamFile base, update;
  ParseText(base, "C = 1; arr = 2; class Decl;\n", "base.cfg");
  ParseText(update, "class C { v = 1; }; arr[] = {1}; class Decl { d = 4; };\n", "add.cfg");
  EXPECT_FALSE(base.Update(update));
  EXPECT_TRUE(reports.Contains("Cannot update non class from class base.cfg.C"));
  EXPECT_TRUE(reports.Contains("base.cfg.arr: Cannot update non array from array"));
  EXPECT_TRUE(reports.Contains("Cannot update undefined class base.cfg.Decl"));
  EXPECT_EQ(base.FindEntryPath("Decl/d")->GetInt(), 4);
}

TEST(ParamUpdate, MissingBaseFails) {
  CaptureReports reports;
  ParamFile base, update;
  ParseText(base, "class C {};\n", "base.cfg");
  ParseText(update, "class Elsewhere {}; class C: Elsewhere {};\n", "add.cfg");
  // "Elsewhere" is merged first, so the base is found; without it the update fails.
  EXPECT_TRUE(base.Update(update));
  // Same pair again, but Elsewhere is removed from the update first, so C's new base exists in
  // neither tree and both error reports are expected.
  ParamFile base2, update2;
  ParseText(base2, "class C {};\n", "base.cfg");
  ParseText(update2, "class Elsewhere {}; class C: Elsewhere {};\n", "add.cfg");
  update2.Delete("Elsewhere");
  EXPECT_FALSE(base2.Update(update2));
  EXPECT_TRUE(reports.Contains("Error updating 'base.cfg/C/' by 'add.cfg/C/', base 'Elsewhere'"));
  EXPECT_TRUE(reports.Contains("base.cfg/C/: Cannot find base class 'Elsewhere'"));
}

// The second Update argument enables protection. With access = 2, RO is read-only and v stays 1.
// With access = 1, AO is add-only, so v stays 1 but `added` is created. Open has no access entry
// and takes the change. Any refusal makes Update return false.
TEST(ParamUpdate, ProtectionFollowsAccessModes) {
  CaptureReports reports;
  ParamFile base, update;
  ParseText(base,
            "class RO { access = 2; v = 1; };\n"
            "class AO { access = 1; v = 1; };\n"
            "class Open { v = 1; };\n",
            "base.cfg");
  ParseText(update,
            "class RO { v = 2; };\n"
            "class AO { v = 2; added = 3; };\n"
            "class Open { v = 2; };\n",
            "add.cfg");
  EXPECT_FALSE(base.Update(update, true));
  EXPECT_EQ(base.FindEntryPath("RO/v")->GetInt(), 1);
  EXPECT_EQ(base.FindEntryPath("AO/v")->GetInt(), 1);
  EXPECT_EQ(base.FindEntryPath("AO/added")->GetInt(), 3);
  EXPECT_EQ(base.FindEntryPath("Open/v")->GetInt(), 2);
  EXPECT_TRUE(reports.Contains("Trying to modify read-only entry ** Update **, by add.cfg/RO/"));
  EXPECT_TRUE(reports.Contains("Trying to modify add-only entry **Update** entry v, by add.cfg/AO/"));

  // Without protection every change is made.
  ParamFile free;
  ParseText(free, "class RO { access = 2; v = 1; };\n", "base.cfg");
  // Without the flag, RO/v becomes 2 even though the class has access = 2.
  EXPECT_TRUE(free.Update(update));
  EXPECT_EQ(free.FindEntryPath("RO/v")->GetInt(), 2);
}

TEST(ParamUpdate, MergedConfigWritesOut) {
  CaptureReports quiet;
  ParamFile base, update;
  ParseText(base, "a = 1;\nclass C { x = 1; };\n", "base.cfg");
  ParseText(update, "a = 2;\nclass C { y = 2; };\n", "add.cfg");
  ASSERT_TRUE(base.Update(update));
  // In this output class C comes before a=2 although a was parsed first, and the update's y
  // follows the existing x.
  EXPECT_EQ(SaveText(base), "class C\n{\n\tx=1;\n\ty=2;\n};\na=2;\n");
}

TEST(ParamUpdate, AClassMergedIntoItselfIsUnchanged) {
  CaptureReports quiet;
  ParamFile f;
  ParseText(f, "a = 1;\nclass C { x = 1; };\n", "self.cfg");
  std::string before = SaveText(f);
  // Merging f into itself must leave the saved text identical, so no entry is duplicated or lost.
  EXPECT_TRUE(f.Update(f));
  EXPECT_EQ(SaveText(f), before);
}

// In each case Z sits after the class that comes to derive from it. The merged tree, its re-parsed
// text form and its re-read binary form can each give z = 5 only if the writer puts Z first.
TEST(ParamUpdate, AMergedBaseIsWrittenBeforeTheClassesUsingIt) {
  struct Case {
    const char* what;
    const char* base;
    const char* update;
    const char* derived;  // the class that must inherit `z` after every reload
  };
  const Case cases[] = {
      {"sibling", "class X { a = 1; }; class Z { z = 5; };", "class Z; class X : Z { b = 2; };", "X"},
      {"class inside an earlier sibling", "class P { class X { a = 1; }; }; class Z { z = 5; };",
       "class Z; class P { class X : Z { b = 2; }; };", "P/X"},
      {"chain", "class X { a = 1; }; class Y { y = 1; }; class Z { z = 5; };",
       "class Z; class Y : Z {}; class X : Y {};", "X"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureReports reports;
    ParamFile merged, update;
    ParseText(merged, c.base, "base.cfg");
    ParseText(update, c.update, "add.cfg");
    ASSERT_TRUE(merged.Update(update));
    ASSERT_EQ(merged.FindEntryPath(c.derived)->FindEntry("z")->GetInt(), 5);

    ParamFile fromText;
    ParseText(fromText, SaveText(merged), "merged.cfg");
    EXPECT_EQ(fromText.FindEntryPath(c.derived)->FindEntry("z")->GetInt(), 5);

    QOStrStream bin;
    ASSERT_TRUE(merged.SaveBin(bin));
    ParamFile fromBin;
    QIStrStream in(bin.Str(), bin.PCount());
    ASSERT_TRUE(fromBin.ParseBin(in));
    EXPECT_EQ(fromBin.FindEntryPath(c.derived)->FindEntry("z")->GetInt(), 5);
    // A fresh CaptureReports is made per case, so this checks that no stage of this case left a
    // base unresolved.
    EXPECT_FALSE(reports.Contains("Cannot find base"));
  }
}

// After the merge A contains R : B while B contains Q : A. Neither can be written before the
// other, so SaveBin returns false with a report even though Update succeeded.
TEST(ParamUpdate, ClassesUsingEachOtherAsBasesAreNotWrittenAsGood) {
  CaptureReports reports;
  ParamFile merged, update;
  ParseText(merged, "class A {}; class B { class Q : A {}; };", "base.cfg");
  ParseText(update, "class B; class A { class R : B {}; };", "add.cfg");
  ASSERT_TRUE(merged.Update(update));
  QOStrStream bin;
  EXPECT_FALSE(merged.SaveBin(bin));
  EXPECT_TRUE(reports.Contains("use each other as bases"));
}

namespace {

// Counts the allocations made through the memory functions.
struct CountingMem : MemFunctions {
  // Number of New calls made since this object was built.
  long count = 0;
  void* New(size_t size) override {
    ++count;
    // Counts the call, then leaves the allocation itself to the base MemFunctions::New.
    return MemFunctions::New(size);
  }
};

// Allocations made merging n values over n values of the same names.
long MergeAllocations(int n) {
  ParamFile target, update;
  for (int i = 0; i < n; ++i) target.Add(RStringB(RString::Format("v%d", i)), i);
  for (int i = 0; i < n; ++i) update.Add(RStringB(RString::Format("v%d", i)), -i);
  CountingMem mem;
  // Only allocations between these two SetMemFunctions calls are counted, so building the two
  // files is excluded. `mem` must outlive the window.
  SetMemFunctions(&mem);
  bool ok = target.Update(update);
  SetMemFunctions(nullptr);
  EXPECT_TRUE(ok);
  EXPECT_EQ(target.GetEntryCount(), n);
  // Every name already exists, so the count stays n and the last value ends as -(n - 1) = 1 - n,
  // for example -999 for n = 1000.
  EXPECT_EQ(target.FindEntry(RString::Format("v%d", n - 1))->GetInt(), 1 - n);
  return mem.count;
}

}  // namespace

TEST(ParamUpdate, MergingGrowsLinearlyWithTheClass) {
  // Work measured as allocations: four times the values may cost about
  // four times as much, never sixteen.
  long small = MergeAllocations(1000);
  long large = MergeAllocations(4000);
  // A bound of 6 leaves slack over the ideal 4, while quadratic growth of about 16 still fails.
  EXPECT_LT(large, small * 6) << small << " allocations for 1000, " << large << " for 4000";
}

// Update on the class interface of an error entry must fail. A later lookup of another missing
// name must show no entries, so the failed Update added nothing to it.
TEST(ParamUpdate, TheSharedErrorEntryStaysEmpty) {
  CaptureReports reports;
  ParamFile f, update;
  ParseText(update, "v = 1; class C { w = 2; };", "add.cfg");
  ParamEntryPtr missing = f.GetEntryOrError("nothing");
  ASSERT_TRUE(missing->IsError());
  EXPECT_FALSE(missing->GetClassInterface()->Update(update));
  ParamEntryPtr later = f.GetEntryOrError("other");
  EXPECT_EQ(later->GetEntryCount(), 0);
  EXPECT_FALSE(later->FindEntry("v"));
  EXPECT_FALSE(later->FindEntry("C"));
}
