#include "Uninstall/Win32/WindowedUninstall.h"

#include <windows.h>
#include <commctrl.h>

#include <cstdarg>
#include <cstdio>
#include <cwchar>
#include <string>
#include <vector>

#include "El/Install/UninstallLog.h"
#include "Es/AppFrame.h"
#include "Platform/Process.h"
#include "Platform/Win32/Win32.h"
#include "Ui/Dialogs.h"
#include "Ui/Win32/CommonControls.h"
#include "Ui/Win32/MessageBoxStyle.h"
#include "Uninstall/UninstallProgram.h"
#include "Uninstall/Win32/UninstallDialogIds.h"

using Platform::win32::Narrow;
using Platform::win32::Wide;

namespace {

// The first argument of the copy that removes the uninstaller after it ended.
constexpr const char* kRemoveAfter = "--remove-after";
constexpr UINT kShowProgress = WM_APP + 1;  // wParam: show (1) or hide (0)
constexpr DWORD kWaitForUninstaller = 60000;

bool EqualNoCase(const std::string& a, const std::string& b) {
  return a.size() == b.size() && CompareStringOrdinal(Wide(a).c_str(), -1, Wide(b).c_str(), -1, TRUE) == CSTR_EQUAL;
}

std::string Backslashed(std::string path) {
  for (char& c : path)
    if (c == '/') c = '\\';
  while (path.size() > 3 && path.back() == '\\') path.pop_back();
  return path;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.find_last_of('\\');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

INT_PTR CALLBACK ProgressProc(HWND window, UINT message, WPARAM wParam, LPARAM) {
  switch (message) {
    case WM_INITDIALOG:
      SendDlgItemMessageW(window, IDC_UNINSTALL_BAR, PBM_SETMARQUEE, TRUE, 30);
      return TRUE;
    case kShowProgress:
      ShowWindow(window, wParam ? SW_SHOW : SW_HIDE);
      if (wParam) SetForegroundWindow(window);
      return TRUE;
    case WM_CLOSE:
      return TRUE;  // a removal half done is worse than one that runs on
  }
  return FALSE;
}

// Message boxes with no owner; the progress window shows from the moment
// the removal is agreed to until the closing message. Asked from the
// worker thread while the main thread keeps the progress window alive.
class WindowDialogs : public Ui::IDialogs {
 public:
  WindowDialogs(HWND progress) : _progress(progress) {}

  void ShowMessage(const char* title, const char* text, Ui::MessageIcon icon) override {
    ShowProgress(false);
    Box(title, text, MB_OK | Ui::MessageBoxIconStyle(icon));
  }
  bool AskYesNo(const char* title, const char* text) override {
    const bool yes = Box(title, text, MB_YESNO | MB_ICONQUESTION) == IDYES;
    if (yes) ShowProgress(true);
    return yes;
  }
  Ui::AbortRetryIgnore AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) override {
    switch (Box(title, text, MB_ABORTRETRYIGNORE | MB_ICONWARNING | (retryDefault ? MB_DEFBUTTON2 : 0))) {
      case IDRETRY: return Ui::AbortRetryIgnore::Retry;
      case IDIGNORE: return Ui::AbortRetryIgnore::Ignore;
    }
    return Ui::AbortRetryIgnore::Abort;
  }
  int ChooseFromList(const char*, const char*, const std::vector<std::string>&) override { return -1; }

 private:
  // A box that cannot be shown (no desktop) answers No, and its text goes
  // to standard error so that the run still says why it ended.
  static int Box(const char* title, const char* text, UINT style) {
    const int pressed = MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), style | MB_SETFOREGROUND);
    if (pressed == 0) {
      fprintf(stderr, "%s: %s\n", title, text);
      fflush(stderr);
    }
    return pressed;
  }
  void ShowProgress(bool show) {
    if (_progress) SendMessageW(_progress, kShowProgress, show ? 1 : 0, 0);
  }

  HWND _progress;
};

struct Worker {
  UninstallProgramInput input;
  int status = kUninstallError;
};

DWORD WINAPI WorkerMain(void* parameter) {
  Worker& worker = *static_cast<Worker*>(parameter);
  worker.status = RunUninstallProgram(worker.input);
  return 0;
}

// What the uninstaller must remove after it ended: its own file when the
// log lists it, and the folders the log lists that hold it (deepest first).
struct OwnFiles {
  std::string product;  // the log's display name
  bool listed = false;
  std::vector<std::string> folders;
};

OwnFiles FindOwnFiles(const std::vector<std::string>& arguments, const std::string& program) {
  std::string logPath;
  for (const std::string& a : arguments)
    if (!EqualNoCase(a, "-silent") && logPath.empty()) logPath = a;
  if (logPath.empty()) logPath = LogBesideProgram(program);
  OwnFiles own;
  UninstallLog log;
  if (!ReadUninstallLog(logPath, &log)) return own;
  own.product = log.displayName;
  const std::string self = Backslashed(program);
  std::vector<std::string> listedFolders;
  for (const UninstallRecord& r : log.records) {
    if (r.kind == UninstallRecordKind::File && EqualNoCase(Backslashed(r.argument), self)) own.listed = true;
    if (r.kind == UninstallRecordKind::Folder) listedFolders.push_back(Backslashed(r.argument));
  }
  for (std::string folder = FolderOf(self); folder.size() > 3; folder = FolderOf(folder)) {
    for (const std::string& listed : listedFolders)
      if (EqualNoCase(listed, folder)) {
        own.folders.push_back(folder);
        break;
      }
  }
  return own;
}

std::wstring Quoted(const std::string& text) { return Wide(Platform::QuoteArgument(text)); }

// Starts a copy of this program in the temporary folder that waits until
// this process has ended, then deletes the uninstaller's file and the
// folders that held it (each only when empty). The copy is opened here to
// be deleted on close and the handle is inherited, so the copy goes when
// the last process holding it, the copy itself, exits.
bool StartRemoval(const std::string& program, const OwnFiles& own) {
  wchar_t temp[MAX_PATH + 1];
  const DWORD length = GetTempPathW(MAX_PATH + 1, temp);
  if (length == 0 || length > MAX_PATH) return false;
  wchar_t name[64];
  swprintf(name, 64, L"Uninstall-%lu-%lu.exe", GetCurrentProcessId(), GetTickCount());
  const std::wstring copy = std::wstring(temp) + name;
  if (!CopyFileW(Wide(program).c_str(), copy.c_str(), TRUE)) return false;
  SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
  HANDLE file = CreateFileW(copy.c_str(), GENERIC_READ | DELETE, FILE_SHARE_READ | FILE_SHARE_DELETE, &inherit,
                            OPEN_EXISTING, FILE_FLAG_DELETE_ON_CLOSE, nullptr);
  if (file == INVALID_HANDLE_VALUE) {
    DeleteFileW(copy.c_str());
    return false;
  }
  HANDLE self = nullptr;
  if (!DuplicateHandle(GetCurrentProcess(), GetCurrentProcess(), GetCurrentProcess(), &self, SYNCHRONIZE, TRUE, 0)) {
    CloseHandle(file);
    return false;
  }
  std::wstring command = Quoted(Narrow(copy.c_str())) + L" " + Wide(kRemoveAfter) + L" " +
                         std::to_wstring(reinterpret_cast<uintptr_t>(self)) + L" " + Quoted(program);
  for (const std::string& folder : own.folders) command += L" " + Quoted(folder);
  STARTUPINFOW startup = {};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process = {};
  const BOOL started = CreateProcessW(copy.c_str(), command.data(), nullptr, nullptr, TRUE,
                                      CREATE_NO_WINDOW | DETACHED_PROCESS, nullptr, temp, &startup, &process);
  if (started) {
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  CloseHandle(self);
  CloseHandle(file);  // the copy keeps its own handle open while it runs
  return started != FALSE;
}

// Read with every sharing allowed: the copy's own file is open to be
// deleted on close.
bool ReadWhole(const std::string& path, std::string* bytes) {
  HANDLE file = CreateFileW(Wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return false;
  char buffer[65536];
  DWORD n = 0;
  bool ok;
  while ((ok = ReadFile(file, buffer, sizeof buffer, &n, nullptr)) && n > 0) bytes->append(buffer, n);
  CloseHandle(file);
  return ok;
}

bool SameContents(const std::string& a, const std::string& b) {
  std::string x, y;
  return ReadWhole(a, &x) && ReadWhole(b, &y) && x == y;
}

// The copy's work: `arguments` are the uninstaller's process handle, its
// file and its folders. The file goes only when it is this program (the
// same bytes), and a folder only when it is empty: a command line that
// names anything else removes nothing.
int RemoveAfterExit(const std::vector<std::string>& arguments) {
  if (arguments.size() < 3) return kUninstallError;
  HANDLE uninstaller = reinterpret_cast<HANDLE>(uintptr_t(std::stoull(arguments[1])));
  WaitForSingleObject(uninstaller, kWaitForUninstaller);
  CloseHandle(uninstaller);
  const std::string& program = arguments[2];
  if (!SameContents(program, Platform::ExecutablePath())) return kUninstallError;
  bool gone = false;
  for (int attempt = 0; attempt < 50 && !gone; ++attempt) {
    gone = DeleteFileW(Wide(program).c_str()) || GetFileAttributesW(Wide(program).c_str()) == INVALID_FILE_ATTRIBUTES;
    if (!gone) Sleep(100);
  }
  if (!gone) return kUninstallIncomplete;
  for (size_t i = 3; i < arguments.size(); ++i) RemoveDirectoryW(Wide(arguments[i]).c_str());
  return kUninstallDone;
}

bool IsSilent(const std::vector<std::string>& arguments) {
  for (const std::string& a : arguments)
    if (EqualNoCase(a, "-silent")) return true;
  return false;
}

}  // namespace

int RunWindowedUninstall(const std::vector<std::string>& arguments) {
  if (!arguments.empty() && arguments[0] == kRemoveAfter) return RemoveAfterExit(arguments);

  UninstallReports reports;
  SetAppFrameFunctions(&reports);
  const std::string program = Platform::ExecutablePath();
  const OwnFiles own = FindOwnFiles(arguments, program);

  HWND progress = nullptr;
  if (!IsSilent(arguments)) {
    Ui::InitCommonControlsFromSystem();
    progress = CreateDialogParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_UNINSTALL_PROGRESS), nullptr,
                                  ProgressProc, 0);
    if (progress) {
      SetWindowTextW(progress, Wide(UninstallText("UNINSTALL_STR_PROGRESS_TITLE", "")).c_str());
      SetDlgItemTextW(progress, IDC_UNINSTALL_STATUS,
                      Wide(UninstallText("UNINSTALL_STR_PROGRESS", "", own.product)).c_str());
    }
  }
  WindowDialogs dialogs(progress);
  Worker worker;
  worker.input.arguments = arguments;
  worker.input.programPath = program;
  worker.input.dialogs = &dialogs;
  HANDLE thread = CreateThread(nullptr, 0, WorkerMain, &worker, 0, nullptr);
  if (!thread) {
    WorkerMain(&worker);
  } else {
    // The progress window stays alive while the worker removes.
    for (;;) {
      const DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_ALLINPUT);
      if (woke == WAIT_OBJECT_0) break;
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        if (progress && IsDialogMessageW(progress, &message)) continue;
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    CloseHandle(thread);
  }
  if (progress) DestroyWindow(progress);
  SetAppFrameFunctions(nullptr);

  // Only after a complete removal: when anything was refused (the
  // uninstaller's own record among them, perhaps) it stays for another try.
  if (worker.status == kUninstallDone && own.listed &&
      GetFileAttributesW(Wide(program).c_str()) != INVALID_FILE_ATTRIBUTES && !StartRemoval(program, own))
    return kUninstallIncomplete;  // the uninstaller's own file stays
  return worker.status;
}
