#include "Setup/Win32/Win32SetupFrontEnd.h"

#include <windows.h>

#include <cstdio>

#include "Platform/Win32/Win32.h"
#include "Ui/Win32/CommonControls.h"
#include "Setup/Win32/ResultDialog.h"
#include "Setup/Win32/SetupWizardSheet.h"

using Platform::win32::Wide;

namespace {

UINT IconStyle(SetupIcon icon) {
  switch (icon) {
    case SetupIcon::Stop: return MB_ICONSTOP;
    case SetupIcon::Exclamation: return MB_ICONEXCLAMATION;
    case SetupIcon::Question: return MB_ICONQUESTION;
    case SetupIcon::None: break;
  }
  return 0;
}

UINT ButtonStyle(const SetupMessageStyle& style) {
  if (style.buttons != SetupButtons::YesNo) return MB_OK;
  return MB_YESNO | (style.answerUnattended == SetupAnswer::No ? MB_DEFBUTTON2 : 0);
}

}  // namespace

SetupAnswer Win32SetupFrontEnd::ShowMessage(const std::string& caption, const std::string& text,
                                            const SetupMessageStyle& style) {
  const int pressed = MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                                  ButtonStyle(style) | IconStyle(style.icon) | MB_SETFOREGROUND);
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
  while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

void Win32SetupFrontEnd::ShowResultDialog(CSetupObject& setup) {
  Ui::InitCommonControlsFromSystem();
  CResultOK(setup).DoModal();
}

bool Win32SetupFrontEnd::AskForDisc(const std::string& caption, const std::string& text) {
  return MessageBoxW(nullptr, Wide(text).c_str(), Wide(caption).c_str(),
                     MB_RETRYCANCEL | MB_ICONEXCLAMATION | MB_SETFOREGROUND) == IDRETRY;
}

ISetupFrontEnd& ProgramSetupFrontEnd() {
  static Win32SetupFrontEnd frontEnd;  // lives as long as the program
  return frontEnd;
}
