/*
 * Implements the setup front end with Windows message boxes and dialogs. ShowMessage and
 * AskForDisc use MessageBoxW, RunWizard runs the property-sheet wizard, and ShowResultDialog opens
 * the result dialog after initialising the common controls. ShowProgress draws nothing; it only
 * dispatches pending messages so the windows keep working while files are copied. WaitForDisc
 * shows a disc prompt that checks the found callback every two seconds and on OK, and it falls
 * back to the base class's wait when that dialog cannot be shown. ProgramSetupFrontEnd hands out
 * one static instance.
 */
#include "Setup/Win32/Win32SetupFrontEnd.h"

#include <windows.h>

#include <cstdio>

#include "Platform/Win32/Win32.h"
#include "Ui/Win32/CommonControls.h"
#include "Ui/Win32/MessageBoxStyle.h"
#include "Setup/Win32/ResultDialog.h"
#include "Setup/Win32/SetupDialogIds.h"
#include "Setup/Win32/SetupWizardSheet.h"

using Platform::win32::Wide;

namespace {

UINT ButtonStyle(const SetupMessageStyle& style) {
  if (style.buttons != SetupButtons::YesNo) return MB_OK;
  // No becomes the default button when the unattended answer is No.
  return MB_YESNO | (style.answerUnattended == SetupAnswer::No ? MB_DEFBUTTON2 : 0);
}

}  // namespace

SetupAnswer Win32SetupFrontEnd::ShowMessage(const std::string& caption, const std::string& text,
                                            const SetupMessageStyle& style) {
  const int pressed = MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                                  ButtonStyle(style) | Ui::MessageBoxIconStyle(style.icon) | MB_SETFOREGROUND);
  // Without YesNo buttons the answer is Ok, whichever button closed the box.
  if (style.buttons != SetupButtons::YesNo) return SetupAnswer::Ok;
  return pressed == IDYES ? SetupAnswer::Yes : SetupAnswer::No;
}

void Win32SetupFrontEnd::LogMessage(const std::string& caption, const std::string& text) {
  // A program started from a console or a script gets its messages there;
  // the run log has them in any case.
  std::fprintf(stdout, "%s: %s\n", caption.c_str(), text.c_str());
  std::fflush(stdout);
}

bool Win32SetupFrontEnd::RunWizard(CSetupObject& setup) {
  CSetupWizardDlg wizard(setup);
  return wizard.RunWizard();
}

void Win32SetupFrontEnd::ShowProgress(uint64_t, uint64_t, const std::string&) {
  // The copying page reads the progress itself; here only the program's
  // windows get their messages while the work runs.
  MSG msg;
  // Dispatches every message already queued for the thread, then returns without waiting.
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32SetupFrontEnd::ShowResultDialog(CSetupObject& setup) {
  // The common controls are initialised before the dialog that uses them is created.
  Ui::InitCommonControlsFromSystem();
  CResultOK(setup).DoModal();
}

bool Win32SetupFrontEnd::AskForDisc(const std::string& caption, const std::string& text) {
  // Retry is the only answer that returns true.
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                     MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND) == IDRETRY;
}

namespace {

constexpr UINT_PTR kDiscTimer = 1;
constexpr UINT kDiscLookMilliseconds = 2000;

// Holds references to WaitForDisc's arguments; the modal dialog ends before that call returns, so
// they outlive every use.
struct DiscPrompt {
  const std::string& caption;
  const std::string& text;
  const std::function<bool()>& found;
};

INT_PTR CALLBACK DiscProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    const DiscPrompt& prompt = *reinterpret_cast<DiscPrompt*>(lparam);
    SetWindowTextW(dialog, Wide(prompt.caption).c_str());
    SetDlgItemTextW(dialog, IDC_INSERT_DISC_TEXT, Wide(prompt.text).c_str());
    SetTimer(dialog, kDiscTimer, kDiscLookMilliseconds, nullptr);
    return TRUE;
  }
  auto* prompt = reinterpret_cast<DiscPrompt*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (!prompt) return FALSE;
  // Checks for the disc on each timer tick and on OK; once found, the timer stops and the dialog
  // ends with IDOK.
  const bool look = (message == WM_TIMER && wparam == kDiscTimer) || (message == WM_COMMAND && LOWORD(wparam) == IDOK);
  if (look && prompt->found()) {
    KillTimer(dialog, kDiscTimer);
    EndDialog(dialog, IDOK);
    return TRUE;
  }
  if (message == WM_COMMAND && LOWORD(wparam) == IDCANCEL) {
    KillTimer(dialog, kDiscTimer);
    EndDialog(dialog, IDCANCEL);
    return TRUE;
  }
  // A check that finds nothing reports the message as handled, so the prompt stays open; every
  // other message goes to the default handling.
  return look;
}

}  // namespace

bool Win32SetupFrontEnd::WaitForDisc(const std::string& caption, const std::string& text,
                                     const std::function<bool()>& found) {
  // The disc is checked once before any dialog, so an inserted disc shows no prompt.
  if (found()) return true;
  DiscPrompt prompt{caption, text, found};
  const INT_PTR answer = DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETUP_INSERT_DISC), nullptr,
                                         DiscProc, reinterpret_cast<LPARAM>(&prompt));
  // A dialog that cannot be made falls back to the message box.
  if (answer == -1 || answer == 0) return ISetupFrontEnd::WaitForDisc(caption, text, found);
  return answer == IDOK;
}

ISetupFrontEnd& ProgramSetupFrontEnd() {
  static Win32SetupFrontEnd frontEnd;  // lives as long as the program
  return frontEnd;
}
