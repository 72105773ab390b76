/*
 * Tests of the foundation layer: RString's null-for-empty, copy-on-write, substring and formatting
 * rules, AutoArray's capacity growth, range checks and allocator use, MapStringToClass bucket
 * growth and lookups, interning in RStringBank, and the reporting, failure-macro, memory-release
 * and main-thread helpers. Tests that check messages install a CaptureReports and read its lines.
 * The allocator tests install a CountingMem with SetMemFunctions and hand nullptr back to it
 * before they end. The expected capacities and bucket counts follow the growth rules traced in the
 * comments below.
 */
#include <gtest/gtest.h>

#include <type_traits>

#include <string>
#include <vector>

#include "CaptureReports.h"
#include "Es/AutoArray.h"
#include "Es/MapStringToClass.h"
#include "Es/MemFunctions.h"
#include "Es/RString.h"
#include "Es/RStringBank.h"

TEST(RString, EmptyTextIsNull) {
  // Every way of making text of length zero gives the null string, even a count of 0 over real
  // text or an empty text with a larger count, and its Data is still a readable empty string.
  for (RString s : {RString(""), RString(nullptr), RString("abc", 0), RString("", 5), RString()}) {
    EXPECT_TRUE(s.IsNull());
    EXPECT_EQ(s.Length(), 0);
    EXPECT_STREQ(s.Data(), "");
  }
  EXPECT_TRUE((RString() + "").IsNull());
  EXPECT_STREQ((RString("ab") + "cd").Data(), "abcd");
  EXPECT_STREQ(RString("abcdef", 3).Data(), "abc");
  // A count longer than the text stops at its terminator, so "ab" with 10 gives "ab".
  EXPECT_STREQ(RString("ab", 10).Data(), "ab");
  EXPECT_STREQ(RString(-42).Data(), "-42");
}

TEST(RString, CopyOnWrite) {
  RString a("Hello");
  RString b = a;
  // The copy shares one buffer and counts two holders, so b must get its own buffer before the
  // write through MutableData: a stays "Hello" and drops back to one holder.
  EXPECT_EQ(a.Data(), b.Data());
  EXPECT_EQ(a.GetRefCount(), 2);
  b.MutableData()[0] = 'J';
  EXPECT_STREQ(a.Data(), "Hello");
  EXPECT_STREQ(b.Data(), "Jello");
  EXPECT_EQ(a.GetRefCount(), 1);
}

TEST(RString, LowerCopiesOnlyWhenNeeded) {
  RString lower("already lower");
  RString shared = lower;
  // The text has no A-Z, so Lower writes nothing and does not split the shared buffer.
  shared.Lower();
  EXPECT_EQ(shared.Data(), lower.Data());  // nothing to change: still shared

  RString mixed("MiXeD Ä");
  RString other = mixed;
  other.Lower();
  EXPECT_STREQ(other.Data(), "mixed Ä");  // only A-Z fold
  EXPECT_STREQ(mixed.Data(), "MiXeD Ä");
}

TEST(RString, Mid) {
  struct Case {
    int start, count;
    const char* expected;
    bool null;
  } cases[] = {
      {0, 3, "abc", false}, {2, -1, "cdef", false}, {4, 100, "ef", false},
      {6, 1, "", true},     {7, 1, "", true},       {1, 0, "", true},
  };
  // A count of -1 takes the rest, so 2 gives "cdef". A count past the end is cut, so 4 with 100
  // gives "ef". A start at or past the length (6 or 7) or a count of 0 gives the null string.
  RString s("abcdef");
  for (const Case& c : cases) {
    RString m = s.Mid(c.start, c.count);
    EXPECT_STREQ(m.Data(), c.expected) << c.start << "," << c.count;
    EXPECT_EQ(m.IsNull(), c.null);
  }
}

TEST(RString, FormatKeepsAtMost1023Characters) {
  std::string big(2000, 'x');
  RString s = RString::Format("%s", big.c_str());
  // 2000 characters in give exactly 1023 out.
  EXPECT_EQ(s.Length(), 1023);
  EXPECT_STREQ(RString::Format("%d-%s", 7, "a").Data(), "7-a");
}

TEST(RString, Comparisons) {
  // RStringCompareI folds case before comparing, while RStringCompare keeps it, so "abc" and "ABC"
  // differ.
  EXPECT_EQ(RStringCompareI("Data\\File.PAA", "data\\file.paa"), 0);
  EXPECT_LT(RStringCompareI("abc", "ABD"), 0);
  EXPECT_GT(RStringCompareI("abcd", "ABC"), 0);
  EXPECT_NE(RStringCompare("abc", "ABC"), 0);
  EXPECT_TRUE(RString("x") == "x");
  // The null string compares equal to "".
  EXPECT_TRUE(RString() == "");
  EXPECT_TRUE(RString("a") < RString("b"));
}

TEST(AutoArray, GrowthRule) {
  AutoArray<int> a;
  std::vector<int> capacities;
  for (int i = 0; i < 220; ++i) {
    a.Add(i);
    if (capacities.empty() || capacities.back() != a.MaxSize()) capacities.push_back(a.MaxSize());
  }
  // These numbers fit the rule: the needed size plus the larger of 32 and half the old capacity,
  // minus 1. The 33rd Add gives 33+32-1=64, the 65th gives 96, the 97th gives 97+48-1=144, then
  // 216 and 324.
  EXPECT_EQ(capacities, (std::vector<int>{32, 64, 96, 144, 216, 324}));

  AutoArray<int> b;
  for (int i = 0; i < 33; ++i) b.Add(i);
  // The 33rd element is the first that does not fit in 32.
  EXPECT_EQ(b.MaxSize(), 64);
  for (int i = 33; i < 65; ++i) b.Add(i);
  EXPECT_EQ(b.MaxSize(), 96);

  AutoArray<int> c;
  c.Reserve(10);
  // Reserve follows the same rule from an empty array: 10+32-1.
  EXPECT_EQ(c.MaxSize(), 41);  // needed + 32 - 1
  c.Resize(100);
  EXPECT_EQ(c.MaxSize(), 100 + 32 - 1);
  c.Resize(200);
  // Half of 131 is 65 by integer division, so the capacity is 200+65-1=264.
  EXPECT_EQ(c.MaxSize(), 200 + 131 / 2 - 1);
  for (int i = 0; i < 200; ++i) ASSERT_EQ(c[i], 0);  // new slots are zero
  c.Compact();
  // Compact shrinks the capacity down to the size.
  EXPECT_EQ(c.MaxSize(), 200);
}

TEST(AutoArray, DeleteRangesAndFailures) {
  CaptureReports reports;
  AutoArray<RString> a;
  for (const char* s : {"a", "b", "c", "d", "e"}) a.Add(RString(s));
  // Delete(5, 1) on five elements is out of range: nothing goes and one report is made. Delete(-1)
  // and Delete(4, 2), which runs past the end, are rejected the same way, for three reports in
  // all.
  a.Delete(5, 1);
  EXPECT_EQ(a.Size(), 5);
  EXPECT_TRUE(reports.Contains("Array index out of range"));
  a.Delete(-1);
  a.Delete(4, 2);
  EXPECT_EQ(a.Size(), 5);
  EXPECT_EQ(reports.lines.size(), 3u);

  // Delete(1, 2) removes "b" and "c" and closes the gap.
  a.Delete(1, 2);
  ASSERT_EQ(a.Size(), 3);
  EXPECT_STREQ(a[0], "a");
  EXPECT_STREQ(a[1], "d");
  EXPECT_STREQ(a[2], "e");
  // Find gives the index of an equal element, or -1.
  EXPECT_EQ(a.Find(RString("e")), 2);
  EXPECT_EQ(a.Find(RString("b")), -1);
  a.Resize(1);
  EXPECT_EQ(a.Size(), 1);
}

TEST(AutoArray, AddOwnElementWhileGrowing) {
  AutoArray<RString> a;
  for (int i = 0; i < 32; ++i) a.Add(RString(i));
  // a[5] refers into the old storage, so this passes only if Add takes the value before the growth
  // to 64 frees that storage.
  a.Add(a[5]);  // storage moves during this Add
  EXPECT_STREQ(a[32], "5");
}

// Counting allocator: proves storage goes through MemFunctions.
class CountingMem : public MemFunctions {
 public:
  int news = 0;
  // Counts each allocation, then lets the base class allocate.
  void* New(size_t size) override { ++news; return MemFunctions::New(size); }
};

TEST(AutoArray, UsesMemFunctions) {
  CountingMem mem;
  SetMemFunctions(&mem);
  {
    // The array is destroyed inside the braces, while mem is still installed and alive.
    AutoArray<int> a;
    for (int i = 0; i < 100; ++i) a.Add(i);
  }
  SetMemFunctions(nullptr);
  EXPECT_EQ(mem.news, 4);  // 32, 64, 96, 144
}

struct Record {
  RString name;
  int value = 0;
  // The map takes each record's key from GetKey, here the name text.
  const char* GetKey() const { return name.Data(); }
};

// Storage lent by someone else is used until it is outgrown and never
// freed by the array (ASan would report freeing the stack).
TEST(AutoArray, LentStorageIsUsedAndNeverFreed) {
  CountingMem mem;
  SetMemFunctions(&mem);
  {
    int lent[3];
    AutoArray<int> a;
    // The array starts in the three-int stack buffer, with capacity 3.
    a.UseStorage(lent, 3);
    for (int i = 0; i < 3; ++i) a.Add(i);
    EXPECT_EQ(a.Data(), lent);
    EXPECT_EQ(a.MaxSize(), 3);
    EXPECT_EQ(mem.news, 0);
    a.Add(3);  // outgrows it: its own storage from now on
    EXPECT_NE(a.Data(), lent);
    // Growing past the lent buffer is the first allocation through mem.
    EXPECT_EQ(mem.news, 1);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(a[i], i);

    AutoArray<int> b;
    // A second array on the same buffer is cleared and destroyed, so a free of the stack buffer
    // would show here too.
    b.UseStorage(lent, 3);
    b.Add(7);
    b.Clear();
  }
  SetMemFunctions(nullptr);
}

TEST(MapStringToClass, GrowthAt241stRecord) {
  MapStringToClass<Record> map;
  // The counts fit a limit of 16 records per bucket: 15 × 16 = 240 records fit, so the 241st grows
  // the table to 31 buckets, and 1009 is more than 63 × 16 = 1008.
  EXPECT_EQ(map.NBuckets(), 15);
  for (int i = 0; i < 240; ++i) map.Add(Record{RString::Format("key%d", i), i});
  EXPECT_EQ(map.NBuckets(), 15);
  map.Add(Record{"key240", 240});
  EXPECT_EQ(map.NBuckets(), 31);
  EXPECT_EQ(map.NItems(), 241);
  // Every record is still found after the records move to the larger table.
  for (int i = 0; i <= 240; ++i) ASSERT_EQ(map.Get(RString::Format("key%d", i)).value, i);

  map.Reserve(1000);  // b = 32 already covers it: 32 * 32 - 16 >= 1000
  EXPECT_EQ(map.NBuckets(), 63);
  map.Reserve(1009);  // 32 * 32 - 16 < 1009: b doubles to 64
  EXPECT_EQ(map.NBuckets(), 127);
}

TEST(MapStringToClass, TheSharedEmptyRecordCannotBeWritten) {
  // A miss hands out one record shared by every map of the type: writing to
  // it would change every later miss, so it is read-only even from a map
  // that is not const.
  MapStringToClass<Record> map;
  // Checked while compiling: Get returns a const reference even from a map that is not const.
  static_assert(std::is_same_v<decltype(map.Get("")), const Record&>);
  map.Add(Record{"a", 1});
  const Record& miss = map.Get("none");
  EXPECT_TRUE(MapStringToClass<Record>::IsNull(miss));
  EXPECT_TRUE(miss.name.IsNull());
  EXPECT_EQ(miss.value, 0);
  // Find gives the stored record to change in place, and nothing on a miss.
  map.Find("a")->value = 5;
  EXPECT_EQ(map.Get("a").value, 5);
  EXPECT_EQ(map.Find("none"), nullptr);
}

TEST(MapStringToClass, GetAddReplaceRemove) {
  MapStringToClass<Record> exact;
  exact.Add(Record{"Name", 1});
  EXPECT_EQ(exact.Get("Name").value, 1);
  // The default map is case-sensitive, so "name" misses "Name".
  EXPECT_TRUE((MapStringToClass<Record>::IsNull(exact.Get("name"))));
  // Adding an existing key replaces the record, and the count stays at 1.
  exact.Add(Record{"Name", 2});
  EXPECT_EQ(exact.NItems(), 1);
  EXPECT_EQ(exact.Get("Name").value, 2);

  MapStringToClass<Record, MapCaseInsensitive> folded;
  folded.Add(Record{"Data\\Texture.PAA", 7});
  // MapCaseInsensitive folds the case of both the stored key and the looked-up key.
  EXPECT_EQ(folded.Get("data\\texture.paa").value, 7);
  EXPECT_TRUE(folded.Remove("DATA\\TEXTURE.PAA"));
  EXPECT_EQ(folded.NItems(), 0);
  // Remove answers false when no record matched.
  EXPECT_FALSE(folded.Remove("x"));

  int sum = 0;
  for (int i = 1; i <= 10; ++i) exact.Add(Record{RString(i), i});
  exact.ForEach([&](Record& r) { sum += r.value; });
  // The keys "1" to "10" add 55, and the record "Name" adds its replaced value 2.
  EXPECT_EQ(sum, 55 + 2);
  exact.Compact();
  EXPECT_EQ(exact.Get("10").value, 10);
}

TEST(MapStringToClass, HashIsTimes33) {
  EXPECT_EQ(MapCaseSensitive::Hash("ab"), uint32_t('a') * 33 + 'b');
  // Folding happens before hashing, so "AB" and "ab" land in the same bucket.
  EXPECT_EQ(MapCaseInsensitive::Hash("AB"), MapCaseSensitive::Hash("ab"));
}

TEST(RStringBank, InternsAndReleases) {
  // The bank is shared by the whole process, so counts are checked relative to the count at the
  // start.
  RStringBank& bank = GlobalRStringBank();
  int before = bank.Count();
  {
    RStringB a("bank-test-string");
    RStringB b("bank-test-string");
    // Two RStringB of equal text share one buffer and one bank entry.
    EXPECT_EQ(a.Data(), b.Data());
    EXPECT_EQ(bank.Count(), before + 1);
  }
  EXPECT_EQ(bank.Count(), before);  // nobody holds it: it left the bank

  RStringBI upper("Bank-Test-Case");
  RStringBI lower("bank-test-case");
  // The case-insensitive bank matches "bank-test-case" to the entry made first and hands back that
  // entry's text.
  EXPECT_EQ(upper.Data(), lower.Data());
  EXPECT_STREQ(lower.Data(), "Bank-Test-Case");
}

TEST(RStringBank, DestructionReportsLateReleases) {
  CaptureReports reports;
  RString held;
  {
    RStringBank bank;
    held = bank.Intern("still held");
    RString dropped = bank.Intern("gone");
    // "gone" is released before the bank dies, so only "still held" is reported.
    bank.Release(dropped);
  }
  ASSERT_EQ(reports.lines.size(), 2u);
  EXPECT_EQ(reports.lines[0], "RStringBank destruct\n");
  EXPECT_EQ(reports.lines[1], "Error: String still held late release (2)\n");
}

TEST(AppFrame, LongReportIsCutTo511WithoutNewline) {
  CaptureReports reports;
  std::string big(600, 'y');
  ReportWarning("%s", big.c_str());
  LogLine("short %d", 5);
  ReportErrorLevel(3, "level %s", "ignored");
  ASSERT_EQ(reports.lines.size(), 3u);
  // A 600-character warning comes out as its first 511 characters, with no newline added.
  EXPECT_EQ(reports.lines[0], std::string(511, 'y'));
  EXPECT_EQ(reports.lines[1], "short 5\n");
  EXPECT_EQ(reports.lines[2], "level ignored\n");

  std::string exact(510, 'z');
  ReportError("%s", exact.c_str());
  // 510 characters leave room for the newline, so nothing is cut.
  EXPECT_EQ(reports.lines[3], exact + "\n");
}

TEST(AppFrame, FailureMacrosGiveSourcePosition) {
  CaptureReports reports;
  GK_FAIL("Something broke");
  // GK_ASSERT reports only when its condition is false, so three calls make two lines, each
  // starting with the file and its position in parentheses.
  GK_ASSERT(1 + 1 == 3);
  GK_ASSERT(true);
  ASSERT_EQ(reports.lines.size(), 2u);
  EXPECT_NE(reports.lines[0].find("FoundationTest.cpp("), std::string::npos);
  EXPECT_NE(reports.lines[0].find(") : Something broke\n"), std::string::npos);
  EXPECT_NE(reports.lines[1].find(") : Assertion failed '1 + 1 == 3'"), std::string::npos);
}

class ReleaseAll : public MemoryFreeOnDemandHelper {
 public:
  int items = 5;
  // Each call frees one item worth 100 until none are left, and then answers 0.
  size_t FreeOneItem() override { return items > 0 ? (--items, 100) : 0; }
};

TEST(MemoryFreeOnDemand, ReleasesUntilEnoughOrNothingLeft) {
  ReleaseAll r;
  // 100 is less than the 150 asked for, so a second item goes: 200 freed, 3 items left. FreeAll
  // then frees the last 3 for 300, and nothing remains for Free(1).
  EXPECT_EQ(r.Free(150), 200u);
  EXPECT_EQ(r.items, 3);
  EXPECT_EQ(r.FreeAll(), 300u);
  EXPECT_EQ(r.Free(1), 0u);
}

TEST(AppFrame, MainThread) {
  AppFrameFunctions frame;
  // Marks the calling thread as the main thread.
  frame.SetMainThread();
  EXPECT_TRUE(frame.IsMainThread());
}
