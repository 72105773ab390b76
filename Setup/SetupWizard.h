// The setup wizard without its windows: which pages it has and in which
// order, when Back and Next are offered, the licence choice, the
// destination folder with its space line and its checks, one tick of the
// copying page, and the boxes of the result dialog. The Windows property
// sheet and the terminal wizard both draw these; neither decides them.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CSetupObject;

// The pages, in the order the wizard shows them.
enum class WizardPage { Welcome, Information, Licence, Destination, DirectX, Copying };

// The dialog resource of a page: 141, 143, 142, 106, 108, 110.
int WizardPageDialogId(WizardPage page);
// The caption of a page's dialog, a "$" reference ("$SETUP_WIZARD_DIR_TITLE").
const char* WizardPageCaption(WizardPage page);
// The pages the script asks for; the copying page always comes last.
std::vector<WizardPage> WizardPages(const CSetupObject& setup);

// A text of a wizard window as shown: "$" references and "%0" expanded.
std::string LocalizeWizardText(const CSetupObject& setup, const std::string& text);

// Files a page shows or plays ("data\\setupWelcome.bmp", "setup.bmp",
// "data\\setup.wav"): the installer data folder's copy first, then the
// source directory's. The installer data is extracted first.
std::vector<std::string> WizardFileCandidates(CSetupObject& setup, const std::string& name);

// --- buttons ---

struct WizardButtons {
  bool back = false;
  bool next = false;
};
// Back and Next for page `index` of `count`: Back after the first page, Next
// unless the licence is refused on the licence page; neither on the last
// (copying) page.
WizardButtons WizardButtonsFor(int index, int count, bool licenceRefused, int licencePageIndex);
WizardButtons WizardButtonsFor(const CSetupObject& setup, int index, int count);

// --- information and licence ---

// A text of the package in the current language: `name` + "#" + language
// name, else `name` alone ("data\\info", "data\\license"); up to its first
// zero byte. Empty when neither exists.
std::string ReadWizardText(CSetupObject& setup, const std::string& name);

constexpr int kLicenceAgree = 0;
constexpr int kLicenceDisagree = 1;

// The licence page's own state; the refusal and the page's index live on
// the setup object, where the button rule reads them.
struct WizardLicence {
  int radioIndex = kLicenceDisagree;
  std::string text;
  bool initialized = false;

  // First display only: "disagree", refused, the page's index, the text.
  void Initialize(CSetupObject& setup, int pageIndex);
  // A click on either radio button. The buttons to offer: Back always, even
  // on a first page; Next only when agreed.
  WizardButtons Click(CSetupObject& setup, int radio);
};

// --- destination ---

// Free bytes available to the caller on a folder or drive root; -1 on
// failure with the system's error code in `*error`.
using FreeSpaceQuery = std::function<int64_t(const std::string& root, uint32_t* error)>;
// Asks the platform (the volume that holds the folder decides).
FreeSpaceQuery SystemFreeSpaceQuery();

// The folder field takes at most this many characters.
constexpr size_t kMaxFolderText = 260;

// Bytes the installation needs: total size x 1.1 + 10 MiB.
int64_t RequiredSpace(int64_t totalSize);
// The folder field's first text: the destination with one trailing
// separator removed, unless that leaves less than a drive root.
std::string InitialFolderText(const std::string& destinationDirectory);
// Where the space line asks: up to and including the first "\" (all of the
// text when it has none).
std::string SpaceQueryRoot(const std::string& folderText);
// Where the Next check asks: the drive root of a drive path, else the
// destination itself (a network or native path).
std::string SpaceCheckRoot(const std::string& destinationDirectory);
// The space line's printf-style template with its two numbers (available,
// needed, in GB). Only floating-point conversions and "%%" are taken; any
// other conversion stays as written, so a template from a package never
// reads what was not passed.
std::string FormatSpaceText(const std::string& format, double available, double needed);
// What the browser's choice puts in the folder field: the path, a
// separator unless it ends in one, and the browse folder name.
std::string BrowseResult(const std::string& path, const std::string& folderName);

enum class DestinationCheck {
  Accepted,        // destination set; on to the next page
  EmptyFolder,     // "SETUP_STR_PLEASE_SELECT_DIRECTORY" shown, the page stays
  NotEnoughSpace,  // "SETUP_STR_NOT_ENOUGH_SPACE" shown, the page stays
  SpaceUnknown,    // free space unreadable: accepted without the check
};

class WizardDestination {
 public:
  explicit WizardDestination(CSetupObject& setup, FreeSpaceQuery query = SystemFreeSpaceQuery());

  std::string folderText;
  std::string spaceText;

  // First display: the folder text from the destination and the space line.
  void Initialize();
  // The space line for the current folder text: the product's template
  // "Space available: %.2f GB (Needed: %.2f GB)" filled in, or the system's
  // error text when the free space cannot be read.
  void RefreshSpaceText();
  // The user picked `path` in the folder browser.
  void Browsed(const std::string& path);
  // Next: shows the message of a refusal. True when the page may be left.
  // Free space that cannot be read refuses nothing: the copy itself reports
  // a full disk and rolls back.
  DestinationCheck Next();

 private:
  CSetupObject& _setup;
  FreeSpaceQuery _query;
  std::string _shownDestination;    // the folder text first shown
  std::string _initialDestination;  // the destination it was shown for
};

// --- copying page ---

// The share of the copying page's 100 ms timer period a tick may copy for;
// the rest is left to the window's messages.
constexpr uint32_t kCopyTickMilliseconds = 80;

// What one timer tick changed for the copying page to show.
struct CopyingTick {
  bool ran = false;       // false while the guard is set
  bool finished = false;  // the wizard ends with Finish
  int percent = -1;       // the progress position, -1 unchanged
  bool sourceChanged = false;
  std::string sourceText;  // a blank and the source path
  bool destinationChanged = false;
  std::string destinationText;  // a blank and the full destination path
  int picture = -1;             // the slide-show picture to show now, -1 none
};

class WizardCopying {
 public:
  explicit WizardCopying(CSetupObject& setup) : _setup(setup) {}

  // Keeps the tick from running a step while a question is open (a modal
  // message inside a step, the cancel question).
  bool timerGuard = false;
  int pictureIndex = 0;
  int percent = 0;
  std::string lastSource;
  std::string lastDestination;

  // Entering the page starts the installation (step 10).
  void Start();
  // Steps of the installation and what they changed; none once the user
  // has confirmed a cancel. The copy step runs again and again until the
  // budget is used; the other steps run one a tick. A budget of 0: one step.
  CopyingTick Tick(uint32_t budgetMilliseconds = kCopyTickMilliseconds);
  // Cancel on this page: asks first, with the run held meanwhile. True when
  // the user confirms.
  bool ConfirmCancelHeld();

 private:
  CSetupObject& _setup;
};

// The cancel question, No by default; true on Yes, which the setup object
// keeps (`cancelConfirmed`).
bool ConfirmCancel(CSetupObject& setup);

// --- result dialog ---

constexpr int kResultBoxCount = 10;
// The boxes in the order they serve the finishing actions.
extern const std::array<int, kResultBoxCount> kResultBoxIds;
constexpr int kResultMessageId = 1033;
constexpr int kResultOkId = 1;

struct ResultBox {
  int id = 0;
  bool shown = false;
  bool ticked = false;
  std::string label;  // as in the script; expand with LocalizeWizardText
};
// The ten boxes for the finishing actions: an action with a "|" at
// character 7 or later gets its box, labelled with the text after it and
// ticked when character 3 is "+". The others stay hidden.
std::array<ResultBox, kResultBoxCount> ResultBoxes(const std::vector<std::string>& actions);

// The control whose bottom places the OK button: the last action's box,
// shown or not, or the message when there is no action.
int ResultLayoutReference(size_t actionCount);
struct ResultLayout {
  int okTop = 0;
  int clientHeight = 0;
};
// Pixels of the client area; `referenceBottom` < 0 when there is no
// reference control.
ResultLayout LayoutResultDialog(int referenceBottom, int okHeight);

// OK: each box's state becomes its action's tick. Any other close stores
// nothing, so no action runs.
void StoreTickedActions(CSetupObject& setup, const std::array<bool, kResultBoxCount>& ticked);

// --- moving through the pages ---

// The wizard's place and its pages' state, for a front end that moves
// through the pages itself (a window system's sheet does that for its own).
class WizardNavigator {
 public:
  explicit WizardNavigator(CSetupObject& setup, FreeSpaceQuery query = SystemFreeSpaceQuery());

  const std::vector<WizardPage>& Pages() const { return _pages; }
  int Index() const { return _index; }
  WizardPage Page() const { return _pages[size_t(_index)]; }
  // The current page becomes active: its initialization on first display,
  // the destination's space line on every one.
  void Activate();
  // The buttons as the rule gives them, or as the last licence click set.
  WizardButtons Buttons() const;
  // True when the page changed; the destination page may refuse.
  bool Next();
  bool Back();
  // A click on the licence page's radio buttons.
  void ChooseLicence(int radio);

  WizardLicence licence;
  WizardDestination destination;
  std::string information;

 private:
  CSetupObject& _setup;
  std::vector<WizardPage> _pages;
  std::vector<bool> _initialized;
  int _index = 0;
  bool _clicked = false;
  WizardButtons _clickButtons;
};
