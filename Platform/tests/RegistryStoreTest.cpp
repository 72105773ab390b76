// The Linux registry store: its file, damage, I/O faults, several writers
// and crashes. On Windows the registry is the system's and these do not apply.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ChildProgram.h"
#include "MachineFixture.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Platform/RegText.h"
#include "Platform/Registry.h"
#include "Platform/Sync.h"

using namespace Platform;

namespace {

// Every test here is skipped where Store() is false. _file is the path of the current user's store
// file.
class RegistryStoreTest : public MachineTest {
 protected:
  void SetUp() override {
    MachineTest::SetUp();
    if (!Store()) GTEST_SKIP() << "the registry is the system's";
    _file = RegistryStoreFile(RegRoot::CurrentUser);
  }
  std::string _file;
};

// A file table whose N-th call (counting every function) fails.
int g_countdown = 0;
// g_fault is the error that SetLastError receives when a call is made to fail.
uint32_t g_fault = ErrWriteFault;

// FailValue gives the failure result for a return type: false for bool, and otherwise -1 converted
// to that type.
template <class R>
R FailValue() {
  if constexpr (std::is_same_v<R, bool>) return false;
  else return R(-1);
}

template <auto Member>
struct Faulty;
// Member names a function-pointer field of FileFunctions. Call has the same signature as that
// field, so it can stand in the faulty table.
template <class R, class... A, R (*FileFunctions::*Member)(A...)>
struct Faulty<Member> {
  static R Call(A... args) {
    // Because of the pre-decrement, a countdown of n fails the n-th call. The countdown then stays
    // at 0, so every later call goes through.
    if (g_countdown > 0 && --g_countdown == 0) {
      SetLastError(g_fault);
      return FailValue<R>();
    }
    // Calls that are not made to fail run the system table's function for the same field, with the
    // same arguments.
    return (SystemFileFunctions().*Member)(args...);
  }
};

// The entries follow the order of FileFunctions' fields, because aggregate initialization fills
// the fields by position.
const FileFunctions kFaulty = {
    Faulty<&FileFunctions::OpenRead>::Call,  Faulty<&FileFunctions::OpenWrite>::Call,
    Faulty<&FileFunctions::Close>::Call,     Faulty<&FileFunctions::ReadAt>::Call,
    Faulty<&FileFunctions::Read>::Call,      Faulty<&FileFunctions::Write>::Call,
    Faulty<&FileFunctions::Seek>::Call,      Faulty<&FileFunctions::Stat>::Call,
    Faulty<&FileFunctions::StatPath>::Call,  Faulty<&FileFunctions::Delete>::Call,
    Faulty<&FileFunctions::Rename>::Call,    Faulty<&FileFunctions::SetReadOnly>::Call,
    Faulty<&FileFunctions::CreateFolder>::Call, Faulty<&FileFunctions::RemoveFolder>::Call,
    Faulty<&FileFunctions::Sync>::Call,      Faulty<&FileFunctions::CopyRange>::Call,
};

TEST_F(RegistryStoreTest, TheStoreIsARegistryFileAPersonCanRead) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, "Software\\Vendor\\Game"));
  ASSERT_TRUE(key.SetText("Path", "C:\\Games\\\"Demo\""));
  ASSERT_TRUE(key.SetDword("Version", 42));
  ASSERT_TRUE(key.SetText("", "default"));
  ASSERT_TRUE(key.SetValue("Data", RegValue::Binary("\x01\xab")));
  std::string text = Read(_file);
  // The store must begin with the 37-byte header line, including its line end.
  EXPECT_EQ(text.compare(0, 37, "Windows Registry Editor Version 5.00\n"), 0) << text;
  // In the expected lines, backslashes and quotes are escaped inside quoted text. The DWORD 42 is
  // written as eight hex digits, 0000002a. The default value's empty name is written as @, and
  // binary data is written as comma-separated hex bytes.
  for (const char* line : {"\n[HKEY_CURRENT_USER\\Software\\Vendor\\Game]\n", "\n\"Path\"=\"C:\\\\Games\\\\\\\"Demo\\\"\"\n",
                           "\n\"Version\"=dword:0000002a\n", "\n@=\"default\"\n", "\n\"Data\"=hex:01,ab\n"})
    EXPECT_NE(text.find(line), std::string::npos) << line << " in\n" << text;
  // Writing under CurrentUser must not create the LocalMachine store file.
  EXPECT_EQ(Read(RegistryStoreFile(RegRoot::LocalMachine)), "<missing>");  // untouched hives stay absent
}

TEST_F(RegistryStoreTest, ADamagedStoreIsReportedAndNeverReplaced) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, "Software\\Vendor"));
  // Twenty 40-character values make the file long enough that cutting it in half lands inside a
  // line.
  for (int i = 0; i < 20; ++i) ASSERT_TRUE(key.SetText("value" + std::to_string(i), std::string(40, 'x')));
  std::string whole = Read(_file);
  struct Case {
    const char* what;
    std::string bytes;
  };
  // A file cut exactly at a line end is still damaged: the RegText test below refuses a text
  // without its closing "; end of hive" line as cut.
  const Case cases[] = {
      {"cut in a line", whole.substr(0, whole.size() / 2)},
      {"cut at a line end", whole.substr(0, whole.rfind("\n\"value19\"") + 1)},
      {"empty", ""},
      {"garbage line", whole.substr(0, 60) + "this is not a value\n" + whole.substr(60)},
      {"not a registry file", "hello\n"},
  };
  // For each kind of damage, reads, creates, writes and tree deletes all fail with
  // ErrRegistryCorrupt. RegistryProblem names the store file, and the file's bytes stay exactly as
  // they were written.
  for (const Case& c : cases) {
    ASSERT_TRUE(Write(_file, c.bytes));
    RegKey k;
    EXPECT_FALSE(k.Open(RegRoot::CurrentUser, "Software\\Vendor")) << c.what;
    EXPECT_EQ(LastError(), ErrRegistryCorrupt) << c.what;
    EXPECT_NE(RegistryProblem().find("HKEY_CURRENT_USER.reg"), std::string::npos) << RegistryProblem();
    EXPECT_FALSE(k.Create(RegRoot::CurrentUser, "Software\\Other")) << c.what;
    // The key was opened before the damage, yet its write is still refused: the damaged file is
    // not overwritten from what was loaded earlier.
    EXPECT_FALSE(key.SetText("value0", "new")) << c.what;
    EXPECT_EQ(LastError(), ErrRegistryCorrupt);
    EXPECT_FALSE(DeleteRegTree(RegRoot::CurrentUser, "Software"));
    EXPECT_EQ(Read(_file), c.bytes) << c.what;
  }
  // Putting back the whole bytes makes the store readable again, so the damage is not remembered
  // after the file is repaired.
  ASSERT_TRUE(Write(_file, whole));
  std::string text;
  EXPECT_TRUE(key.GetText("value19", &text));
}

// Every failure of every file function, one at a time, leaves the store
// whole: the change is there when it was reported done, else the old state.
TEST_F(RegistryStoreTest, InjectedFileFaultsLeaveTheStoreWhole) {
  RegKey key;
  ASSERT_TRUE(key.Create(RegRoot::CurrentUser, "Software\\Vendor"));
  ASSERT_TRUE(key.SetText("keep", "kept"));
  for (uint32_t fault : {uint32_t(ErrWriteFault), uint32_t(ErrDiskFull), uint32_t(ErrAccessDenied)}) {
    g_fault = fault;
    bool finished = false;
    // n picks which file call fails. The loop ends once a SetText finishes with the countdown
    // unspent, because that save needed fewer than n calls.
    for (int n = 1; n < 200 && !finished; ++n) {
      // v is reset to "old" without faults before every run, so that a failed run can be told
      // apart from a successful one.
      ASSERT_TRUE(key.SetText("v", "old"));
      g_countdown = n;
      // The faulty table is in place only around the one SetText. Passing nullptr puts the
      // system's functions back before the checks read the store.
      SetFileFunctions(&kFaulty);
      bool ok = key.SetText("v", "new " + std::string(5000, 'n'));
      SetFileFunctions(nullptr);
      finished = g_countdown > 0;  // the fault was never reached
      g_countdown = 0;
      if (!ok) {
        // A reported failure must carry the injected error, not some later error that replaced it.
        EXPECT_EQ(LastError(), fault) << "call " << n;
      }
      std::string v, kept;
      ASSERT_TRUE(key.GetText("v", &v)) << "call " << n << " error " << LastError();
      ASSERT_TRUE(key.GetText("keep", &kept));
      EXPECT_EQ(kept, "kept");
      // The result is all or nothing. v is the new 5000-character value exactly when SetText
      // reported success, and otherwise it is still "old". The other value "keep" stays as it was
      // in both cases.
      EXPECT_EQ(v, ok ? "new " + std::string(5000, 'n') : "old") << "call " << n;
    }
    EXPECT_TRUE(finished);
  }
  std::vector<std::string> names;
  ASSERT_TRUE(ListFolder((_dir + "/registry").c_str(), &names));
  // No failed save may leave a ".tmp" file in the registry folder.
  for (const std::string& n : names) EXPECT_EQ(n.find(".tmp"), std::string::npos) << n;
}

// arg points to the prefix string. The function writes values named prefix0 to prefix24 with the
// values 0 to 24. If Create fails, it writes nothing, and the later reads catch the missing
// values.
void WriteFromThread(void* arg) {
  RegKey key;
  if (!key.Create(RegRoot::CurrentUser, "Software\\Shared")) return;
  for (int i = 0; i < 25; ++i) key.SetDword(*static_cast<std::string*>(arg) + std::to_string(i), uint32_t(i));
}

// Processes and threads writing at once lose nothing.
TEST_F(RegistryStoreTest, ConcurrentWritersLoseNothing) {
  Process a, b;
  // Two child processes and two threads each write 25 values under the same key at the same time.
  // All 100 values must be present afterwards.
  ASSERT_TRUE(a.Start(std::string(), ChildCommandLine({"regwrite", "Software\\Shared", "a", "25"})));
  ASSERT_TRUE(b.Start(std::string(), ChildCommandLine({"regwrite", "Software\\Shared", "b", "25"})));
  std::string prefixC = "c", prefixD = "d";
  Thread c, d;
  // prefixC and prefixD must outlive the threads, and they do, because both threads are joined
  // before the test goes on.
  ASSERT_TRUE(c.Start(WriteFromThread, &prefixC));
  ASSERT_TRUE(d.Start(WriteFromThread, &prefixD));
  c.Join();
  d.Join();
  for (Process* p : {&a, &b}) {
    uint32_t code = 1;
    ASSERT_TRUE(p->Wait());
    ASSERT_TRUE(p->ExitCode(&code));
    EXPECT_EQ(code, 0u);
  }
  RegKey key;
  ASSERT_TRUE(key.Open(RegRoot::CurrentUser, "Software\\Shared"));
  for (const char* prefix : {"a", "b", "c", "d"}) {
    for (int i = 0; i < 25; ++i) {
      uint32_t n = 999;
      EXPECT_TRUE(key.GetDword(prefix + std::to_string(i), &n)) << prefix << i;
      EXPECT_EQ(n, uint32_t(i));
    }
  }
}

// Kills a writer at random points; the store always loads, and each change
// is either complete or absent. GK_CRASH_RUNS sets the number of runs.
TEST_F(RegistryStoreTest, KilledWritersLeaveTheOldOrTheNewStore) {
  const char* env = GetEnv("GK_CRASH_RUNS");
  // The number of runs comes from GK_CRASH_RUNS and defaults to 10. atoi turns text that is not a
  // number into 0 runs, which then fails the final check for at least one change.
  int runs = env ? std::atoi(env) : 10;
  uint32_t seed = 12345;
  int changesSeen = 0;
  for (int run = 0; run < runs; ++run) {
    std::string path = "Software\\Crash\\run" + std::to_string(run);
    Process writer;
    ASSERT_TRUE(writer.Start(std::string(), ChildCommandLine({"regloop", path})));
    // Once it writes (its key exists), kill it at a random point.
    RegKey started;
    // The loop waits, up to 10000 tries of 1 ms, until the writer's key exists or the writer has
    // already exited.
    for (int i = 0; i < 10000 && !started.Open(RegRoot::CurrentUser, path) && !writer.Wait(0); ++i) SleepMilliseconds(1);
    // A linear congruential step. From the seed 12345 it gives 87628868, whose bits above 16 give
    // 1337, and 1337 % 25 is 12. So the first writer is killed after about 12 ms. Every wait falls
    // between 0 and 24 ms.
    seed = seed * 1664525u + 1013904223u;
    writer.Wait((seed >> 16) % 25);
    writer.Terminate(9);
    ASSERT_TRUE(writer.Wait());
    // The next change, even one that saves nothing, takes away what the
    // killed writer left half made.
    RegKey any;
    // Creating an existing key is enough of a change to clear away what the killed writer left in
    // the store's folder. The test then checks that no ".tmp" names remain.
    ASSERT_TRUE(any.Create(RegRoot::CurrentUser, "Software"));
    any.Close();
    const std::string folder = _file.substr(0, _file.find_last_of('/'));
    std::vector<std::string> files;
    ASSERT_TRUE(ListFolder(folder.c_str(), &files));
    for (const std::string& f : files) EXPECT_EQ(f.find(".tmp"), std::string::npos) << "run " << run << ": " << f;
    RegKey key;
    // A missing key must fail with ErrFileNotFound, which happens when the writer died before its
    // first save. Any other error, such as a corrupt store, fails the test.
    if (!key.Open(RegRoot::CurrentUser, path)) {
      ASSERT_EQ(LastError(), ErrFileNotFound) << "run " << run << ": " << RegistryProblem();
      continue;
    }
    std::vector<std::string> names;
    ASSERT_TRUE(key.ValueNames(&names));
    // The values present must be exactly v0 to v(n-1), each holding CrashValue(i). This makes them
    // a complete prefix of the writer's changes, with no partial value and no gap.
    for (size_t i = 0; i < names.size(); ++i) {
      ASSERT_EQ(names[i], "v" + std::to_string(i)) << "run " << run;
      std::string text;
      ASSERT_TRUE(key.GetText(names[i], &text));
      ASSERT_EQ(text, CrashValue(int(i))) << "run " << run;
    }
    changesSeen += int(names.size());
    key.Close();
    ASSERT_TRUE(DeleteRegTree(RegRoot::CurrentUser, path));
  }
  // The total number of changes seen is recorded in the test report, and at least one writer must
  // have finished a change.
  RecordProperty("changes", changesSeen);
  EXPECT_GT(changesSeen, 0) << "no writer got as far as one change";
}

using namespace std::string_literals;

// Names and data no one here chose: whatever is set reads back as it was
// set, in a fresh load of the store, and the store stays a text of whole
// lines (no control character but the line ends).
TEST_F(RegistryStoreTest, HostileNamesAndDataSurviveASaveAndALoad) {
  struct Case {
    std::string key;  // below Software
    std::string name;
    RegValue value;
  };
  // The cases cover line ends, control bytes, embedded and trailing NULs, percent signs, the text
  // "] ;escaped", quotes and backslashes, multi-byte text, and data whose length or content does
  // not fit its declared type.
  const Case cases[] = {
      {"a\nb", "a\nb", RegValue::Text("1")},
      {"cr\rlf\r\n", "\r\n", RegValue::Text("line1\r\nline2\n")},
      {"tab\there", "tab\tname", RegValue::Text("tab\tdata")},
      {"ctl\x01\x1f\x7f", "\x01\x1f\x7f", RegValue::Text("\x01\x7f")},
      {"nul\0in"s, "nul\0name"s, RegValue::Text("a\0b"s)},
      {"zeros", "\0"s, RegValue::Text("\0\0"s)},
      {"trailing zero", "t", RegValue::Text("text\0"s, RegExpandSz)},
      {"100%", "%0A", RegValue::Text("%0A")},
      {"%0A", "esc", RegValue::Text("%0A\n")},
      {"x] ;escaped", "x] ;escaped", RegValue::Text("] ;escaped")},
      {"new\nx] ;escaped", "@", RegValue::Text("@")},
      {"[br] ", " blanks ", RegValue::Text("  ")},
      {"quote\"", "quote\"back\\slash\\", RegValue::Text("\\\"")},
      {"escapes", "\\n\\x41\\0", RegValue::Text("\\n\\x41")},
      {"utf8 \xc3\xbc", "\xc3\xbc\xe2\x82\xac", RegValue::Text("\xe2\x82\xac")},
      {"multi", "m", RegValue::MultiText({"a\nb", "", "c\0d"s, ""})},
      {"multi odd", "m", RegValue::Binary("no terminator", RegMultiSz)},
      {"multi empty", "m", RegValue::MultiText({})},
      {"binary", "", RegValue::Binary(std::string("\0\n\r\xff\\\"", 6))},
      {"short dword", "d", RegValue::Binary("\x01\x02", RegDword)},
      {"odd type", "o", RegValue::Binary("\n", RegType(0x12345678))},
      {"none", "n", RegValue::Binary("", RegNone)},
  };
  for (const Case& c : cases) {
    const std::string path = "Software\\" + c.key;
    RegKey key;
    ASSERT_TRUE(key.Create(RegRoot::CurrentUser, path)) << c.key << ": " << RegistryProblem();
    ASSERT_TRUE(key.SetValue(c.name, c.value)) << c.key << ": " << RegistryProblem();
    // The "after" value checks that an odd name or value does not swallow the value saved after
    // it.
    ASSERT_TRUE(key.SetText("after", "kept")) << c.key;
  }
  for (const Case& c : cases) {
    RegKey key;
    ASSERT_TRUE(key.Open(RegRoot::CurrentUser, "Software\\" + c.key)) << c.key << ": " << RegistryProblem();
    RegValue back;
    ASSERT_TRUE(key.GetValue(c.name, &back)) << c.key;
    EXPECT_EQ(back.type, c.value.type) << c.key;
    EXPECT_EQ(back.data, c.value.data) << c.key;
    std::vector<std::string> names;
    ASSERT_TRUE(key.ValueNames(&names));
    // Value names must come back in the order they were set: the case's name first, then "after".
    EXPECT_EQ(names, (std::vector<std::string>{c.name, "after"})) << c.key;
  }
  RegKey software;
  ASSERT_TRUE(software.Open(RegRoot::CurrentUser, "Software"));
  std::vector<std::string> subkeys;
  ASSERT_TRUE(software.Subkeys(&subkeys));
  for (const Case& c : cases)
    EXPECT_NE(std::find(subkeys.begin(), subkeys.end(), c.key), subkeys.end()) << c.key;
  const std::string text = Read(_file);
  // Every byte of the store must be a line end or a character from 0x20 upward, and none may be
  // 0x7f.
  for (char ch : text) ASSERT_FALSE(((unsigned char)ch < 0x20 && ch != '\n') || ch == 0x7f) << int(ch) << " in\n" << text;
  // The key name "a\nb" is written in a section line as "a%0ab" and marked " ;escaped". "100%"
  // holds no control character, so it is written as it is and without the marker. Inside a quoted
  // value name, the line end is written as \n.
  EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\a%0ab] ;escaped\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n\"a\\nb\"=\"1\"\n"), std::string::npos) << text;
  EXPECT_NE(text.find("\n[HKEY_CURRENT_USER\\Software\\100%]\n"), std::string::npos) << text;
}

// What the system's registry cannot hold either is refused with a reason,
// and the store stays as it was: a key 20,000 levels deep once overflowed
// the stack of every later reader.
TEST_F(RegistryStoreTest, KeysAndNamesBeyondTheRegistrysLimitsAreRefused) {
  // Kept is used to check that a refused change leaves the other data readable.
  RegKey kept;
  ASSERT_TRUE(kept.Create(RegRoot::CurrentUser, "Software\\Kept"));
  ASSERT_TRUE(kept.SetText("v", "kept"));
  // deep(levels) builds a path with levels parts: "Software" plus levels-1 parts named "k". So
  // deep(512) has 512 levels.
  auto deep = [](size_t levels) {
    std::string path = "Software";
    for (size_t i = 1; i < levels; ++i) path += "\\k";
    return path;
  };
  std::string umlauts;
  // These are 255 copies of a two-byte sequence, 510 bytes in all. The path is accepted, so the
  // 255 limit counts characters, not bytes. Adding one "n" makes it too long.
  for (int i = 0; i < 255; ++i) umlauts += "\xc3\xbc";
  struct Case {
    std::string path, name;
    bool ok;
    const char* why;
  };
  // Each limit is tried at its boundary and one past it: 512 levels, 255 characters in a key name,
  // and 16383 characters in a value name. The 20000-level path must be refused in the same way.
  const Case cases[] = {
      {deep(512), "v", true, ""},
      {deep(513), "v", false, "512 levels"},
      {deep(20000), "v", false, "512 levels"},
      {"Software\\" + std::string(255, 'n'), "v", true, ""},
      {"Software\\" + umlauts, "v", true, ""},
      {"Software\\" + std::string(256, 'n'), "v", false, "255 characters"},
      {"Software\\" + umlauts + "n", "v", false, "255 characters"},
      {"Software\\Names", std::string(16383, 'v'), true, ""},
      {"Software\\Names", std::string(16384, 'v'), false, "16383 characters"},
  };
  for (const Case& c : cases) {
    const std::string before = Read(_file);
    RegKey key;
    // SetText runs only if Create succeeded, so either step may be the one that refuses.
    bool ok = key.Create(RegRoot::CurrentUser, c.path) && key.SetText(c.name, "x");
    EXPECT_EQ(ok, c.ok) << c.path.size() << " " << c.name.size();
    if (c.ok) {
      RegKey again;
      std::string text;
      EXPECT_TRUE(again.Open(RegRoot::CurrentUser, c.path) && again.GetText(c.name, &text)) << c.path.size();
      continue;
    }
    // A refusal sets ErrInvalidParameter, names the limit in RegistryProblem, and leaves the file
    // byte for byte as it was before.
    EXPECT_EQ(LastError(), ErrInvalidParameter);
    EXPECT_NE(RegistryProblem().find(c.why), std::string::npos) << RegistryProblem();
    EXPECT_EQ(Read(_file), before);
    std::string text;
    EXPECT_TRUE(kept.GetText("v", &text));
  }
}

// Stores written before names were escaped read as they always did: raw
// control characters other than line ends stayed within their lines, and
// texts in hex lines ended in one zero.
TEST_F(RegistryStoreTest, StoresWrittenBeforeEscapingStillRead) {
  RegKey made;
  // Creating Software makes the store's folder, so that Write can then put the old-style file in
  // it.
  ASSERT_TRUE(made.Create(RegRoot::CurrentUser, "Software"));  // makes the store's folder
  // This is an old-style store. It has a raw tab in a key name and a value name, a ";time=" line,
  // hex(1), hex(2) and hex(7) values, and a percent sequence in a plain value and in a section
  // without ";escaped". Each hex text is read with its one ending zero dropped, and the percent
  // sequences stay literal.
  ASSERT_TRUE(Write(_file,
                    "Windows Registry Editor Version 5.00\n\n"
                    "[HKEY_CURRENT_USER\\Software\\Old\ttab]\n;time=5\n"
                    "\"v\tx\"=\"plain\"\n"
                    "\"t\"=hex(1):61,0a,62,00\n"
                    "\"e\"=hex(2):25,54,25,00\n"
                    "\"m\"=hex(7):61,00,62,00,00\n"
                    "\"p\"=\"100%0a\"\n"
                    "\n[HKEY_CURRENT_USER\\Software\\Old\ttab\\50%0a]\n"
                    "\n; end of hive\n"));
  RegKey key;
  ASSERT_TRUE(key.Open(RegRoot::CurrentUser, "Software\\Old\ttab")) << RegistryProblem();
  RegValue v;
  ASSERT_TRUE(key.GetValue("v\tx", &v));
  EXPECT_EQ(v, RegValue::Text("plain"));
  ASSERT_TRUE(key.GetValue("t", &v));
  EXPECT_EQ(v, RegValue::Text("a\nb"));
  ASSERT_TRUE(key.GetValue("e", &v));
  EXPECT_EQ(v, RegValue::Text("%T%", RegExpandSz));
  ASSERT_TRUE(key.GetValue("m", &v));
  EXPECT_EQ(v, RegValue::MultiText({"a", "b"}));
  ASSERT_TRUE(key.GetValue("p", &v));
  EXPECT_EQ(v, RegValue::Text("100%0a"));
  std::vector<std::string> subkeys;
  ASSERT_TRUE(key.Subkeys(&subkeys));
  EXPECT_EQ(subkeys, std::vector<std::string>{"50%0a"});
}

// FormatRegHiveChecked must refuse three kinds of child names: a name holding a backslash, an
// empty name, and two sibling names that differ only in case. Its problem text must say "cannot
// hold".
TEST(RegText, AHiveTheFormatCannotHoldIsRefused) {
  struct Case {
    const char* what;
    std::vector<std::string> children;
    std::string valueName;
  };
  const Case cases[] = {
      {"a name holding the separator", {"a\\b"}, "v"},
      {"an empty name", {""}, "v"},
      {"names that differ in case", {"x", "X"}, "v"},
  };
  for (const Case& c : cases) {
    RegNode hive;
    hive.name = "HKEY_LOCAL_MACHINE";
    for (const std::string& n : c.children) {
      RegNode child;
      child.name = n;
      child.values.emplace_back(c.valueName, RegValue::Text("x"));
      hive.children.push_back(child);
    }
    std::string text, problem;
    EXPECT_FALSE(FormatRegHiveChecked(hive, "HKEY_LOCAL_MACHINE", &text, &problem)) << c.what << "\n" << text;
    EXPECT_NE(problem.find("cannot hold"), std::string::npos) << c.what << ": " << problem;
  }
  RegNode hive;
  hive.name = "HKEY_LOCAL_MACHINE";
  // A line end in a key name, a line end as a value name and NUL-only data can all be escaped, so
  // the checked formatter accepts them.
  hive.FindOrCreate("Software\\a\nb", 3)->SetValue("\n", RegValue::Text("\0"s), 3);
  std::string text, problem;
  EXPECT_TRUE(FormatRegHiveChecked(hive, "HKEY_LOCAL_MACHINE", &text, &problem)) << problem << "\n" << text;
}

TEST(RegText, AHiveSurvivesFormattingAndParsing) {
  RegNode hive;
  hive.name = "HKEY_LOCAL_MACHINE";
  // The last argument of FindOrCreate is stored as the node's time, which must survive parsing, as
  // the check on 0x1234 shows.
  RegNode* game = hive.FindOrCreate("Software\\Vendor\\Game [x]", 0x1234);
  game->SetValue("", RegValue::Text("d"), 1);
  game->SetValue("multi", RegValue::MultiText({"a", "", "c"}), 1);
  game->SetValue("long", RegValue::Binary(std::string(100, '\x11')), 1);
  game->SetValue("type9", RegValue::Binary("ab", RegType(9)), 1);
  hive.FindOrCreate("Software\\Empty", 7);
  std::string text = FormatRegHive(hive, "HKEY_LOCAL_MACHINE");
  RegNode back;
  std::string problem;
  ASSERT_TRUE(ParseRegHive(text, "HKEY_LOCAL_MACHINE", &back, &problem)) << problem << "\n" << text;
  // Formatting the parsed hive again must give the same text. Find matches key names regardless of
  // case.
  EXPECT_EQ(FormatRegHive(back, "HKEY_LOCAL_MACHINE"), text);
  ASSERT_NE(back.Find("software\\VENDOR\\game [x]"), nullptr);
  EXPECT_EQ(back.Find("Software\\Vendor\\Game [x]")->time, 0x1234u);
  ASSERT_NE(back.Find("Software\\Empty"), nullptr);
}

TEST(RegText, ReadsTheEditorsVariantsAndRejectsDamage) {
  // The header is preceded by extra bytes and uses CRLF line ends, both of which the parser must
  // accept.
  const std::string head = "\xEF\xBB\xBFWindows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\A]\r\n";
  const std::string end = "\r\n; end of hive\r\n";
  struct Case {
    std::string body;
    bool ok;
  };
  // Accepted cases include a hex line continued with a backslash, a comment line, escaped
  // characters in a value name, and an escaped section name. Refused cases include bad hex or
  // DWORD digits, a DWORD longer than eight digits, a one-digit hex byte, a trailing comma, a "-"
  // deletion, bad quoting, another hive's section, an empty path part, an unterminated string, an
  // unknown escape, and malformed or doubled percent escapes.
  const Case cases[] = {
      {"\"x\"=hex:01,02,\\\r\n  03,04\r\n; a comment\r\n", true},
      {"\"x\"=hex(7):61,00,00,00,00,00\r\n", true},
      {"\"x\"=dword:0000000g\r\n", false},
      {"\"x\"=dword:123456789\r\n", false},
      {"\"x\"=hex:1,02\r\n", false},
      {"\"x\"=hex:01,\r\n", false},
      {"\"x\"=-\r\n", false},
      {"\"x=\"y\"\r\n", false},
      {"[HKEY_LOCAL_MACHINE\\B]\r\n", false},
      {"[HKEY_CURRENT_USER\\B\\\\C]\r\n", false},
      {"\"x\"=\"unterminated\r\n", false},
      {"\"x\"=\"a\\qb\"\r\n", false},
      {"\"x\\x0a\\t\"=\"y\"\r\n", true},
      {"\"x\\x0\"=\"y\"\r\n", false},
      {"\"x\\xg0\"=\"y\"\r\n", false},
      {"[HKEY_CURRENT_USER\\B%0a%25] ;escaped\r\n", true},
      {"[HKEY_CURRENT_USER\\B%5c] ;escaped\r\n", false},
      {"[HKEY_CURRENT_USER\\B%0] ;escaped\r\n", false},
      {"[HKEY_CURRENT_USER\\B%zz] ;escaped\r\n", false},
      {"[HKEY_CURRENT_USER\\B%0a%0a] ;escaped ;escaped\r\n", false},
  };
  for (const Case& c : cases) {
    RegNode hive;
    std::string problem;
    EXPECT_EQ(ParseRegHive(head + c.body + end, "HKEY_CURRENT_USER", &hive, &problem), c.ok) << c.body << problem;
  }
  RegNode hive;
  std::string problem;
  // The continued hex line is joined into four bytes. Find("a") and Value("X") both match
  // regardless of case.
  ASSERT_TRUE(ParseRegHive(head + cases[0].body + end, "HKEY_CURRENT_USER", &hive, &problem));
  EXPECT_EQ(hive.Find("a")->Value("X")->second.data, "\x01\x02\x03\x04");
  // The same text without its closing "; end of hive" line is refused as cut.
  EXPECT_FALSE(ParseRegHive(head + cases[0].body, "HKEY_CURRENT_USER", &hive, &problem));
  EXPECT_NE(problem.find("cut"), std::string::npos) << problem;
}

}  // namespace
