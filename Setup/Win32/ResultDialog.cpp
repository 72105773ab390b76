/*
 * Runs the modal result dialog for a CSetupObject. DoModal passes the object as the dialog's init
 * parameter, and the procedure stores it in the window's user data, where later messages find it.
 * Initialisation sets each result box's tick, label and visibility from ResultBoxes and expands
 * the texts. It then moves OK below a reference control and fits the dialog's height to it. Only
 * OK reads the ticks back through StoreTickedActions; Cancel ends the dialog without storing.
 */
#include "Setup/Win32/ResultDialog.h"

#include <windows.h>

#include "Platform/Win32/Win32.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupWizard.h"
#include "Setup/Win32/SetupDialogIds.h"
#include "Setup/Win32/SetupWizardPages.h"

using Platform::win32::Wide;

namespace {

HWND AsWindow(void* window) { return static_cast<HWND>(window); }

INT_PTR CALLBACK ResultProc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // Stored before OnInitDialog runs; messages that arrive before WM_INITDIALOG find no pointer
    // and fall through as unhandled.
    SetWindowLongPtrW(dialog, GWLP_USERDATA, lparam);
    reinterpret_cast<CResultOK*>(lparam)->OnInitDialog(dialog);
    return TRUE;
  }
  auto* self = reinterpret_cast<CResultOK*>(GetWindowLongPtrW(dialog, GWLP_USERDATA));
  if (message != WM_COMMAND || !self) return FALSE;
  // OnOk runs before EndDialog, while the check boxes still exist to be read.
  if (LOWORD(wparam) == IDOK) self->OnOk(dialog);
  if (LOWORD(wparam) == IDOK || LOWORD(wparam) == IDCANCEL) {
    EndDialog(dialog, LOWORD(wparam));
    return TRUE;
  }
  return FALSE;
}

}  // namespace

void CResultOK::DoModal() {
  DialogBoxParamW(GetModuleHandleW(nullptr), MAKEINTRESOURCEW(IDD_SETUP_RESULT), nullptr, ResultProc,
                  reinterpret_cast<LPARAM>(this));
}

void CResultOK::OnInitDialog(void* window) {
  HWND dialog = AsWindow(window);
  for (const ResultBox& box : ResultBoxes(_setup.finishingActions)) {
    HWND control = GetDlgItem(dialog, box.id);
    // A hidden box is never left checked, so OnOk reads it as unticked even when its action was
    // marked ticked.
    CheckDlgButton(dialog, box.id, box.shown && box.ticked ? BST_CHECKED : BST_UNCHECKED);
    if (box.shown) SetWindowTextW(control, Wide(box.label).c_str());
    EnableWindow(control, box.shown);
    ShowWindow(control, box.shown ? SW_SHOW : SW_HIDE);
  }
  LocalizeWindowTree(_setup, dialog);
  Layout(dialog);
}

void CResultOK::Layout(void* window) {
  HWND dialog = AsWindow(window);
  auto clientRect = [dialog](HWND control) {
    RECT r;
    GetWindowRect(control, &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&r), 2);
    return r;
  };
  // The reference control is chosen by the number of finishing actions; when the dialog has no
  // such control, -1 tells LayoutResultDialog there is no reference bottom.
  HWND reference = GetDlgItem(dialog, ResultLayoutReference(_setup.finishingActions.size()));
  HWND ok = GetDlgItem(dialog, IDOK);
  const RECT okRect = clientRect(ok);
  const ResultLayout layout =
      LayoutResultDialog(reference ? int(clientRect(reference).bottom) : -1, int(okRect.bottom - okRect.top));
  SetWindowPos(ok, nullptr, okRect.left, layout.okTop, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame keeps its width; its height follows the new client height.
  RECT frame, client;
  GetWindowRect(dialog, &frame);
  GetClientRect(dialog, &client);
  // The non-client part is kept: e.g. a 300-high frame with a 270-high client has 30 of border and
  // caption, so a new client height of 200 makes the window 230 high.
  const int height = int(frame.bottom - frame.top) - int(client.bottom) + layout.clientHeight;
  SetWindowPos(dialog, nullptr, 0, 0, int(frame.right - frame.left), height,
               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void CResultOK::OnOk(void* window) {
  std::array<bool, kResultBoxCount> ticked{};
  // Reads every box id, hidden ones too; those were unchecked at initialisation, so they store as
  // not ticked.
  for (size_t i = 0; i < kResultBoxIds.size(); ++i)
    ticked[i] = IsDlgButtonChecked(AsWindow(window), kResultBoxIds[i]) == BST_CHECKED;
  StoreTickedActions(_setup, ticked);
}
