/*
 * Drives a wizard through PropertySheetW, taken from the system comctl32, with pages built from
 * dialog templates in the running module. DoModal puts its sheet in a file-wide pointer for the
 * length of the modal call. The sheet callback then stores the sheet in a window property,
 * subclasses the sheet window, centers it and posts itself a ready message. Each page's dialog
 * procedure finds its WizardPageWindow in GWLP_USERDATA, set at WM_INITDIALOG, and turns
 * activation, Next and Back notifications into the page's virtual hooks. The subclassed sheet
 * procedure reports page changes, asks before Cancel and close, and puts the original procedure
 * back when the window is destroyed.
 */
#include "Ui/Win32/WizardSheet.h"

#include <windows.h>

#include <commctrl.h>
#include <prsht.h>

#include "Platform/Win32/Win32.h"
#include "Ui/Win32/CommonControls.h"

namespace Ui {

using Platform::win32::Narrow;
using Platform::win32::Wide;

namespace {

// The wizard's own buttons, as the system numbers them.
constexpr int kBackButton = 0x3023;
constexpr int kNextButton = 0x3024;
// Posted by the sheet to itself once its first page exists.
constexpr UINT kSheetReady = WM_APP + 1;
// Posted after new buttons: the keyboard focus must not stay on a button
// that was just disabled, or keys reach nothing until a mouse click.
constexpr UINT kKeepFocus = WM_APP + 2;
// The name of the window property that holds the WizardSheet for SheetProc; it is set before
// subclassing and removed at WM_NCDESTROY.
constexpr wchar_t kSheetProperty[] = L"GameKit.WizardSheet";

// The sheet whose PropertySheetW call is running: its callback has no
// other way to find it.
WizardSheet* creatingSheet = nullptr;

HWND AsWindow(void* window) { return static_cast<HWND>(window); }

// A sheet without owner opens in the middle of the work area, as dialogs
// with DS_CENTER do.
void CenterOnWorkArea(HWND window) {
  RECT area, frame;
  if (!SystemParametersInfoW(SPI_GETWORKAREA, 0, &area, 0) || !GetWindowRect(window, &frame)) return;
  // Centered first, then clamped to the area's top-left corner below, so a sheet larger than the
  // work area keeps its title bar on screen: an area 600 wide starting at 0 and a frame 800 wide
  // give x = -100, which is moved to 0.
  const int x = area.left + ((area.right - area.left) - (frame.right - frame.left)) / 2;
  const int y = area.top + ((area.bottom - area.top) - (frame.bottom - frame.top)) / 2;
  SetWindowPos(window, nullptr, x > area.left ? x : area.left, y > area.top ? y : area.top, 0, 0,
               SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void KeepFocusOnAButton(HWND sheet) {
  HWND focus = GetFocus();
  // A focused control that can still take keys is left alone; the focus is only moved when it is
  // missing, disabled or hidden.
  if (focus && IsWindowEnabled(focus) && IsWindowVisible(focus)) return;
  // Next, then Back, then Cancel, and the first that exists, is enabled and is visible gets the
  // focus; TRUE in lparam makes WM_NEXTDLGCTL take wparam as the control's handle.
  for (int id : {kNextButton, kBackButton, int(IDCANCEL)}) {
    HWND button = GetDlgItem(sheet, id);
    if (!button || !IsWindowEnabled(button) || !IsWindowVisible(button)) continue;
    SendMessageW(sheet, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(button), TRUE);
    return;
  }
}

std::string WindowText(HWND window) {
  const int length = GetWindowTextLengthW(window);
  if (length <= 0) return std::string();
  // The length excludes the terminator, so the buffer gets one more character, and the text is
  // narrowed by the count that GetWindowTextW actually copied.
  std::wstring text(size_t(length) + 1, L'\0');
  const int got = GetWindowTextW(window, text.data(), length + 1);
  return Narrow(text.c_str(), got);
}

}  // namespace

// The window procedures reach the classes' private parts through this.
struct WizardAccess {
  static INT_PTR CALLBACK PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static LRESULT CALLBACK SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
  static int CALLBACK SheetCallback(HWND window, UINT message, LPARAM lparam);
  static INT_PTR Notify(WizardPageWindow& page, const NMHDR& header);
};

// Only activation, Next and Back are answered. A hook's false is stored as -1 in DWLP_MSGRESULT,
// which keeps the current page (or, on activation, skips this one), while 0 lets the sheet go on.
// TRUE tells the dialog manager that the result is set; other notifications get FALSE and the
// default handling.
INT_PTR WizardAccess::Notify(WizardPageWindow& page, const NMHDR& header) {
  bool allowed;
  switch (header.code) {
    case PSN_SETACTIVE: allowed = page.OnSetActive(); break;
    case PSN_WIZNEXT: allowed = page.OnWizardNext(); break;
    case PSN_WIZBACK: allowed = page.OnWizardBack(); break;
    default: return FALSE;
  }
  SetWindowLongPtrW(AsWindow(page._window), DWLP_MSGRESULT, allowed ? 0 : -1);
  return TRUE;
}

INT_PTR CALLBACK WizardAccess::PageProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  if (message == WM_INITDIALOG) {
    // The PROPSHEETPAGEW built in DoModal carries the page object in lParam; it is kept in
    // GWLP_USERDATA because later messages carry no such pointer.
    auto* page = reinterpret_cast<WizardPageWindow*>(reinterpret_cast<const PROPSHEETPAGEW*>(lparam)->lParam);
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(page));
    page->_window = window;
    page->OnInitDialog();
    return TRUE;
  }
  auto* page = reinterpret_cast<WizardPageWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  // Messages before WM_INITDIALOG, or after WM_DESTROY has cleared the user data, find no page and
  // get the default handling.
  if (!page) return FALSE;
  switch (message) {
    case WM_NOTIFY: return Notify(*page, *reinterpret_cast<const NMHDR*>(lparam));
    case WM_COMMAND: return page->OnCommand(LOWORD(wparam), HIWORD(wparam)) ? TRUE : FALSE;
    case WM_TIMER: page->OnTimer(uintptr_t(wparam)); return TRUE;
    case WM_DESTROY:
      page->OnDestroy();
      // Cleared so that Created() answers false and later messages of this window no longer reach
      // the page object.
      page->_window = nullptr;
      SetWindowLongPtrW(window, GWLP_USERDATA, 0);
      return FALSE;
    default: return FALSE;
  }
}

LRESULT CALLBACK WizardAccess::SheetProc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
  auto* sheet = static_cast<WizardSheet*>(GetPropW(window, kSheetProperty));
  const auto original = reinterpret_cast<WNDPROC>(sheet->_originalProc);
  switch (message) {
    case kSheetReady: sheet->OnPageChanged(); return 0;
    case kKeepFocus: KeepFocusOnAButton(window); return 0;
    case WM_COMMAND:
      // Cancel asks OnCancel unless the close box has already been confirmed by OnSystemClose;
      // returning 0 swallows the command, so the sheet stays open.
      if (LOWORD(wparam) == IDCANCEL && !sheet->_closeConfirmed && !sheet->OnCancel()) return 0;
      if (LOWORD(wparam) == kBackButton || LOWORD(wparam) == kNextButton) {
        // Back and Next go to the original procedure first, so the page switch, or the page's
        // refusal, has already happened when OnPageChanged runs.
        const LRESULT result = CallWindowProcW(original, window, message, wparam, lparam);
        sheet->OnPageChanged();
        return result;
      }
      break;
    case WM_SYSCOMMAND:
      // The system uses the low four bits of the command value, so they are masked off before the
      // comparison.
      if ((wparam & 0xFFF0) == SC_CLOSE) {
        if (!sheet->OnSystemClose()) return 0;
        // The close becomes a Cancel command, which must not ask again.
        sheet->_closeConfirmed = true;
      }
      break;
    case WM_NCDESTROY:
      // The window's last message: the property and the original procedure are put back before the
      // message goes on, and the cleared _window makes ActiveIndex answer -1 afterwards.
      RemovePropW(window, kSheetProperty);
      SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(original));
      sheet->_window = nullptr;
      break;
    default: break;
  }
  return CallWindowProcW(original, window, message, wparam, lparam);
}

int CALLBACK WizardAccess::SheetCallback(HWND window, UINT message, LPARAM) {
  // Only PSCB_INITIALIZED counts; creatingSheet is set just before PropertySheetW is called and
  // cleared just after it returns.
  if (message != PSCB_INITIALIZED || !creatingSheet) return 0;
  WizardSheet* sheet = creatingSheet;
  sheet->_window = window;
  // The property is set before the procedure is swapped, so SheetProc finds its sheet from the
  // first message it receives.
  SetPropW(window, kSheetProperty, sheet);
  sheet->_originalProc =
      reinterpret_cast<void*>(SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&SheetProc)));
  CenterOnWorkArea(window);
  // Posted rather than called, so OnPageChanged runs from the message loop after this callback has
  // returned.
  PostMessageW(window, kSheetReady, 0, 0);
  return 0;
}

// ---- pages

bool WizardPageWindow::UpdateData(bool save) { return _window && DoDataExchange(save); }

bool WizardPageWindow::OnSetActive() {
  // The first activation comes right after OnInitDialog has filled the controls, so it only sets
  // the flag; each later return to the page refills the controls from the fields.
  if (_activatedOnce) UpdateData(false);
  _activatedOnce = true;
  return true;
}

void* WizardPageWindow::Item(int id) const { return GetDlgItem(AsWindow(_window), id); }

std::string WizardPageWindow::ItemText(int id) const { return WindowText(AsWindow(Item(id))); }

void WizardPageWindow::SetItemText(int id, const std::string& text) {
  SetDlgItemTextW(AsWindow(_window), id, Wide(text).c_str());
}

bool WizardPageWindow::IsChecked(int id) const { return IsDlgButtonChecked(AsWindow(_window), id) == BST_CHECKED; }

void WizardPageWindow::SetChecked(int id, bool checked) {
  CheckDlgButton(AsWindow(_window), id, checked ? BST_CHECKED : BST_UNCHECKED);
}

// ---- the sheet

void WizardSheet::AddPage(WizardPageWindow& page) {
  // The page keeps a plain pointer to the sheet and the sheet one to the page; neither owns the
  // other, so both must outlive DoModal.
  page._sheet = this;
  _pages.push_back(&page);
}

bool WizardSheet::DoModal() {
  InitCommonControlsFromSystem();
  using Show = INT_PTR(WINAPI*)(const PROPSHEETHEADERW*);
  auto show = reinterpret_cast<Show>(CommonControlsFunction("PropertySheetW"));
  // With no PropertySheetW or no pages, nothing is shown and the answer is false.
  if (!show || _pages.empty()) return false;
  // One PROPSHEETPAGEW for each added page, in the order added, with the template id from the
  // running module and the page object in lParam for PageProc.
  std::vector<PROPSHEETPAGEW> pages(_pages.size());
  for (size_t i = 0; i < _pages.size(); ++i) {
    PROPSHEETPAGEW& p = pages[i];
    p = PROPSHEETPAGEW();
    p.dwSize = sizeof p;
    p.hInstance = GetModuleHandleW(nullptr);
    p.pszTemplate = MAKEINTRESOURCEW(_pages[i]->_dialogId);
    p.pfnDlgProc = &WizardAccess::PageProc;
    p.lParam = reinterpret_cast<LPARAM>(_pages[i]);
  }
  PROPSHEETHEADERW header = PROPSHEETHEADERW();
  header.dwSize = sizeof header;
  // PSH_USECALLBACK is what makes SheetCallback run; PSH_PROPSHEETPAGE means ppsp points to page
  // structures rather than to page handles that are already created.
  header.dwFlags = PSH_WIZARD | PSH_PROPSHEETPAGE | PSH_USECALLBACK;
  header.hInstance = GetModuleHandleW(nullptr);
  header.pszCaption = L"";
  header.nPages = UINT(pages.size());
  header.ppsp = pages.data();
  header.pfnCallback = &WizardAccess::SheetCallback;
  // Both flags are reset because the same sheet object can be shown again.
  _finished = false;
  _closeConfirmed = false;
  creatingSheet = this;
  const INT_PTR result = show(&header);
  creatingSheet = nullptr;
  // True when EndWithFinish set _finished, or when PropertySheetW answered a positive value; a
  // cancel gives 0 and a failed call gives -1, and both answer false.
  return _finished || result > 0;
}

int WizardSheet::ActiveIndex() const {
  if (!_window) return -1;
  // Two queries: the window of the active page, then its position among the sheet's pages.
  const LRESULT page = SendMessageW(AsWindow(_window), PSM_GETCURRENTPAGEHWND, 0, 0);
  return int(SendMessageW(AsWindow(_window), PSM_HWNDTOINDEX, WPARAM(page), 0));
}

int WizardSheet::IndexOf(const WizardPageWindow& page) const {
  // A search by address: a page that was never added gives -1, and a page added twice gives its
  // first index.
  for (size_t i = 0; i < _pages.size(); ++i)
    if (_pages[i] == &page) return int(i);
  return -1;
}

void WizardSheet::PostButtons(bool back, bool next) {
  // Finish is never among the flags. Posting lets a hook call this while the sheet is still
  // handling a message, and the focus check, posted second, runs after the buttons have changed.
  const DWORD flags = (back ? PSWIZB_BACK : 0) | (next ? PSWIZB_NEXT : 0);
  PostMessageW(AsWindow(_window), PSM_SETWIZBUTTONS, 0, LPARAM(flags));
  PostMessageW(AsWindow(_window), kKeepFocus, 0, 0);
}

void WizardSheet::EndWithFinish() {
  // DoModal reads this flag, so it answers true whatever PropertySheetW returns.
  _finished = true;
  PostMessageW(AsWindow(_window), PSM_PRESSBUTTON, PSBTN_FINISH, 0);
}

namespace {

// What the user types into an edit box is theirs: a folder named
// "C:\$Games" must not turn into a text lookup when the page changes.
bool IsUserText(HWND window) {
  // Eight characters hold "Edit" and its terminator; a longer class name is cut short and so never
  // equals "Edit", whatever the case.
  wchar_t name[8];
  return GetClassNameW(window, name, 8) > 0 && lstrcmpiW(name, L"Edit") == 0 &&
         !(GetWindowLongW(window, GWL_STYLE) & ES_READONLY);
}

}  // namespace

// Depth first: the window's own text, then each child together with all its descendants; a null
// window ends that branch.
void LocalizeWindowTree(void* window, const std::function<bool(std::string&)>& expand) {
  HWND w = AsWindow(window);
  if (!w) return;
  std::string text = WindowText(w);
  // expand is called even for empty texts, and a text is written back only when expand reports a
  // change.
  if (!IsUserText(w) && expand(text)) SetWindowTextW(w, Wide(text).c_str());
  for (HWND child = GetWindow(w, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
    LocalizeWindowTree(child, expand);
}

}  // namespace Ui
