// Test stand-in for the DirectX setup library: answers what the test puts
// in its environment and notes each setup call in the file GK_FAKE_LOG.
//   GK_FAKE_DX_VERSION, GK_FAKE_DX_REVISION: the installed version (unset:
//   the version query fails); GK_FAKE_DX_SETUP: what the setup call answers.
#include <cstdlib>

#include "FakeEnvironment.h"

namespace {

long Number(const char* name) {
  std::string text;
  return FakeEnvironment(name, &text) ? long(std::strtoll(text.c_str(), nullptr, 0)) : 0;
}

}  // namespace

extern "C" __declspec(dllexport) int __stdcall DirectXSetupGetVersion(unsigned long* version,
                                                                       unsigned long* revision) {
  std::string text;
  if (!FakeEnvironment("GK_FAKE_DX_VERSION", &text)) return 0;
  *version = (unsigned long)Number("GK_FAKE_DX_VERSION");
  *revision = (unsigned long)Number("GK_FAKE_DX_REVISION");
  return 1;
}

extern "C" __declspec(dllexport) int __stdcall DirectXSetupA(void*, char* root, unsigned long flags) {
  char text[32];
  std::snprintf(text, sizeof text, " 0x%08lx\n", flags);
  FakeNote(std::string("DirectXSetupA ") + (root ? root : "(null)") + text);
  return int(Number("GK_FAKE_DX_SETUP"));
}
