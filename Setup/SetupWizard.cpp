// The setup wizard's rules, shared by every front end.
#include "Setup/SetupWizard.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <utility>

#include "El/Stringtable/Stringtable.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

// Sizes are shown in units of 1073741824 bytes (1024³).
constexpr double kGigabyte = 1073741824.0;
// 10485760 bytes is 10 × 1048576.
constexpr double kSpaceMargin = 10485760.0;  // room beyond the files themselves
constexpr size_t kSpaceTextLimit = 1023;

// The table is indexed by the WizardPage value, so its order has to follow that enum's order; two
// entries share the licence caption.
struct PageInfo {
  int dialog;
  const char* caption;
};
constexpr PageInfo kPages[] = {
    {141, "$SETUP_WIZARD_ALL_USERS_TITLE"}, {143, "$SETUP_WIZARD_LICENSE_TITLE"}, {142, "$SETUP_WIZARD_LICENSE_TITLE"},
    {106, "$SETUP_WIZARD_DIR_TITLE"},       {108, "$SETUP_WIZARD_DRX_TITLE"},     {110, "$SETUP_WIZARD_STP_TITLE"},
};

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

// The end of a printf floating-point conversion starting at `at` (after
// "%"), or npos when it is not one.
size_t FloatConversionEnd(const std::string& format, size_t at) {
  // Accepts flags, a width, a precision, one "l" or "L", and then one of "fFeEgGaA". For "%.2f",
  // with `at` on the ".", it returns the index just after "f". "%d" and "*" widths give npos.
  size_t i = at;
  while (i < format.size() && std::string("-+ #0").find(format[i]) != std::string::npos) ++i;
  while (i < format.size() && isdigit(static_cast<unsigned char>(format[i]))) ++i;
  if (i < format.size() && format[i] == '.') {
    ++i;
    while (i < format.size() && isdigit(static_cast<unsigned char>(format[i]))) ++i;
  }
  if (i < format.size() && (format[i] == 'l' || format[i] == 'L')) ++i;
  if (i < format.size() && std::string("fFeEgGaA").find(format[i]) != std::string::npos) return i + 1;
  return std::string::npos;
}

// One checked floating-point conversion of `value`; length modifiers go,
// since a double needs none.
std::string FormatOne(std::string conversion, double value) {
  // "%Lf" would make snprintf read a long double from a double argument, so both modifiers are
  // removed first; "%lf" is the same as "%f".
  conversion.erase(std::remove(conversion.begin(), conversion.end(), 'l'), conversion.end());
  conversion.erase(std::remove(conversion.begin(), conversion.end(), 'L'), conversion.end());
  char buffer[512];
  // snprintf returns the full length even when the output is cut, so the result is clamped to the
  // 511 characters the buffer holds. A negative return gives "".
  const int n = snprintf(buffer, sizeof buffer, conversion.c_str(), value);
  return n < 0 ? std::string() : std::string(buffer, std::min(size_t(n), sizeof buffer - 1));
}

}  // namespace

int WizardPageDialogId(WizardPage page) { return kPages[int(page)].dialog; }

const char* WizardPageCaption(WizardPage page) { return kPages[int(page)].caption; }

// Copying is always last. Destination is left out when the script fixes the folder, and DirectX is
// left out unless its mode is Dialog.
std::vector<WizardPage> WizardPages(const CSetupObject& setup) {
  std::vector<WizardPage> pages;
  if (setup.welcomePage) pages.push_back(WizardPage::Welcome);
  if (setup.infoPage) pages.push_back(WizardPage::Information);
  if (setup.licensePage) pages.push_back(WizardPage::Licence);
  if (!setup.hardDestination) pages.push_back(WizardPage::Destination);
  if (setup.directx == DirectXMode::Dialog) pages.push_back(WizardPage::DirectX);
  pages.push_back(WizardPage::Copying);
  return pages;
}

std::string LocalizeWizardText(const CSetupObject& setup, const std::string& text) {
  std::string out = text;
  ExpandReferences(out, &setup.productName);
  return out;
}

// Extracts the installer data first, so the first candidate can exist; the extracted copy comes
// before the one in the source directory.
std::vector<std::string> WizardFileCandidates(CSetupObject& setup, const std::string& name) {
  setup.ExtractInstallerData();
  return {setup.InstallerDataFolder() + "\\" + name, setup.sourceDirectory + name};
}

// The last page gets a default WizardButtons. Otherwise Back is offered from index 1 on, and Next
// is held back only on the licence page while the licence is refused. For example, index 1, count
// 4, refused, licence page 1 gives {true, false}.
WizardButtons WizardButtonsFor(int index, int count, bool licenceRefused, int licencePageIndex) {
  if (index >= count - 1) return {};
  return {index > 0, !(licenceRefused && index == licencePageIndex)};
}

WizardButtons WizardButtonsFor(const CSetupObject& setup, int index, int count) {
  return WizardButtonsFor(index, count, setup.licenceRefused, setup.licencePageIndex);
}

// The language-specific entry "name#language" is tried first and the plain name only if that is
// empty. Each text is cut at its first NUL byte.
std::string ReadWizardText(CSetupObject& setup, const std::string& name) {
  auto read = [&](const std::string& entry) {
    std::string text = setup.ReadPackageText(entry);
    const size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
  };
  std::string text = read(name + "#" + GetLanguage().Data());
  return text.empty() ? read(name) : text;
}

// Runs once per wizard. It starts on Disagree with the licence refused, so Next stays off until
// Agree is chosen, and it records the page index that WizardButtonsFor checks.
void WizardLicence::Initialize(CSetupObject& setup, int pageIndex) {
  if (initialized) return;
  initialized = true;
  radioIndex = kLicenceDisagree;
  setup.licenceRefused = true;
  setup.licencePageIndex = pageIndex;
  text = ReadWizardText(setup, "data\\license");
}

// Back is always reported as offered; WizardNavigator::Back refuses it on the first page.
WizardButtons WizardLicence::Click(CSetupObject& setup, int radio) {
  radioIndex = radio;
  setup.licenceRefused = radioIndex != kLicenceAgree;
  return {true, !setup.licenceRefused};
}

FreeSpaceQuery SystemFreeSpaceQuery() {
  // `error` must point somewhere; it is written only when the free space is negative (unknown).
  return [](const std::string& root, uint32_t* error) {
    const int64_t free = Platform::VolumeFreeSpace(root.c_str());
    if (free < 0) *error = Platform::LastError();
    return free;
  };
}

// 110% of the files plus the margin. 1073741824 bytes need 1181116006.4 + 10485760, truncated to
// 1191601766.
int64_t RequiredSpace(int64_t totalSize) { return int64_t(double(totalSize) * 1.1 + kSpaceMargin); }

std::string InitialFolderText(const std::string& destinationDirectory) {
  return TrimTrailingSeparator(destinationDirectory);
}

// "C:\Games\X" is queried at "C:\"; text without a backslash, such as a Linux path, is queried as
// written.
std::string SpaceQueryRoot(const std::string& folderText) {
  const size_t backslash = folderText.find('\\');
  return backslash == std::string::npos ? folderText : folderText.substr(0, backslash + 1);
}

// Only "X:\" or "X:/" at the start is cut to its three characters; any other directory is queried
// whole.
std::string SpaceCheckRoot(const std::string& destinationDirectory) {
  const std::string& d = destinationDirectory;
  const bool driveRoot = d.size() >= 3 && isalpha(static_cast<unsigned char>(d[0])) && d[1] == ':' && IsSeparator(d[2]);
  return driveRoot ? d.substr(0, 3) : d;
}

// The first floating-point conversion takes `available` and the second takes `needed`. "%%" gives
// "%". A third conversion, or one that is not floating-point, such as "%d", keeps its "%" and the
// rest is copied as text, so snprintf never sees a conversion without a double. "%.1f of %.1f GB"
// with 12.34 and 5 gives "12.3 of 5.0 GB".
std::string FormatSpaceText(const std::string& format, double available, double needed) {
  const double values[] = {available, needed};
  size_t used = 0;
  std::string out;
  for (size_t i = 0; i < format.size(); ++i) {
    if (format[i] != '%' || i + 1 == format.size()) {
      out += format[i];
      continue;
    }
    if (format[i + 1] == '%') {
      out += '%';
      ++i;
      continue;
    }
    const size_t end = FloatConversionEnd(format, i + 1);
    if (end == std::string::npos || used == 2) {
      out += '%';
      continue;
    }
    out += FormatOne(format.substr(i, end - i), values[used++]);
    i = end - 1;
  }
  return out;
}

std::string BrowseResult(const std::string& path, const std::string& folderName) {
  return WithSeparator(path) + folderName;
}

WizardDestination::WizardDestination(CSetupObject& setup, FreeSpaceQuery query)
    : _setup(setup), _query(std::move(query)) {}

// _shownDestination records the text as offered, so Next can tell whether the player changed it
// and keep the destination's own spelling if not.
void WizardDestination::Initialize() {
  // The real folder (on Linux not "C:\..."); the destination takes it as it is.
  folderText = Platform::DisplayPath(InitialFolderText(_setup.destinationDirectory)).substr(0, kMaxFolderText);
  _shownDestination = folderText;
  _initialDestination = _setup.destinationDirectory;
  RefreshSpaceText();
}

void WizardDestination::RefreshSpaceText() {
  uint32_t error = 0;
  const int64_t free = _query(SpaceQueryRoot(folderText), &error);
  if (free < 0) {
    spaceText = Platform::ErrorText(error);
    return;
  }
  const float available = float(double(free) / kGigabyte);
  // The same sum as RequiredSpace, shown in gigabytes.
  const float needed = float((double(_setup.totalSize) * 1.1 + kSpaceMargin) / kGigabyte);
  // Taken as stored: the template is no "$" reference and has no escapes.
  std::string text =
      FormatSpaceText(LocalizeStringIfFound("SETUP_WIZARD_DIR_SPACE_AVAILABLE").Data(), available, needed);
  if (text.size() > kSpaceTextLimit) text.resize(kSpaceTextLimit);
  spaceText = text;
}

void WizardDestination::Browsed(const std::string& path) {
  // The chosen folder gets the script's folder name appended; the text is cut to kMaxFolderText
  // like the initial one.
  folderText = BrowseResult(path, _setup.browseFolderName).substr(0, kMaxFolderText);
  RefreshSpaceText();
}

// Checks run in order: empty text, then the destination is set, then free space is checked at its
// root. SpaceUnknown is only logged, and WizardNavigator::Next still moves on after it.
DestinationCheck WizardDestination::Next() {
  const SetupMessageStyle exclamation{Ui::MessageIcon::Warning};
  if (folderText.empty()) {
    _setup.ShowSetupMessage(LocalizeSetupText("SETUP_STR_PLEASE_SELECT_DIRECTORY"), exclamation);
    return DestinationCheck::EmptyFolder;
  }
  // The folder as it was offered keeps the destination's own spelling, so
  // that the logs and the product key name it as every earlier run did.
  _setup.destinationDirectory =
      folderText == _shownDestination && !_initialDestination.empty() ? _initialDestination : WithSeparator(folderText);
  uint32_t error = 0;
  const int64_t free = _query(SpaceCheckRoot(_setup.destinationDirectory), &error);
  if (free < 0) {
    _setup.Log("free space unknown: " + std::string(Platform::ErrorText(error)));
    return DestinationCheck::SpaceUnknown;
  }
  if (free < RequiredSpace(_setup.totalSize)) {
    _setup.ShowSetupMessage(LocalizeSetupText("SETUP_STR_NOT_ENOUGH_SPACE"), exclamation);
    return DestinationCheck::NotEnoughSpace;
  }
  return DestinationCheck::Accepted;
}

// Clears the remembered paths, so the first tick that sees a copy in progress reports both of
// them.
void WizardCopying::Start() {
  percent = 0;
  lastSource.clear();
  lastDestination.clear();
  pictureIndex = 0;
  _setup.currentStep = 10;
}

// Returns ran=false while another tick holds the guard or after a cancel has been confirmed. The
// loop ends early when the step leaves 11 or the budget is spent. The remaining wait is rounded up
// to whole milliseconds, so 1.2 ms left waits 2.
CopyingTick WizardCopying::Tick(uint32_t budgetMilliseconds) {
  CopyingTick tick;
  if (timerGuard || _setup.cancelConfirmed) return tick;
  timerGuard = true;
  tick.ran = true;
  // The copy step goes on, file after file, until the tick's time is used:
  // one small file a tick would make the copy crawl.
  const uint64_t until = Platform::MonotonicNanoseconds() + uint64_t(budgetMilliseconds) * 1000000;
  for (;;) {
    if (!_setup.AdvanceSetup() || _setup.currentStep == 100) {
      _setup.StopCopy();
      tick.finished = true;
      timerGuard = false;
      return tick;
    }
    if (_setup.currentStep != 11 || _setup.cancelConfirmed) break;
    const uint64_t now = Platform::MonotonicNanoseconds();
    if (now >= until) break;
    const uint64_t left = (until - now + 999999) / 1000000;
    if (!_setup.WaitForCopy(uint32_t(left))) break;
  }
  if (_setup.currentStep == 11) {
    const CopyState progress = _setup.CopyProgress();
    // 512 bytes copied of 2048 gives 25. A zero or negative total gives 0, which avoids a division
    // by zero.
    const int position = _setup.totalSize <= 0
                             ? 0
                             : std::clamp(int(double(progress.copiedBytes) * 100 / double(_setup.totalSize)), 0, 100);
    // The percentage is reported only when it changes.
    if (position != percent) tick.percent = percent = position;
    if (progress.sourcePath != lastSource) {
      lastSource = progress.sourcePath;
      tick.sourceChanged = true;
      tick.sourceText = " " + Platform::DisplayPath(lastSource);
    }
    if (progress.destinationPath != lastDestination) {
      lastDestination = progress.destinationPath;
      tick.destinationChanged = true;
      tick.destinationText = " " + Platform::DisplayPath(lastDestination);
    }
    // One picture a tick at most, so each is shown once, in script order.
    if (pictureIndex < int(_setup.pictures.size()) && progress.copiedBytes >= _setup.pictures[pictureIndex].threshold)
      tick.picture = pictureIndex++;
  }
  timerGuard = false;
  return tick;
}

// Ticks that arrive while the question is open find the guard set and do nothing. The previous
// value is restored afterwards, so a tick that was already running keeps its own guard.
bool WizardCopying::ConfirmCancelHeld() {
  // The question may come while a tick's own message is open: that tick
  // still holds the guard when the question is answered.
  const bool held = timerGuard;
  timerGuard = true;
  const bool yes = ConfirmCancel(_setup);
  timerGuard = held;
  return yes;
}

bool ConfirmCancel(CSetupObject& setup) {
  // No is the default answer, so dismissing the question does not cancel.
  const SetupMessageStyle question{Ui::MessageIcon::Question, SetupButtons::YesNo, SetupAnswer::No};
  const bool yes =
      setup.ShowSetupMessage(LocalizeSetupText("SETUP_STR_CANCEL_SETUP_VERIFY"), question) == SetupAnswer::Yes;
  // Kept on the run itself: the window that asked may already be finishing.
  if (yes) setup.cancelConfirmed = true;
  return yes;
}

const std::array<int, kResultBoxCount> kResultBoxIds = {1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1032, 1031};

// Action i fills the box with id kResultBoxIds[i]; actions beyond kResultBoxCount are ignored. A
// text is shown only if it is longer than 6 characters with a "|" at index 6 or later. Its
// character 2 being "+" ticks the box. "a:+xyz|Run" gives a ticked box labelled "Run".
std::array<ResultBox, kResultBoxCount> ResultBoxes(const std::vector<std::string>& actions) {
  std::array<ResultBox, kResultBoxCount> boxes;
  for (int i = 0; i < kResultBoxCount; ++i) {
    ResultBox& box = boxes[i];
    box.id = kResultBoxIds[i];
    if (size_t(i) >= actions.size()) continue;
    const std::string& text = actions[i];
    const size_t bar = text.size() > 6 ? text.find('|', 6) : std::string::npos;
    if (bar == std::string::npos) continue;
    box.shown = true;
    box.ticked = text[2] == '+';
    box.label = text.substr(bar + 1);
  }
  return boxes;
}

// The reference is the last box in use; counts above kResultBoxCount use the last box, and zero
// actions use the message.
int ResultLayoutReference(size_t actionCount) {
  if (actionCount == 0) return kResultMessageId;
  return kResultBoxIds[std::min(actionCount, size_t(kResultBoxCount)) - 1];
}

// A negative bottom means no reference was found, and then OK goes at 70. A bottom of 100 with an
// OK height of 14 gives okTop 107 and clientHeight 128.
ResultLayout LayoutResultDialog(int referenceBottom, int okHeight) {
  ResultLayout layout;
  layout.okTop = referenceBottom >= 0 ? referenceBottom + 7 : 70;
  layout.clientHeight = layout.okTop + okHeight + 7;
  return layout;
}

void StoreTickedActions(CSetupObject& setup, const std::array<bool, kResultBoxCount>& ticked) {
  for (int i = 0; i < kResultBoxCount; ++i) setup.tickedActions[i] = ticked[i];
}

// One false flag per page, so each page loads its content on its first activation only.
WizardNavigator::WizardNavigator(CSetupObject& setup, FreeSpaceQuery query)
    : destination(setup, std::move(query)), _setup(setup), _pages(WizardPages(setup)), _initialized(_pages.size()) {}

// Revisiting Destination re-queries the space text, since free space may have changed in the
// meantime.
void WizardNavigator::Activate() {
  const bool first = !_initialized[size_t(_index)];
  _initialized[size_t(_index)] = true;
  switch (Page()) {
    case WizardPage::Information:
      if (first) information = ReadWizardText(_setup, "data\\info");
      break;
    case WizardPage::Licence:
      if (first) licence.Initialize(_setup, _index);
      break;
    case WizardPage::Destination:
      if (first)
        destination.Initialize();
      else
        destination.RefreshSpaceText();
      break;
    default: break;
  }
}

WizardButtons WizardNavigator::Buttons() const {
  // After a licence click, the buttons that click returned stand until the page changes.
  return _clicked ? _clickButtons : WizardButtonsFor(_setup, _index, int(_pages.size()));
}

bool WizardNavigator::Next() {
  if (!Buttons().next) return false;
  if (Page() == WizardPage::Destination) {
    const DestinationCheck check = destination.Next();
    // Only an empty folder or too little space keeps the wizard on Destination.
    if (check == DestinationCheck::EmptyFolder || check == DestinationCheck::NotEnoughSpace) return false;
  }
  ++_index;
  _clicked = false;
  Activate();
  return true;
}

bool WizardNavigator::Back() {
  // A licence click offers Back on a first page too; there is nothing before it.
  if (!Buttons().back || _index == 0) return false;
  --_index;
  _clicked = false;
  Activate();
  return true;
}

void WizardNavigator::ChooseLicence(int radio) {
  _clickButtons = licence.Click(_setup, radio);
  _clicked = true;
}
