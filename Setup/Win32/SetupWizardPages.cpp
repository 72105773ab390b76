/*
 * Implements the Win32 wizard pages on top of the shared wizard model. Each page loads its data in
 * OnInitDialog and moves it in DoDataExchange: with save true it reads the controls, with false it
 * writes them. The licence and destination pages hand clicks and Next to WizardLicence and
 * WizardDestination, then apply the buttons or verdict those return. The copying page drives
 * WizardCopying from a 100 ms timer and shows each tick until the model reports finished, then
 * ends the sheet with Finish. Bitmaps loaded for pictures are kept per page and deleted in
 * OnDestroy.
 */
#include "Setup/Win32/SetupWizardPages.h"

#include <windows.h>

#include <commctrl.h>
#include <mmsystem.h>
#include <shlobj.h>

#include "Platform/File.h"
#include "Platform/Win32/Win32.h"
#include "Setup/SetupObject.h"
#include "Setup/Win32/SetupDialogIds.h"

using Platform::win32::Narrow;
using Platform::win32::Wide;

namespace {

// The id tells the copying timer apart in OnTimer; the period is in milliseconds.
constexpr UINT_PTR kCopyTimer = 100;
constexpr UINT kCopyTimerPeriod = 100;

HWND AsWindow(void* window) { return static_cast<HWND>(window); }

// A multi-line edit control breaks lines only at CR LF.
std::string WithCrLf(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // A CR is inserted only before a bare LF: "a\nb" becomes "a\r\nb", while "a\r\nb" stays as it
    // is.
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// A control's rectangle in its parent's client coordinates.
RECT ClientRectOf(HWND control) {
  RECT r;
  GetWindowRect(control, &r);
  // Passing the RECT as two POINTs converts both corners from screen coordinates to the parent's
  // client coordinates.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&r), 2);
  return r;
}

struct BrowseContext {
  std::wstring start;
  std::string folderName;
};

// On start it selects the start folder and shows it as the status line. On each selection change
// the status shows what BrowseResult makes of the chosen path; a selection without a file-system
// path leaves the status unchanged.
int CALLBACK BrowseCallback(HWND browser, UINT message, LPARAM lparam, LPARAM data) {
  const auto* context = reinterpret_cast<const BrowseContext*>(data);
  if (message == BFFM_INITIALIZED) {
    SendMessageW(browser, BFFM_SETSELECTIONW, TRUE, reinterpret_cast<LPARAM>(context->start.c_str()));
    SendMessageW(browser, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(context->start.c_str()));
  } else if (message == BFFM_SELCHANGED) {
    wchar_t path[MAX_PATH];
    if (SHGetPathFromIDListW(reinterpret_cast<PCIDLIST_ABSOLUTE>(lparam), path)) {
      const std::wstring status = Wide(BrowseResult(Narrow(path), context->folderName));
      SendMessageW(browser, BFFM_SETSTATUSTEXTW, 0, reinterpret_cast<LPARAM>(status.c_str()));
    }
  }
  return 0;
}

}  // namespace

void LocalizeWindowTree(const CSetupObject& setup, void* window) {
  // The callback swaps in the expanded text and returns true only when expansion changed
  // something; an unchanged text reports false.
  Ui::LocalizeWindowTree(window, [&setup](std::string& text) {
    std::string expanded = LocalizeWizardText(setup, text);
    if (expanded == text) return false;
    text.swap(expanded);
    return true;
  });
}

// ---- every page

void CSetupWizardPage::ShowPictureFile(const std::string& name, int area, int picture) {
  // The area's size is passed as the load size, so LoadImageW scales the bitmap to fit; candidates
  // that fail to load are skipped, and the first one that loads ends the search.
  const RECT r = ClientRectOf(AsWindow(Item(area)));
  for (const std::string& path : WizardFileCandidates(_setup, name)) {
    HANDLE bitmap =
        LoadImageW(nullptr, Wide(path).c_str(), IMAGE_BITMAP, r.right - r.left, r.bottom - r.top, LR_LOADFROMFILE);
    if (!bitmap) continue;
    // Each successful call adds a bitmap, so a slide show keeps every picture it has shown until
    // the page is destroyed.
    _bitmaps.push_back(bitmap);
    HWND control = AsWindow(Item(picture));
    SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
    MoveWindow(control, r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    return;
  }
}

void CSetupWizardPage::OnDestroy() {
  for (void* bitmap : _bitmaps) DeleteObject(static_cast<HGDIOBJ>(bitmap));
  _bitmaps.clear();
}

// ---- welcome

CWizardPageAllUsers::CWizardPageAllUsers(CSetupObject& setup) : CSetupWizardPage(IDD_SETUP_WELCOME, setup) {}

void CWizardPageAllUsers::OnInitDialog() {
  if (!_setup.allUsersBoxShown) ShowWindow(AsWindow(Item(IDC_WELCOME_ALL_USERS)), SW_HIDE);
  ShowPictureFile("data\\setupWelcome.bmp", IDC_WELCOME_PICTURE_AREA, IDC_WELCOME_PICTURE);
  UpdateData(false);
}

bool CWizardPageAllUsers::DoDataExchange(bool save) {
  if (save)
    _setup.allUsers = IsChecked(IDC_WELCOME_ALL_USERS);
  else
    SetChecked(IDC_WELCOME_ALL_USERS, _setup.allUsers);
  return true;
}

// ---- information

CWizardPageInfo::CWizardPageInfo(CSetupObject& setup) : CSetupWizardPage(IDD_SETUP_INFO, setup) {}

void CWizardPageInfo::OnInitDialog() {
  // The text is read once, at initialisation; DoDataExchange only ever writes it to the control.
  _text = ReadWizardText(_setup, "data\\info");
  UpdateData(false);
}

bool CWizardPageInfo::DoDataExchange(bool save) {
  if (!save) SetItemText(IDC_INFO_TEXT, WithCrLf(_text));
  return true;
}

// ---- licence

CWizardPageLicence::CWizardPageLicence(CSetupObject& setup) : CSetupWizardPage(IDD_SETUP_LICENCE, setup) {}

void CWizardPageLicence::OnInitDialog() {
  // The licence model is given this page's index in the sheet.
  _licence.Initialize(_setup, Sheet()->IndexOf(*this));
  UpdateData(false);
}

bool CWizardPageLicence::DoDataExchange(bool save) {
  if (save) {
    // Neither radio checked gives -1.
    _licence.radioIndex = IsChecked(IDC_LICENCE_AGREE)      ? kLicenceAgree
                          : IsChecked(IDC_LICENCE_DISAGREE) ? kLicenceDisagree
                                                            : -1;
  } else {
    SetChecked(IDC_LICENCE_AGREE, _licence.radioIndex == kLicenceAgree);
    SetChecked(IDC_LICENCE_DISAGREE, _licence.radioIndex == kLicenceDisagree);
    SetItemText(IDC_LICENCE_TEXT, WithCrLf(_licence.text));
  }
  return true;
}

bool CWizardPageLicence::OnCommand(int id, int code) {
  // Only clicks on the two licence radios are handled here; every other command returns false.
  if (code != BN_CLICKED || (id != IDC_LICENCE_AGREE && id != IDC_LICENCE_DISAGREE)) return false;
  // The controls are read first so radioIndex holds the click before Click decides the Back and
  // Next buttons.
  UpdateData(true);
  const WizardButtons buttons = _licence.Click(_setup, _licence.radioIndex);
  Sheet()->PostButtons(buttons.back, buttons.next);
  return true;
}

// ---- destination

CWizardPageDir::CWizardPageDir(CSetupObject& setup) : CSetupWizardPage(IDD_SETUP_DIR, setup), _destination(setup) {}

void CWizardPageDir::OnInitDialog() {
  // The edit control stops at kMaxFolderText, and DoDataExchange refuses a longer text by
  // returning false.
  SendMessageW(AsWindow(Item(IDC_DIR_FOLDER)), EM_LIMITTEXT, kMaxFolderText, 0);
  _destination.Initialize();
  ShowPictureFile("setup.bmp", IDC_DIR_PICTURE_AREA, IDC_DIR_PICTURE);
  UpdateData(false);
}

bool CWizardPageDir::DoDataExchange(bool save) {
  if (save) {
    const std::string folder = ItemText(IDC_DIR_FOLDER);
    if (folder.size() > kMaxFolderText) return false;
    _destination.folderText = folder;
  } else {
    SetItemText(IDC_DIR_FOLDER, _destination.folderText);
    SetItemText(IDC_DIR_SPACE, _destination.spaceText);
  }
  return true;
}

bool CWizardPageDir::OnSetActive() {
  // The space line is refreshed each time the page becomes active, before the base handler runs.
  _destination.RefreshSpaceText();
  return CSetupWizardPage::OnSetActive();
}

bool CWizardPageDir::OnWizardNext() {
  // The model is asked only when the base handler lets the page move on; any check other than
  // Accepted or SpaceUnknown keeps the page.
  if (!CSetupWizardPage::OnWizardNext()) return false;
  const DestinationCheck check = _destination.Next();
  return check == DestinationCheck::Accepted || check == DestinationCheck::SpaceUnknown;
}

bool CWizardPageDir::OnCommand(int id, int code) {
  if (id != IDC_DIR_CHANGE || code != BN_CLICKED) return false;
  // The typed text goes to the model first, so the browser starts there and a cancelled browse
  // still keeps the typed folder after UpdateData(false).
  _destination.folderText = ItemText(IDC_DIR_FOLDER);
  Browse();
  _destination.RefreshSpaceText();
  UpdateData(false);
  return true;
}

void CWizardPageDir::Browse() {
  // Keeps COM initialised for as long as the folder browser is open.
  Platform::win32::ComScope com;
  BrowseContext context{Wide(_destination.folderText), _setup.browseFolderName};
  wchar_t name[MAX_PATH] = L"";
  BROWSEINFOW info = BROWSEINFOW();
  info.hwndOwner = AsWindow(Window());
  info.pszDisplayName = name;
  info.ulFlags = BIF_STATUSTEXT;
  info.lpfn = &BrowseCallback;
  info.lParam = reinterpret_cast<LPARAM>(&context);
  PIDLIST_ABSOLUTE chosen = SHBrowseForFolderW(&info);
  // A cancelled browse returns null and leaves the folder unchanged; a choice without a
  // file-system path is not applied, but its item list is still freed.
  if (!chosen) return;
  wchar_t path[MAX_PATH];
  if (SHGetPathFromIDListW(chosen, path)) _destination.Browsed(Narrow(path));
  CoTaskMemFree(chosen);
}

// ---- DirectX

CWizardPageDrX::CWizardPageDrX(CSetupObject& setup) : CSetupWizardPage(IDD_SETUP_DIRECTX, setup) {}

void CWizardPageDrX::OnInitDialog() {
  SetItemText(IDC_DRX_VERSION, _setup.FormatDirectXVersion());
  UpdateData(false);
}

bool CWizardPageDrX::DoDataExchange(bool save) {
  if (save)
    _setup.installDirectX = IsChecked(IDC_DRX_INSTALL);
  else
    SetChecked(IDC_DRX_INSTALL, _setup.installDirectX);
  return true;
}

// ---- copying

CWizardPageSetup::CWizardPageSetup(CSetupObject& setup) : CSetupWizardPage(IDD_SETUP_COPYING, setup), _copying(setup) {}

void CWizardPageSetup::OnInitDialog() {
  HWND progress = AsWindow(Item(IDC_STP_PROGRESS));
  // The range 0 to 100 matches the percent values that the ticks carry.
  SendMessageW(progress, PBM_SETRANGE32, 0, 100);
  SendMessageW(progress, PBM_SETPOS, 0, 0);
  // The template texts are placeholders, never shown.
  SetItemText(IDC_STP_COPY_FROM, std::string());
  SetItemText(IDC_STP_COPY_TO, std::string());
  // The sound starts before the copying, and the timer is set only after Start, so the first tick
  // finds the copying under way.
  PlaySetupSound();
  _copying.Start();
  SetTimer(AsWindow(Window()), kCopyTimer, kCopyTimerPeriod, nullptr);
}

void CWizardPageSetup::PlaySetupSound() {
  for (const std::string& path : WizardFileCandidates(_setup, "data\\setup.wav")) {
    if (!Platform::FileExists(path.c_str())) continue;
    // Plays the first candidate that exists, asynchronously; SND_NODEFAULT keeps the system
    // default sound from playing when it cannot be played.
    PlaySoundW(Wide(path).c_str(), nullptr, SND_FILENAME | SND_ASYNC | SND_NODEFAULT);
    return;
  }
}

void CWizardPageSetup::OnTimer(uintptr_t id) {
  if (id != kCopyTimer) return;
  const CopyingTick tick = _copying.Tick();
  // A tick that did not run changes nothing on the page.
  if (!tick.ran) return;
  if (tick.finished) {
    // The timer is killed before the sheet ends, so no tick arrives after Finish.
    KillTimer(AsWindow(Window()), kCopyTimer);
    Sheet()->EndWithFinish();
    return;
  }
  Show(tick);
}

void CWizardPageSetup::Show(const CopyingTick& tick) {
  // A negative percent leaves the bar where it is.
  if (tick.percent >= 0) SendMessageW(AsWindow(Item(IDC_STP_PROGRESS)), PBM_SETPOS, WPARAM(tick.percent), 0);
  if (tick.sourceChanged) SetItemText(IDC_STP_COPY_FROM, tick.sourceText);
  if (tick.destinationChanged) SetItemText(IDC_STP_COPY_TO, tick.destinationText);
  // The picture index is checked against the setup's list before its file is loaded.
  if (tick.picture >= 0 && size_t(tick.picture) < _setup.pictures.size())
    ShowPictureFile(_setup.pictures[size_t(tick.picture)].file, IDC_STP_PICTURE_AREA, IDC_STP_PICTURE);
}

void CWizardPageSetup::OnDestroy() {
  // Stops any sound still playing and the timer, then lets the base class free the page's bitmaps.
  PlaySoundW(nullptr, nullptr, 0);
  KillTimer(AsWindow(Window()), kCopyTimer);
  CSetupWizardPage::OnDestroy();
}
