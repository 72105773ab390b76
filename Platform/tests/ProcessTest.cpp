/*
 * Checks how command lines are split and quoted, and how child processes are started, waited for,
 * stopped and found. Most tests run this test binary again as the child through ChildCommandLine
 * and read back what it reports. Each report comes back through an exit code, a file written in
 * the child's working folder, or the result of FindRunningExecutable. Process is used in a fixed
 * order: Start, then Wait or Terminate, then ExitCode, which fails until the child has ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ChildProgram.h"
#include "MachineFixture.h"
#include "Platform/File.h"
#include "Platform/Process.h"
#include "Platform/System.h"

using namespace Platform;

namespace {

using ProcessTest = MachineTest;

TEST(CommandLine, WordsSplitAndQuoteAsTheWindowsRuntimeDoes) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  };
  // Backslashes are literal unless they run up to a quote. For example, `"a\\" b` gives `a\` and
  // `b`, because two backslashes before the closing quote become one backslash. Inside quotes, a
  // doubled quote gives one literal quote. `""` gives an empty word, and an empty line gives no
  // words.
  const Case cases[] = {
      {"prog a b", {"prog", "a", "b"}},
      {"  \"C:\\Program Files\\x.exe\"   -f\t\"two words\"", {"C:\\Program Files\\x.exe", "-f", "two words"}},
      {"a\\\\b c\\\"d", {"a\\\\b", "c\"d"}},
      {"\"a\\\\\" b", {"a\\", "b"}},
      {"\"say \"\"hi\"\"\"", {"say \"hi\""}},
      {"x \"\"", {"x", ""}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandLine(c.line), c.words) << c.line;
  // A round trip: each word is quoted, the results are joined with blanks, and the line must split
  // back into the same words. This includes the empty word, the trailing backslashes, and a
  // backslash run that ends at a quote.
  std::vector<std::string> words = {"plain", "two words", "", "q\"uote", "trail\\", "C:\\dir with blank\\", "a\\\\\"b"};
  std::string line;
  for (const std::string& w : words) line += (line.empty() ? "" : " ") + QuoteArgument(w);
  EXPECT_EQ(SplitCommandLine(line), words) << line;
}

TEST_F(ProcessTest, ExitCodeComesBack) {
  // A code above 127 must come back unchanged, just like 0 and 7.
  for (int code : {0, 7, 200}) {
    Process p;
    ASSERT_TRUE(p.Start(std::string(), ChildCommandLine({"exit", std::to_string(code)}))) << LastError();
    ASSERT_TRUE(p.Wait());
    uint32_t got = 999;
    ASSERT_TRUE(p.ExitCode(&got));
    EXPECT_EQ(got, uint32_t(code));
  }
}

TEST_F(ProcessTest, WaitWithATimeLimitAndTerminate) {
  Process p;
  ASSERT_TRUE(p.Start(ExecutablePath(), ChildCommandLine({"sleep", "20000"})));
  // With a 50 ms limit, Wait returns false while the child sleeps. ExitCode refuses to give a code
  // for a process that is still running.
  EXPECT_FALSE(p.Wait(50));
  uint32_t code;
  EXPECT_FALSE(p.ExitCode(&code));
  // The number passed to Terminate becomes the child's exit code, which is checked once Wait
  // succeeds.
  ASSERT_TRUE(p.Terminate(3));
  ASSERT_TRUE(p.Wait(10000));
  ASSERT_TRUE(p.ExitCode(&code));
  EXPECT_EQ(code, 3u);
}

TEST_F(ProcessTest, ArgumentsAndWorkingFolderReachTheProgram) {
  std::string folder = Path("work dir");
  ASSERT_TRUE(CreateFolders(folder.c_str()));
  std::vector<std::string> args = {"two words", "q\"uote", "back\\slash\\", ""};
  std::vector<std::string> words = {"args", "out.txt"};
  words.insert(words.end(), args.begin(), args.end());
  Process p;
  ASSERT_TRUE(p.Start(std::string(), ChildCommandLine(words), folder));
  ASSERT_TRUE(p.Wait());
  uint32_t code = 1;
  ASSERT_TRUE(p.ExitCode(&code));
  EXPECT_EQ(code, 0u);
  // The child writes each argument and a newline into out.txt. Its relative name resolves in the
  // working folder "work dir", which has a blank in it. The empty argument gives the final empty
  // line.
  EXPECT_EQ(Read(folder + Separator() + "out.txt"), "two words\nq\"uote\nback\\slash\\\n\n");
}

TEST_F(ProcessTest, AMissingProgramDoesNotStart) {
  Process p;
  EXPECT_FALSE(p.Start(Path("no-such-program.exe"), "no-such-program.exe x"));
  // A start that fails sets ErrFileNotFound and leaves the Process not started.
  EXPECT_EQ(LastError(), ErrFileNotFound);
  EXPECT_FALSE(p.Started());
}

TEST_F(ProcessTest, ARunningProgramIsFoundAndAStoppedOneIsNot) {
  // A copy of this binary under a game's name, so this process does not count.
  std::string game = Path("Game.exe");
  FileHandle from = Files().OpenRead(ExecutablePath().c_str());
  FileHandle to = Files().OpenWrite(game.c_str(), false);
  ASSERT_TRUE(IsValid(from) && IsValid(to));
  FileInfo info;
  ASSERT_TRUE(Files().Stat(from, &info));
  // The copy must move every byte reported by Stat, so that the copied file runs as this binary.
  ASSERT_EQ(Files().CopyRange(from, 0, to, info.size), int64_t(info.size));
  Files().Close(from);
  Files().Close(to);
  ASSERT_TRUE(MakeExecutable(game.c_str()));
  // Neither listed path is running yet, so the result is -1. Later the started file matches entry
  // 1, "GAME.EXE", even though its case differs from "Game.exe".
  std::vector<std::string> list = {Path("Other.exe"), Path("GAME.EXE")};
  EXPECT_EQ(FindRunningExecutable(list), -1);

  Process p;
  std::string line = QuoteArgument(game) + " --child sleep 20000";
  ASSERT_TRUE(p.Start(game, line)) << LastError();
  int found = -1;
  // The loop polls up to 200 times with 20 ms pauses, about four seconds, because a started
  // process may not be listed at once.
  for (int i = 0; i < 200 && found < 0; ++i) {  // until it has started
    found = FindRunningExecutable(list);
    if (found < 0) SleepMilliseconds(20);
  }
  EXPECT_EQ(found, 1);
  ASSERT_TRUE(p.Terminate(0));
  ASSERT_TRUE(p.Wait(10000));
  int after = 1;
  // After Wait, the loop polls up to 100 times at 20 ms until the ended process is no longer
  // found.
  for (int i = 0; i < 100 && after >= 0; ++i) {  // until the system has let it go
    after = FindRunningExecutable(list);
    if (after >= 0) SleepMilliseconds(20);
  }
  EXPECT_EQ(after, -1);
}

}  // namespace
