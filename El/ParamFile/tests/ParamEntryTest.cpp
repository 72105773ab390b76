// The entry model: lookups, bases, access modes, conversions, messages.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "tests/support/CaptureReports.h"

namespace {

// Wraps the text in an in-memory stream and parses it under the name "test.cfg". The parser's
// error code is returned so each test can assert LSOK before it looks anything up.
LSError ParseText(ParamFile& f, const std::string& text) {
  QIStrStream in(text.data(), QFileSize(text.size()));
  return f.Parse(in, "test.cfg");
}

}  // namespace

// Name lookups ignore case, so "Version" and "VERSION" both find version=3. The access member only
// counts when spelled in lower case: class A with ACCESS=2 stays PADefault, while class B with
// access=2 becomes PAReadOnly.
TEST(ParamEntry, NamesCompareIgnoringCaseButAccessOnlyInLowerCase) {
  ParamFile f;
  CaptureReports reports;
  ASSERT_EQ(ParseText(f, "version=3; class A { ACCESS=2; }; class B { access=2; };"), LSOK);
  EXPECT_EQ(f.FindEntry("Version")->GetInt(), 3);
  EXPECT_EQ(f.FindEntry("VERSION")->GetInt(), 3);
  EXPECT_EQ(f.FindEntry("a")->GetAccessMode(), PADefault);
  EXPECT_EQ(f.FindEntry("b")->GetAccessMode(), PAReadOnly);
}

// FindEntry searches a class and then its base chain, but not the classes that enclose it.
TEST(ParamEntry, LookupsThroughBasesAndParents) {
  ParamFile f;
  CaptureReports reports;
  ASSERT_EQ(ParseText(f,
                      "top=1;\n"
                      "class Base { x=1; onlyBase=2; };\n"
                      "class Derived: Base { x=10; class Inner { y=5; }; };\n"),
            LSOK);
  ParamEntryPtr derived = f.FindEntry("Derived");
  EXPECT_EQ(derived->FindEntry("x")->GetInt(), 10);
  EXPECT_EQ(derived->FindEntry("onlyBase")->GetInt(), 2);
  // FindEntryNoInheritance sees only Derived's own members, so onlyBase, which is defined on Base,
  // is absent here even though FindEntry found it.
  EXPECT_FALSE(derived->FindEntryNoInheritance("onlyBase"));
  // FindEntry does not search parents; the full lookup does.
  EXPECT_FALSE(derived->FindEntry("top"));
  // Calling Find with both flags set reaches top, which lives in the file one level above Derived.
  EXPECT_EQ(derived->GetClassInterface()->Find("top", true, true)->GetInt(), 1);
  EXPECT_TRUE(derived->CheckIfEntryExists("onlyBase"));
  EXPECT_FALSE(derived->CheckIfEntryExists("nothing"));
  // A path is a slash-separated list of names, resolved one step at a time starting from the file.
  EXPECT_EQ(f.FindEntryPath("Derived/Inner/y")->GetInt(), 5);
  EXPECT_EQ(f.FindEntryPath("").GetPointer(), &f);
  EXPECT_FALSE(f.FindEntryPath("Derived/Missing/y"));
  // A path step through top, which is a value and not a class, gives an empty handle.
  EXPECT_FALSE(f.FindEntryPath("top/y"));
  EXPECT_EQ(derived->GetBase().GetPointer(), f.FindEntry("Base").GetPointer());
  EXPECT_EQ(derived->FindEntry("Inner")->GetParent().GetPointer(), derived.GetPointer());
}

// Resolving a base by name only sees entries placed before the class in the same class, or entries
// in the classes that enclose it.
TEST(ParamEntry, BaseMustPrecedeOrBeReachableThroughParents) {
  ParamFile f;
  ParamClass* d = f.AddClass("D");
  f.AddClass("S")->Add("v", 1);
  CaptureReports reports;
  // S was added after D, so the name cannot be resolved. The base stays null and the report names
  // D by its context path.
  d->SetBaseByName("S");  // S comes after D in the same class
  EXPECT_EQ(d->GetBaseRaw(), nullptr);
  EXPECT_TRUE(reports.Contains("Cannot find base S for /D/"));

  ParamClass* outer = f.AddClass("Outer");
  ParamClass* inner = outer->AddClass("Inner");
  // Outer holds no S, but the file above it does, and there S comes before Outer.
  inner->SetBaseByName("S");  // reachable through the parent's parent
  EXPECT_EQ(inner->GetBaseRaw(), f.FindEntry("S").GetPointer());
}

// B already derives from A, so giving A the base B would close a cycle. SetBase refuses it and
// leaves A with no base.
TEST(ParamEntry, BaseLoopsAreRefused) {
  ParamFile f;
  ParamClass* a = f.AddClass("A");
  ParamClass* b = f.AddClass("B");
  b->SetBase(a);
  CaptureReports reports;
  a->SetBase(b);
  EXPECT_EQ(a->GetBaseRaw(), nullptr);
  // The lookup still returns, which shows that no cycle was stored.
  EXPECT_FALSE(a->FindEntry("nothing"));
}

// Each case attaches a text value to the file, so a text that is not a plain number can be handed
// to the file's evaluator. "0x1F" reads as hex 31. "2.5" rounds to 2 and "3.5" to 4 (ties go to
// even), with a warning each time. "db-20" reads as 0.1.
TEST(ParamEntry, TextConversions) {
  ParamFile f;
  struct Case {
    const char* text;
    int asInt;
    float asFloat;
    const char* message;  // expected in the reports, or null
  } cases[] = {
      {"0x1F", 31, 31.0f, nullptr},
      {"2.5", 2, 2.5f, "Warning: rounding float value 2.5"},
      {"3.5", 4, 3.5f, "Warning: rounding float value 3.5"},
      {"-7", -7, -7.0f, nullptr},
      {"12abc", 0, 0.0f, nullptr},  // the stub evaluator gives 0
      {"db-20", 0, 0.1f, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    CaptureReports reports;
    Ref<ParamValueText> v = new ParamValueText("v", RString(c.text));
    // Without this file link, non-numeric text could not be evaluated (see the orphan value
    // below).
    v->SetFile(&f);
    EXPECT_EQ(v->GetInt(), c.asInt);
    EXPECT_NEAR(v->GetFloat(), c.asFloat, 1e-6);
    if (c.message) {
      EXPECT_TRUE(reports.Contains(c.message));
    }
  }
  CaptureReports reports;
  // This value has no file, so "12abc" cannot be evaluated. GetInt gives 0 and reports why.
  Ref<ParamValueText> orphan = new ParamValueText("v", RString("12abc"));
  EXPECT_EQ(orphan->GetInt(), 0);
  EXPECT_TRUE(reports.Contains("Cannot evaluate '12abc' - no file"));
  // The trailing x still yields 0.1, but the text is reported as an invalid db value.
  Ref<ParamValueText> bad = new ParamValueText("v", RString("db-20x"));
  EXPECT_NEAR(bad->GetFloat(), 0.1f, 1e-6);
  EXPECT_TRUE(reports.Contains("invalid db value db-20x"));
}

// A leading $ marks the text for localisation. With no hook installed, GetValue drops the $, while
// GetValueRaw keeps the stored text.
TEST(ParamEntry, LocalizationHook) {
  Ref<ParamValueText> v = new ParamValueText("v", RString("$STRING_X"));
  EXPECT_STREQ(v->GetValue(), "STRING_X");
  EXPECT_STREQ(v->GetValueRaw(), "$STRING_X");
  struct Upper : LocalizeStringFunctions {
    RString LocalizeString(const char* text) override { return RString::Format("<%s>", text); }
  } upper;
  SetLocalizeStringFunctions(&upper);
  // Once the hook is installed, the text without its $ is passed to LocalizeString.
  EXPECT_STREQ(v->GetValue(), "<STRING_X>");
  Ref<ParamValueText> plain = new ParamValueText("v", RString("$str_lower"));
  // This $ text comes back exactly as stored even with the hook installed, so not every $ text is
  // handed to it.
  EXPECT_STREQ(plain->GetValue(), "$str_lower");
  // The hook is process-wide, so it is removed here to keep the other tests unaffected.
  SetLocalizeStringFunctions(nullptr);
}

// Every ParamFile asks the installed factory for its evaluator. Fixed answers 42 for any
// expression, so both the text "6*7" and the expression "1+1" read as 42. That shows both kinds of
// value evaluate through the factory's evaluator.
TEST(ParamEntry, EvaluatorComesFromTheFactory) {
  struct Fixed : Evaluator {
    using Evaluator::Evaluator;
    float EvaluateFloat(const char*) override { return 42; }
  };
  struct Factory : EvaluatorFunctions {
    Evaluator* CreateEvaluator(ParamFile* file) override { return new Fixed(file); }
  } factory;
  SetEvaluatorFunctions(&factory);
  {
    ParamFile f;
    f.Add("e", "6*7");
    EXPECT_EQ(f.FindEntry("e")->GetInt(), 42);
    Ref<ParamValueExpression> expr = new ParamValueExpression("x", RString("1+1"));
    expr->SetFile(&f);
    EXPECT_FLOAT_EQ(expr->GetFloat(), 42);
  }
  SetEvaluatorFunctions(nullptr);
}

// Writing a number into a text value stores it as formatted text: a float with six decimals, an
// int in plain decimal. Infinity is refused: "0" is stored and the attempt is reported.
TEST(ParamEntry, WritingValues) {
  CaptureReports reports;
  Ref<ParamValueText> text = new ParamValueText("t", RString("a"));
  text->SetValue(2.5f);
  EXPECT_STREQ(text->GetValueRaw(), "2.500000");
  text->SetValue(7);
  EXPECT_STREQ(text->GetValueRaw(), "7");
  text->SetValue(float(INFINITY));
  EXPECT_STREQ(text->GetValueRaw(), "0");
  EXPECT_TRUE(reports.Contains("Setting invalid value inf"));

  // A float value ignores a string write and reports it, so the value keeps 1.5. GetValue formats
  // that value as "1.5", without padding.
  Ref<ParamValueFloat> fl = new ParamValueFloat("f", 1.5f);
  fl->SetValue("9");
  EXPECT_FLOAT_EQ(fl->GetFloat(), 1.5f);
  EXPECT_TRUE(reports.Contains("Float value set as string 9"));
  EXPECT_EQ(fl->GetInt(), 2);  // ties to even
  EXPECT_STREQ(fl->GetValue(), "1.5");

  // An int value likewise ignores string writes. Float writes are rounded to the nearest int with
  // ties to even: 2.5 gives 2 and 3.5 gives 4. Any nonzero value reads as true.
  Ref<ParamValueInt> in = new ParamValueInt("i", 3);
  in->SetValue("9");
  EXPECT_EQ(in->GetInt(), 3);
  EXPECT_TRUE(reports.Contains("Int value set as string 9"));
  in->SetValue(2.5f);
  EXPECT_EQ(in->GetInt(), 2);
  in->SetValue(3.5f);
  EXPECT_EQ(in->GetInt(), 4);
  EXPECT_TRUE(in->GetBool());
}

// Add with a name that already exists (compared ignoring case) replaces the value in that entry's
// slot. So "a" stays at index 0 and now holds 3, and the count stays at 2. Likewise "T" replaces
// "t", so index 2 holds "two".
TEST(ParamEntry, AddingTwiceReplacesInPlace) {
  ParamFile f;
  f.Add("a", 1);
  f.Add("b", 2);
  f.Add("a", 3);
  ASSERT_EQ(f.GetEntryCount(), 2);
  EXPECT_STREQ(f.GetEntry(0)->GetName(), "a");
  EXPECT_EQ(f.GetEntry(0)->GetInt(), 3);
  f.Add("t", "one");
  f.Add("T", "two");
  ASSERT_EQ(f.GetEntryCount(), 3);
  EXPECT_STREQ(f.GetEntry(2)->GetValue(), "two");

  CaptureReports reports;
  // AddEntry also replaces the entry at index 0, but it reports the duplicate twice: once naming
  // the owning class (the file's name is empty) and once as a general message.
  f.AddEntry(new ParamValueInt("A", 9));
  ASSERT_EQ(f.GetEntryCount(), 3);
  EXPECT_EQ(f.GetEntry(0)->GetInt(), 9);
  EXPECT_TRUE(reports.Contains("Config: 'A' already defined in ''."));
  EXPECT_TRUE(reports.Contains("Entry already exists"));
}

// A read-only class refuses new classes, arrays and values. The count stays at 1 after adding y.
// An add-only class accepts new members but keeps its existing ones unchanged.
TEST(ParamEntry, AccessModesOfClassesAndArrays) {
  ParamFile f;
  ParamClass* ro = f.AddClass("ReadOnly");
  ro->Add("x", "1");
  ro->SetAccessMode(PAReadOnly);
  ParamClass* ao = f.AddClass("AddOnly");
  ao->Add("x", "1");
  ao->SetAccessMode(PAAddOnly);
  CaptureReports reports;
  EXPECT_EQ(ro->AddClass("C"), nullptr);
  EXPECT_EQ(ro->AddArray("a"), nullptr);
  ro->Add("y", "2");
  EXPECT_EQ(ro->GetEntryCount(), 1);
  EXPECT_TRUE(reports.Contains("Trying to modify read-only entry C"));

  EXPECT_NE(ao->AddClass("C"), nullptr);
  ao->Add("y", "2");
  ao->Add("x", "changed");
  EXPECT_STREQ(ao->FindEntry("x")->GetValue(), "1");
  EXPECT_STREQ(ao->FindEntry("y")->GetValue(), "2");
  EXPECT_TRUE(reports.Contains("Trying to modify add-only entry x"));

  // After the array becomes add-only, appending 2 is refused and reported. After it becomes
  // read-only, AddArrayValue returns null. The size of 1 shows that only the value added before
  // the mode change remains.
  ParamArray* arr = f.AddArray("arr");
  arr->AddValue(1);
  arr->SetAccessMode(PAAddOnly);
  arr->AddValue(2);
  EXPECT_TRUE(reports.Contains("Attempt to modify add-only item arr"));
  arr->SetAccessMode(PAReadOnly);
  EXPECT_EQ(arr->AddArrayValue(), nullptr);
  EXPECT_TRUE(reports.Contains("Attempt to modify read-only item arr"));
  EXPECT_EQ(arr->Size(), 1);
}

// A class that sets no access of its own takes it from its base (FromBase) or from its enclosing
// class (Locked/Child). Free/Child has neither, so it stays PADefault. As these results show,
// access=1 means PAAddOnly.
TEST(ParamEntry, AccessResolvesFromBaseAndParents) {
  ParamFile f;
  CaptureReports reports;
  ASSERT_EQ(ParseText(f,
                      "class Locked { access=1; class Child {}; };\n"
                      "class FromBase: Locked {};\n"
                      "class Free { class Child {}; };\n"),
            LSOK);
  EXPECT_EQ(f.FindEntryPath("Locked/Child")->GetAccessMode(), PAAddOnly);
  EXPECT_EQ(f.FindEntry("FromBase")->GetAccessMode(), PAAddOnly);
  EXPECT_EQ(f.FindEntryPath("Free/Child")->GetAccessMode(), PADefault);
}

// GetEntryOrError returns an error entry instead of null and reports the missing name. Asking the
// error entry for more entries reports again and gives another error entry with no members.
TEST(ParamEntry, FailedLookupsKeepFailingQuietly) {
  ParamFile f;
  f.AddClass("C")->Add("v", 1);
  CaptureReports reports;
  ParamEntryPtr missing = f.GetEntryOrError("nothing");
  EXPECT_TRUE(missing->IsError());
  EXPECT_TRUE(reports.Contains("No entry '.nothing'."));
  // The captured lines are cleared so the next check only sees the report from the chained lookup.
  reports.lines.clear();
  ParamEntryPtr again = missing->GetEntryOrError("more");
  EXPECT_TRUE(again->IsError());
  EXPECT_TRUE(reports.Contains("No entry"));
  EXPECT_EQ(again->GetEntryCount(), 0);
  EXPECT_TRUE(f.GetClassOrError("v")->IsError());
  EXPECT_TRUE(f.FindEntry("C")->GetClassOrError("v")->IsError());
  // Asking for a value as a class gives the error entry, and the report names the class that holds
  // it.
  EXPECT_TRUE(reports.Contains("No section 'v' in 'C'"));
  // An empty handle reads as the error entry instead of crashing.
  ParamEntryPtr empty;
  EXPECT_TRUE(empty->IsError());
}

// Each case uses an entry in a way its kind does not support and checks the exact report text.
// Here v is an int value, c is a class, and arr holds three values, so index 5 is out of range.
TEST(ParamEntry, MisuseMessages) {
  ParamFile f;
  f.AddClass("C")->Add("v", 1);
  ParamArray* arr = f.AddArray("arr");
  for (int i = 0; i < 3; ++i) arr->AddValue(i);
  ParamEntryPtr v = f.FindEntryPath("C/v");
  ParamEntryPtr c = f.FindEntry("C");
  struct Case {
    const char* message;
    void (*call)(ParamEntryPtr& v, ParamEntryPtr& c, ParamArray* arr);
  } cases[] = {
      {"'v/' is not a class ('x' accessed)", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->FindEntry("x"); }},
      {"'v/' is not a class.", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->GetEntryCount(); }},
      {"'/C/' is not a value", [](ParamEntryPtr&, ParamEntryPtr& c, ParamArray*) { c->GetInt(); }},
      {"'v/' is not an array.", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->AddValue(1); }},
      {"Size: 'v/' not an array", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->Size(); }},
      {"[]: 'v/' not an array", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->GetItem(0); }},
      {"SetValue: 'v/' not an array", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->SetValue(0, 1); }},
      {"DeleteValue: 'v/' not an array", [](ParamEntryPtr& v, ParamEntryPtr&, ParamArray*) { v->DeleteValue(0); }},
      {"Config: 'arr' array does not have 6 entries.",
       [](ParamEntryPtr&, ParamEntryPtr&, ParamArray* a) { EXPECT_STREQ(a->GetItem(5).GetValue(), ""); }},
      {"Value not an array.", [](ParamEntryPtr&, ParamEntryPtr&, ParamArray* a) { a->GetItem(0).GetItem(0); }},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.message);
    CaptureReports reports;
    k.call(v, c, arr);
    EXPECT_TRUE(reports.Contains(k.message));
  }
  CaptureReports reports;
  // A class added with these flags is treated as declared but not defined, so a lookup inside it
  // fails with its own message.
  f.AddClass("Decl", false, true);
  EXPECT_TRUE(f.FindEntry("Decl")->GetEntryOrError("x")->IsError());
  EXPECT_TRUE(reports.Contains("class '/Decl/' is not defined ('x' accessed)"));
}

// Each handle into a class raises that class's lock count, and each copy raises it again. Leaving
// the block brings the count back to where it started.
TEST(ParamEntry, HandlesLockTheirClass) {
  ParamFile f;
  ParamClass* c = f.AddClass("C");
  c->Add("v", 1);
  int before = c->GetLockCount();
  {
    ParamEntryPtr v = c->FindEntry("v");
    EXPECT_EQ(c->GetLockCount(), before + 1);
    ParamEntryPtr copy = v;
    EXPECT_EQ(c->GetLockCount(), before + 2);
  }
  EXPECT_EQ(c->GetLockCount(), before);
  // A handle keeps a deleted entry alive.
  ParamEntryPtr held = f.FindEntry("C");
  f.Delete("C");
  EXPECT_FALSE(f.FindEntry("C"));
  EXPECT_EQ(held->FindEntry("v")->GetInt(), 1);
}

// OptimizeFind builds a name index over 100 entries. Lookups through it still ignore case (E57).
// Deleting and adding entries afterwards keeps the index in step.
TEST(ParamEntry, NameIndexStaysInStep) {
  ParamFile f;
  for (int i = 0; i < 100; ++i) f.Add(RStringB(RString::Format("e%d", i)), i);
  f.OptimizeFind();
  EXPECT_EQ(f.FindEntry("E57")->GetInt(), 57);
  f.Delete("e10");
  EXPECT_FALSE(f.FindEntry("e10"));
  EXPECT_EQ(f.FindEntry("e99")->GetInt(), 99);
  f.Add("new", 5);
  EXPECT_EQ(f.FindEntry("NEW")->GetInt(), 5);
}

// Seventy levels of "/LevelNN" plus the trailing slash would make 1 + 70 × 8 = 561 characters.
// ContextPath keeps the first 511, so the path still starts at the top level.
TEST(ParamEntry, ContextPathIsCutAt511) {
  ParamFile f;
  ParamClass* c = &f;
  for (int i = 0; i < 70; ++i) c = c->AddClass(RStringB(RString::Format("Level%02d", i)));
  RString path = c->ContextPath();
  EXPECT_EQ(path.Length(), 511);
  EXPECT_EQ(strncmp(path, "/Level00/Level01/", 17), 0);
}

// Only classes marked PAReadOnlyVerified feed their contents to the accumulator. Plain's value
// "skipped" is absent, but its name is fed. Checked contributes its text, then the four bytes of
// its int, then its name, in exactly that order.
TEST(ParamEntry, CheckValueFeedsVerifiedContent) {
  struct Collect : ParamCheckAccumulator {
    std::string bytes;
    void Add(const void* data, int size) override { bytes.append(static_cast<const char*>(data), size_t(size)); }
  };
  ParamFile f;
  ParamClass* plain = f.AddClass("Plain");
  plain->Add("a", "skipped");
  ParamClass* checked = f.AddClass("Checked");
  checked->Add("t", "text");
  checked->Add("i", 1);
  checked->SetAccessMode(PAReadOnlyVerified);
  Collect acc;
  f.CalculateCheckValue(acc);
  EXPECT_EQ(acc.bytes, std::string("Plain") + "text" + std::string("\1\0\0\0", 4) + "Checked");
  EXPECT_TRUE(f.HasCheckedContent());
  EXPECT_FALSE(plain->HasCheckedContent());
}

// Clear drops every entry, including classes linked as bases. It also resets the name to empty and
// the lock count to 0.
TEST(ParamEntry, ClearEmptiesTheFile) {
  ParamFile f;
  ParamClass* a = f.AddClass("A");
  f.AddClass("B")->SetBase(a);
  f.Clear();
  EXPECT_EQ(f.GetEntryCount(), 0);
  EXPECT_STREQ(f.GetName(), "");
  EXPECT_EQ(f.GetLockCount(), 0);
}

TEST(ParamEntry, LargeClassesAnswerAsAScanDoes) {
  // Past a size a class indexes its names on its own; duplicates (kept by
  // binary loads) must still resolve to the first one.
  ParamFile f;
  // AppendEntry keeps duplicate names, so "dup" sits at indexes 10 and 150 among 200 entries.
  for (int i = 0; i < 200; ++i) {
    const char* name = (i == 10 || i == 150) ? "dup" : nullptr;
    f.AppendEntry(new ParamValueInt(RStringB(name ? RString(name) : RString::Format("e%d", i)), i));
  }
  EXPECT_EQ(f.FindEntry("DUP")->GetInt(), 10);
  // Delete removes only the first "dup", so the lookup now finds the one holding 150, and the
  // count falls to 199.
  f.Delete("dup");
  EXPECT_EQ(f.FindEntry("dup")->GetInt(), 150);
  EXPECT_EQ(f.FindEntry("e199")->GetInt(), 199);
  // The entry e5 sits before the deleted index 10, so it is still at index 5, and Add replaces its
  // value there.
  f.Add("e5", 55);
  EXPECT_EQ(f.GetEntry(5)->GetInt(), 55);
  EXPECT_EQ(f.GetEntryCount(), 199);
}

// After parsing, the array element K evaluates to the enum value 7. Values added later also
// resolve K to 7: appended or set on the parsed array, or placed in a new array or a nested one.
// This shows they are tied to the file just as parsed values are.
TEST(ParamEntry, AddedArrayElementsEvaluateLikeParsedOnes) {
  CaptureReports reports;
  ParamFile f;
  ASSERT_EQ(ParseText(f, "enum { K = 7 };\nparsed[] = {K};\n"), LSOK);
  ParamEntryPtr parsed = f.FindEntry("parsed");
  ASSERT_EQ(parsed->GetItem(0).GetInt(), 7);
  parsed->AddValue("K");
  parsed->SetValue(0, "K");
  ParamArray* built = f.AddArray("built");
  built->AddValue("K");
  IParamArrayValue* nested = built->AddArrayValue();
  nested->AddValue("K");
  EXPECT_EQ(parsed->GetItem(0).GetInt(), 7);
  EXPECT_EQ(parsed->GetItem(1).GetInt(), 7);
  EXPECT_EQ(built->GetItem(0).GetInt(), 7);
  EXPECT_EQ(built->GetItem(1).GetItem(0).GetInt(), 7);
  // No "no file" report confirms that every added element could reach the file's evaluator.
  EXPECT_FALSE(reports.Contains("no file"));
}
