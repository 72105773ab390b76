// Test stand-in for the DirectX setup library: answers what the test puts
// in its environment and notes each call in the file GK_FAKE_LOG.
//   GK_FAKE_DX_VERSION, GK_FAKE_DX_REVISION: the installed version (unset:
//   the version query fails); GK_FAKE_DX_SETUP: what the setup call answers.
#include <cstdio>
#include <cstdlib>

namespace {

void Note(const char* format, const char* text, unsigned long number) {
  const char* path = std::getenv("GK_FAKE_LOG");
  if (!path) return;
  if (FILE* f = std::fopen(path, "a")) {
    std::fprintf(f, format, text, number);
    std::fclose(f);
  }
}

unsigned long Number(const char* name) {
  const char* text = std::getenv(name);
  return text ? std::strtoul(text, nullptr, 0) : 0;
}

}  // namespace

extern "C" __declspec(dllexport) int __stdcall DirectXSetupGetVersion(unsigned long* version,
                                                                       unsigned long* revision) {
  Note("%sDirectXSetupGetVersion %lu\n", "", 0);
  if (!std::getenv("GK_FAKE_DX_VERSION")) return 0;
  *version = Number("GK_FAKE_DX_VERSION");
  *revision = Number("GK_FAKE_DX_REVISION");
  return 1;
}

extern "C" __declspec(dllexport) int __stdcall DirectXSetupA(void*, char* root, unsigned long flags) {
  Note("DirectXSetupA %s 0x%08lx\n", root ? root : "(null)", flags);
  return int(std::strtol(std::getenv("GK_FAKE_DX_SETUP") ? std::getenv("GK_FAKE_DX_SETUP") : "0", nullptr, 0));
}
