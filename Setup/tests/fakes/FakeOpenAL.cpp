// Test stand-in for the OpenAL installer: notes its arguments in the file
// GK_FAKE_LOG and exits with GK_FAKE_OPENAL_EXIT (0 when unset).
#include <cstdlib>

#include "FakeEnvironment.h"

int main(int argc, char** argv) {
  std::string line = "OpenAL";
  for (int i = 1; i < argc; ++i) line += std::string(" ") + argv[i];
  FakeNote(line + "\n");
  std::string code;
  return FakeEnvironment("GK_FAKE_OPENAL_EXIT", &code) ? std::atoi(code.c_str()) : 0;
}
