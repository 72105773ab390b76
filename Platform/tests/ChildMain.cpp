// The entry point of the platform tests: GoogleTest, or a child program
// the tests start (see ChildProgram.h).
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "ChildProgram.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"

namespace {

using namespace Platform;

// argv[1] is "--child" and argv[2] the mode. Each mode checks that its own words are present, and
// a wrong mode or too few words returns 100, which differs from every code the modes return.
int RunChild(int argc, char** argv) {
  std::string mode = argc > 2 ? argv[2] : "";
  if (mode == "exit" && argc > 3) return std::atoi(argv[3]);
  if (mode == "sleep" && argc > 3) {
    SleepMilliseconds(uint32_t(std::atoi(argv[3])));
    return 0;
  }
  if (mode == "touch" && argc > 3) return WriteFileAtomic(argv[3], "", 0) ? 0 : 1;
  if (mode == "args" && argc > 3) {
    std::string text;
    for (int i = 4; i < argc; ++i) text += std::string(argv[i]) + "\n";
    return WriteFileAtomic(argv[3], text.data(), text.size()) ? 0 : 1;
  }
  // Writes COUNT DWORD values named PREFIX0, PREFIX1, … with values 0, 1, … under the current
  // user's KEY. Returns 2 when the key cannot be created and 3 at the first failed write.
  if (mode == "regwrite" && argc > 5) {  // KEY PREFIX COUNT
    RegKey key;
    if (!key.Create(RegRoot::CurrentUser, argv[3])) return 2;
    for (int i = 0; i < std::atoi(argv[5]); ++i)
      if (!key.SetDword(argv[4] + std::to_string(i), uint32_t(i))) return 3;
    return 0;
  }
  if (mode == "regloop" && argc > 3) {  // KEY: writes until killed
    RegKey key;
    if (!key.Create(RegRoot::CurrentUser, argv[3])) return 2;
    // Has no normal exit: it loops until the process is killed or a write fails (3). Value vN
    // holds CrashValue(N), so the parent can check each value that survived.
    for (int i = 0;; ++i)
      if (!key.SetText("v" + std::to_string(i), CrashValue(i))) return 3;
  }
  return 100;
}

}  // namespace

// A first word of "--child" skips GoogleTest entirely, so the child runs no tests.
int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--child") == 0) return RunChild(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
