/*
 * Looks up functions of the system's comctl32 by name and uses that lookup to register the
 * standard control classes; when the library or the function is missing, nothing is registered.
 */
#include "Ui/Win32/CommonControls.h"

#include <windows.h>

#include <commctrl.h>

namespace Ui {

void (*CommonControlsFunction(const char* name))() {
  // A function-local static, so the library is loaded on the first call only, and a failed load
  // stays null for every later call.
  static HMODULE comctl = LoadLibraryExW(L"comctl32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
  if (!comctl) return nullptr;
  return reinterpret_cast<void (*)()>(GetProcAddress(comctl, name));
}

void InitCommonControlsFromSystem() {
  using InitEx = BOOL(WINAPI*)(const INITCOMMONCONTROLSEX*);
  auto init = reinterpret_cast<InitEx>(CommonControlsFunction("InitCommonControlsEx"));
  if (!init) return;
  const INITCOMMONCONTROLSEX classes{sizeof(INITCOMMONCONTROLSEX), ICC_WIN95_CLASSES | ICC_STANDARD_CLASSES};
  init(&classes);
}

}  // namespace Ui
