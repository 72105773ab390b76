/*
 * Shows the patch program's progress window and questions on Windows. Create builds a modeless
 * dialog and stores this front end in the window's user data. When OK or Cancel is pressed, the
 * dialog procedure calls Closed, which clears the handle under the mutex. Every setter reads the
 * handle through Dialog and does nothing once it is null. The creating thread must keep pumping
 * messages in RunUntilClosed or WaitPumping. ChooseFromList runs a separate modal dialog that
 * writes the chosen index into a Choice record on the caller's stack.
 */
#include "Updrift/Win32/Win32FrontEnd.h"

#include <windows.h>
#include <commctrl.h>

#include "Ui/FrontEnd.h"
#include "Ui/Win32/CommonControls.h"
#include "Ui/Win32/MessageBoxStyle.h"
#include "Updrift/Win32/PatchDialogIds.h"

namespace Ui {
namespace {

std::wstring Wide(const char* text) {
  // The length of -1 makes n count the terminating null, so "ab" gives n = 3 and a string of 2
  // characters. An empty input (n = 1) or a failed conversion (n = 0) gives an empty string.
  int n = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
  std::wstring wide(n > 1 ? size_t(n - 1) : 0, L'\0');
  if (n > 1) MultiByteToWideChar(CP_UTF8, 0, text, -1, wide.data(), n);
  return wide;
}

HINSTANCE Instance() { return GetModuleHandleW(nullptr); }

INT_PTR CALLBACK ProgressProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // At WM_INITDIALOG, lparam is the front end that Create passed to CreateDialogParamW.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    return TRUE;
  }
  if (message == WM_COMMAND && (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL)) {
    auto* self = reinterpret_cast<Win32FrontEnd*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
    if (self) self->Closed();
    DestroyWindow(dialog);  // a modeless dialog ends by being destroyed
    return TRUE;
  }
  return FALSE;
}

// lines is borrowed from ChooseFromList's caller for the life of the modal dialog. chosen stays -1
// unless OK is pressed while a row is selected.
struct Choice {
  const std::vector<std::string>* lines;
  int chosen = -1;
};

INT_PTR CALLBACK ChoiceProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    const auto* choice = reinterpret_cast<const Choice*>(lparam);
    // The list sorts the lines; each remembers the index it stands for.
    for (size_t i = 0; i < choice->lines->size(); ++i) {
      LRESULT at = SendDlgItemMessageW(dialog, IDC_DISTRIBUTION_LIST, LB_ADDSTRING, 0,
                                       reinterpret_cast<LPARAM>(Wide((*choice->lines)[i].c_str()).c_str()));
      // A negative result means the add failed, and then no index is attached.
      if (at >= 0) SendDlgItemMessageW(dialog, IDC_DISTRIBUTION_LIST, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
    }
    // The first row is selected, so pressing OK straight away picks the first line in sorted
    // order.
    SendDlgItemMessageW(dialog, IDC_DISTRIBUTION_LIST, LB_SETCURSEL, 0, 0);
    return TRUE;
  }
  if (message != WM_COMMAND) return FALSE;
  auto* choice = reinterpret_cast<Choice*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (LOWORD(wparam) == IDOK) {
    LRESULT at = SendDlgItemMessageW(dialog, IDC_DISTRIBUTION_LIST, LB_GETCURSEL, 0, 0);
    if (at != LB_ERR)
      choice->chosen = int(SendDlgItemMessageW(dialog, IDC_DISTRIBUTION_LIST, LB_GETITEMDATA, WPARAM(at), 0));
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  return FALSE;
}

// Dispatches what is queued; false when the program is asked to quit.
bool DispatchQueued(HWND dialog) {
  MSG msg;
  // The dialog is null once closed, and then every message is dispatched normally. While it is
  // open, IsDialogMessageW takes its keyboard navigation.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) return false;
    if (!dialog || !IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
  return true;
}

}  // namespace

Win32FrontEnd::Win32FrontEnd() = default;

Win32FrontEnd::~Win32FrontEnd() {
  // Only a window that is still open is destroyed here; after Closed the handle is already null.
  if (HWND dialog = static_cast<HWND>(Dialog())) DestroyWindow(dialog);
}

void* Win32FrontEnd::Dialog() {
  Platform::MutexLock lock(_lock);
  return _dialog;
}

void Win32FrontEnd::Closed() {
  Platform::MutexLock lock(_lock);
  _dialog = nullptr;
}

bool Win32FrontEnd::Create(bool visible) {
  // The dialog holds a progress bar and an animation control, so their classes must be registered
  // before the template is created.
  InitCommonControlsFromSystem();
  HWND dialog = CreateDialogParamW(Instance(), MAKEINTRESOURCEW(IDD_PATCH_PROGRESS), nullptr, ProgressProc,
                                   reinterpret_cast<LPARAM>(this));
  if (!dialog) return false;
  {
    Platform::MutexLock lock(_lock);
    // The handle is published only after creation succeeded, so a failed Create leaves every
    // setter doing nothing.
    _dialog = dialog;
  }
  SetDlgItemTextW(dialog, IDC_PATCH_STATUS, L"");
  // The range is 0 to 100 because SetProgress receives a percentage.
  SendDlgItemMessageW(dialog, IDC_PATCH_PROGRESS, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
  ShowWindow(dialog, visible ? SW_SHOW : SW_HIDE);
  UpdateWindow(dialog);
  return true;
}

void Win32FrontEnd::Show() {
  if (HWND dialog = static_cast<HWND>(Dialog())) ShowWindow(dialog, SW_SHOW);
}

void Win32FrontEnd::SetControlText(int id, const char* text) {
  if (HWND dialog = static_cast<HWND>(Dialog())) SetDlgItemTextW(dialog, id, Wide(text).c_str());
}

void Win32FrontEnd::SetTitle(const char* text) {
  if (HWND dialog = static_cast<HWND>(Dialog())) SetWindowTextW(dialog, Wide(text).c_str());
}

void Win32FrontEnd::SetStatus(const char* text) { SetControlText(IDC_PATCH_STATUS, text); }

// The text to add is not used: the whole log replaces the control's text, and the caret is then
// moved to its end.
void Win32FrontEnd::SetLog(const std::string& text, const std::string&) {
  HWND dialog = static_cast<HWND>(Dialog());
  if (!dialog) return;
  const std::wstring wide = Wide(text.c_str());
  HWND log = GetDlgItem(dialog, IDC_PATCH_LOG);
  SetWindowTextW(log, wide.c_str());
  // Posted, not sent: the worker never waits for the scroll.
  PostMessageW(log, EM_SETSEL, WPARAM(wide.size()), LPARAM(wide.size()));
  PostMessageW(log, EM_SCROLLCARET, 0, 0);
}

void Win32FrontEnd::SetProgress(int percent, const char* text) {
  HWND dialog = static_cast<HWND>(Dialog());
  if (!dialog) return;
  SendDlgItemMessageW(dialog, IDC_PATCH_PROGRESS, PBM_SETPOS, WPARAM(percent), 0);
  SetDlgItemTextW(dialog, IDC_PATCH_PERCENT, Wide(text).c_str());
}

void Win32FrontEnd::EnableOk(bool enable) {
  if (HWND dialog = static_cast<HWND>(Dialog())) EnableWindow(GetDlgItem(dialog, IDOK), enable);
}

void Win32FrontEnd::StartAnimation() {
  if (HWND dialog = static_cast<HWND>(Dialog()))
    SendDlgItemMessageW(dialog, IDC_PATCH_ANIMATION, ACM_OPENW, reinterpret_cast<WPARAM>(Instance()),
                        reinterpret_cast<LPARAM>(MAKEINTRESOURCEW(IDR_PATCH_ANIMATION)));
}

void Win32FrontEnd::StopAnimation() {
  // Opening with a null resource closes the animation and stops it.
  if (HWND dialog = static_cast<HWND>(Dialog())) SendDlgItemMessageW(dialog, IDC_PATCH_ANIMATION, ACM_OPENW, 0, 0);
}

bool Win32FrontEnd::IsOpen() { return Dialog() != nullptr; }

void Win32FrontEnd::RunUntilClosed() {
  MSG msg;
  while (HWND dialog = static_cast<HWND>(Dialog())) {
    // The loop also ends on WM_QUIT (0) or a GetMessageW error (-1), even if the dialog is still
    // open.
    if (GetMessageW(&msg, nullptr, 0, 0) <= 0) return;
    if (!IsDialogMessageW(dialog, &msg)) {
      TranslateMessage(&msg);
      DispatchMessageW(&msg);
    }
  }
}

bool Win32FrontEnd::WaitPumping(Platform::Thread& worker) {
  HANDLE thread = reinterpret_cast<HANDLE>(worker.NativeHandle());
  for (;;) {
    // The wait wakes on queued input or when the worker ends, and at the latest after one second.
    // Queued messages are dispatched before the thread's end is checked, so the last updates still
    // reach the window.
    DWORD woke = MsgWaitForMultipleObjects(1, &thread, FALSE, 1000, QS_ALLINPUT);
    // A request to quit ends the program at once, its worker with it.
    if (!DispatchQueued(static_cast<HWND>(Dialog()))) ExitProcess(0);
    if (woke == WAIT_OBJECT_0) break;
  }
  worker.Join();
  return true;
}

void Win32FrontEnd::ShowMessage(const char* title, const char* text, MessageIcon icon) {
  MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_OK | Ui::MessageBoxIconStyle(icon));
}

bool Win32FrontEnd::AskYesNo(const char* title, const char* text) {
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), MB_YESNO | MB_ICONQUESTION) == IDYES;
}

AbortRetryIgnore Win32FrontEnd::AskAbortRetryIgnore(const char* title, const char* text, bool retryDefault) {
  // MB_DEFBUTTON2 makes Retry, the second button, the default; otherwise Abort is.
  UINT style = MB_ABORTRETRYIGNORE | MB_ICONEXCLAMATION | (retryDefault ? MB_DEFBUTTON2 : 0);
  switch (MessageBoxW(nullptr, Wide(text).c_str(), Wide(title).c_str(), style)) {
    case IDRETRY: return AbortRetryIgnore::Retry;
    case IDIGNORE: return AbortRetryIgnore::Ignore;
    // Any other result, including 0 from a failed call, counts as Abort.
    default: return AbortRetryIgnore::Abort;
  }
}

int Win32FrontEnd::ChooseFromList(const char*, const char*, const std::vector<std::string>& lines) {
  Choice choice{&lines};
  DialogBoxParamW(Instance(), MAKEINTRESOURCEW(IDD_SELECT_DISTRIBUTION), nullptr, ChoiceProc,
                  reinterpret_cast<LPARAM>(&choice));
  // The title and prompt are not used. The result is -1 after Cancel, after a failed
  // DialogBoxParamW, or when no row is selected.
  return choice.chosen;
}

}  // namespace Ui

namespace Ui {

FrontEnd ProgramFrontEnd() {
  // The object is never deleted, so both returned references, which name the same object, stay
  // valid.
  static Win32FrontEnd* frontEnd = new Win32FrontEnd;  // lives as long as the program
  return {*frontEnd, *frontEnd};
}

}  // namespace Ui
