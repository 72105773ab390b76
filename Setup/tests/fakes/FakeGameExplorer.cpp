// Test stand-in for the Game Explorer helper library: registers nothing,
// hands out a fixed instance GUID (or the HRESULT in GK_FAKE_GE_RESULT) and
// notes each call in the file GK_FAKE_LOG.
#include <cstdlib>
#include <cstring>

#include "FakeEnvironment.h"

namespace {

// Adapts FakeNote for the C strings built below.
void Note(const char* line) { FakeNote(line); }

// The instance identifier handed out on success and compared by the later calls.
const unsigned char kInstance[16] = {0x78, 0x56, 0x34, 0x12, 0xbc, 0x9a, 0xf0, 0xde,
                                     0x01, 0x23, 0x45, 0x67, 0x89, 0xab, 0xcd, 0xef};

}  // namespace

// Notes the description, path and scope. If GK_FAKE_GE_RESULT is set, its value is returned (any
// base strtol reads with base 0) and the GUID is left untouched. Otherwise the fixed identifier is
// copied out and 0 returned.
extern "C" __declspec(dllexport) long __stdcall AddToGameExplorerA(char* description, char* installPath, int scope,
                                                                    void* guid) {
  char line[1024];
  // The note line is cut at 1024 bytes.
  std::snprintf(line, sizeof line, "AddToGameExplorerA %s|%s|%d\n", description, installPath, scope);
  Note(line);
  std::string result;
  if (FakeEnvironment("GK_FAKE_GE_RESULT", &result)) return std::strtol(result.c_str(), nullptr, 0);
  std::memcpy(guid, kInstance, sizeof kInstance);
  return 0;
}

extern "C" __declspec(dllexport) long __stdcall CreateTaskA(int scope, void* guid, int support, int index, char* name,
                                                             char* program, char* arguments) {
  char line[1024];
  // The second field is 1 when the identifier is ours and 0 otherwise; the call always returns 0.
  std::snprintf(line, sizeof line, "CreateTaskA %d|%d|%d|%d|%s|%s|%s\n", scope,
                std::memcmp(guid, kInstance, sizeof kInstance) == 0, support, index, name, program, arguments);
  Note(line);
  return 0;
}

extern "C" __declspec(dllexport) long __stdcall RemoveFromGameExplorer(void* guid) {
  // "ours" or "other" tells whether the caller passed back the identifier it was given.
  Note(std::memcmp(guid, kInstance, sizeof kInstance) == 0 ? "RemoveFromGameExplorer ours\n"
                                                            : "RemoveFromGameExplorer other\n");
  return 0;
}

extern "C" __declspec(dllexport) long __stdcall RemoveTasks(void* guid) {
  Note(std::memcmp(guid, kInstance, sizeof kInstance) == 0 ? "RemoveTasks ours\n" : "RemoveTasks other\n");
  return 0;
}
