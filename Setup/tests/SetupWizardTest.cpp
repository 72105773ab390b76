// The wizard's rules: its pages, its buttons, the licence choice, the
// destination with its space line and checks, the copying page's tick and
// the result dialog's boxes.
#include "SetupFixture.h"

#include <map>

#include "Setup/SetupWizard.h"

namespace {

using P = WizardPage;

// A free-space query that answers as told and remembers where it asked.
struct FakeSpace {
  // A negative value stands for a failed query: the lambda then writes `error` through its pointer
  // and still returns the negative figure.
  int64_t free = 0;
  uint32_t error = 0;
  // Every root the page asked about, in order; the tests read the last one.
  std::vector<std::string> roots;
  // The lambda captures `this`, so the FakeSpace must outlive every page or navigator holding the
  // query.
  FreeSpaceQuery Query() {
    return [this](const std::string& root, uint32_t* e) {
      roots.push_back(root);
      if (free < 0) *e = error;
      return free;
    };
  }
};

}  // namespace

// Each case lists the script's option lines and the pages they should yield. With no options the
// wizard shows Welcome, Destination, DirectX and Copying. "Q:harddest:yes" drops Destination.
// "Q:DirectX:no" (in any case) and "Q:directx:silent" both drop the DirectX page.
TEST_F(SetupTest, PagesFollowTheScriptAndEndWithTheCopyingPage) {
  struct Case {
    std::vector<std::string> options;
    std::vector<WizardPage> pages;
  };
  const Case cases[] = {
      {{}, {P::Welcome, P::Destination, P::DirectX, P::Copying}},
      {{"Q:welcome:yes", "Q:allusers:no", "Q:license:yes", "Q:harddest:yes", "Q:DirectX:no"},
       {P::Welcome, P::Licence, P::Copying}},
      {{"Q:welcome:no", "Q:info:yes", "Q:license:yes", "Q:directx:silent"},
       {P::Information, P::Licence, P::Destination, P::Copying}},
      {{"Q:welcome:no", "Q:harddest:yes", "Q:directx:no"}, {P::Copying}},
  };
  for (const Case& c : cases) {
    // A fresh setup object for each case, so options from one script do not carry into the next.
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    std::vector<std::string> lines = {"L:1"};
    lines.insert(lines.end(), c.options.begin(), c.options.end());
    ASSERT_TRUE(Interpret(lines));
    // The option count is streamed so a failure names its case.
    EXPECT_EQ(c.pages, WizardPages(*_setup)) << c.options.size();
    // "Q:allusers:no" hides the welcome page's box.
    EXPECT_EQ(c.options.size() != 5, _setup->allUsersBoxShown) << c.options.size();
  }

  // Each page maps to a fixed dialog id, checked pair by pair.
  const std::map<WizardPage, int> ids = {{P::Welcome, 141},     {P::Information, 143}, {P::Licence, 142},
                                         {P::Destination, 106}, {P::DirectX, 108},     {P::Copying, 110}};
  for (const auto& [page, id] : ids) EXPECT_EQ(id, WizardPageDialogId(page));
  // The caption is the "$"-prefixed text key, not its localized text.
  EXPECT_STREQ("$SETUP_WIZARD_DIR_TITLE", WizardPageCaption(P::Destination));
}

TEST(WizardButtonsTest, BackAfterTheFirstPageNextUnlessTheLicenceIsRefusedNothingOnTheLast) {
  struct Case {
    int index, count;
    bool refused;
    int licenceIndex;
    bool back, next;
  };
  // The fields are index, count, refused, licence index, then the expected Back and Next. The last
  // page gets neither button. Back appears from index 1 on. A refusal blocks Next only on the
  // licence page itself: {2, 4, true, 1} still offers Next. A single page offers nothing.
  const Case cases[] = {
      {0, 4, false, -1, false, true}, {1, 4, false, -1, true, true},   {3, 4, false, -1, false, false},
      {1, 4, true, 1, true, false},   {2, 4, true, 1, true, true},     {0, 2, true, 0, false, false},
      {0, 2, false, 0, false, true},  {0, 1, false, -1, false, false},
  };
  for (const Case& c : cases) {
    const WizardButtons b = WizardButtonsFor(c.index, c.count, c.refused, c.licenceIndex);
    EXPECT_EQ(c.back, b.back) << c.index << "/" << c.count;
    EXPECT_EQ(c.next, b.next) << c.index << "/" << c.count;
  }
}

TEST_F(SetupTest, TheLicenceMustBeAgreedToAndKeepsItsChoice) {
  // Before the licence page is set up, the setup records no licence page.
  EXPECT_EQ(-1, _setup->licencePageIndex);
  WizardLicence licence;
  licence.Initialize(*_setup, 0);  // the licence page first, then the copying page
  EXPECT_EQ(kLicenceDisagree, licence.radioIndex);
  EXPECT_TRUE(_setup->licenceRefused);
  EXPECT_EQ(0, _setup->licencePageIndex);
  // This overload takes the refusal and the licence index from the setup, so the page's state
  // alone decides Next.
  EXPECT_FALSE(WizardButtonsFor(*_setup, 0, 2).next);

  // Back is offered on a click even though this is the first page.
  WizardButtons b = licence.Click(*_setup, kLicenceDisagree);
  EXPECT_TRUE(b.back);
  EXPECT_FALSE(b.next);
  b = licence.Click(*_setup, kLicenceAgree);
  EXPECT_TRUE(b.back);
  EXPECT_TRUE(b.next);
  // Agreeing clears the setup's refusal, so the setup-level button rule lets Next through as well.
  EXPECT_TRUE(WizardButtonsFor(*_setup, 0, 2).next);
  b = licence.Click(*_setup, kLicenceDisagree);
  EXPECT_FALSE(b.next);

  // Shown again after Back and Next: the page is not set up again.
  licence.Click(*_setup, kLicenceAgree);
  // A second Initialize keeps the earlier agreement rather than going back to Disagree.
  licence.Initialize(*_setup, 0);
  EXPECT_EQ(kLicenceAgree, licence.radioIndex);
  EXPECT_FALSE(_setup->licenceRefused);
}

TEST_F(SetupTest, InformationAndLicenceTextsPreferTheLanguageAndEndAtAZeroByte) {
  // The texts are read relative to the current folder, which is restored at the end.
  const std::string cwd = Platform::CurrentFolder();
  ASSERT_TRUE(Platform::SetCurrentFolder(Src("").c_str()));
  // A missing file yields an empty text.
  EXPECT_EQ("", ReadWizardText(*_setup, "data\\info"));
  // A 20-byte file with a zero at byte 13: only "plain licence" before it is kept.
  Write(Src("data/license"), std::string("plain licence\0hidden", 20));
  EXPECT_EQ("plain licence", ReadWizardText(*_setup, "data\\license"));
  // The "#"-suffixed language variant wins over the plain file, and its UTF-8 bytes pass through
  // unchanged.
  Write(Src("data/license#English"), "English licence \xC3\xA9");
  EXPECT_EQ("English licence \xC3\xA9", ReadWizardText(*_setup, "data\\license"));
  // An empty text in the language counts as none.
  Write(Src("data/license#English"), std::string("\0rest", 5));
  EXPECT_EQ("plain licence", ReadWizardText(*_setup, "data\\license"));
  WizardLicence licence;
  // Initialize also loads the licence text, here from the plain file because the variant is empty.
  licence.Initialize(*_setup, 2);
  EXPECT_EQ("plain licence", licence.text);
  Platform::SetCurrentFolder(cwd.c_str());
}

TEST(WizardDestinationTest, FolderTextsRootsAndBrowseResults) {
  const std::pair<const char*, const char*> folders[] = {
      {"C:\\", "C:\\"}, {"C:\\Games\\", "C:\\Games"}, {"C:\\Games", "C:\\Games"}, {"/srv/games/", "/srv/games"}};
  // One trailing separator is dropped, except that a drive root such as "C:\" stays whole.
  for (const auto& [in, out] : folders) EXPECT_EQ(out, InitialFolderText(in)) << in;

  const std::pair<const char*, const char*> browsed[] = {
      {"D:\\Games", "D:\\Games\\Demo"}, {"D:\\", "D:\\Demo"}, {"/srv/games/", "/srv/games/Demo"}};
  // The browsed folder gets a separator only when it lacks one, then the name.
  for (const auto& [in, out] : browsed) EXPECT_EQ(out, BrowseResult(in, "Demo")) << in;

  const std::pair<const char*, const char*> roots[] = {
      {"C:\\Games\\Demo", "C:\\"}, {"C:", "C:"}, {"/srv/games", "/srv/games"}, {"", ""}};
  // A drive path is reduced to its drive root. A bare "C:", a POSIX path and an empty string come
  // back unchanged.
  for (const auto& [in, out] : roots) EXPECT_EQ(out, SpaceQueryRoot(in)) << in;

  const std::pair<const char*, const char*> checks[] = {{"C:\\Games\\Demo\\", "C:\\"},
                                                        {"d:/x/", "d:/"},
                                                        {"\\\\server\\share\\", "\\\\server\\share\\"},
                                                        {"/srv/games/", "/srv/games/"}};
  // The check root keeps the drive's own separator ("d:/"). UNC and POSIX folders come back whole.
  for (const auto& [in, out] : checks) EXPECT_EQ(out, SpaceCheckRoot(in)) << in;

  // The need is the size times 1.1 plus 10485760 bytes, truncated. For 1 GiB: 1181116006.4 +
  // 10485760 gives 1191601766.
  EXPECT_EQ(int64_t(1073741824 * 1.1 + 10485760), RequiredSpace(1073741824));
  EXPECT_EQ(10485760, RequiredSpace(0));
}

TEST(WizardDestinationTest, TheSpaceTemplateTakesOnlyItsTwoNumbers) {
  struct Case {
    const char* format;
    const char* text;
  };
  const Case cases[] = {
      {"Space available: %.2f GB (Needed: %.2f GB)", "Space available: 1.00 GB (Needed: 1.11 GB)"},
      {"%5.1lf|%e", "  1.0|1.109766e+00"},
      {"100%% %f %f %f", "100% 1.000000 1.109766 %f"},
      {"%s %d %n %.1f", "%s %d %n 1.0"},
      {"trailing %", "trailing %"},
      {"", ""},
  };
  // Only the first two floating conversions are filled, and "%%" becomes "%". A third "%f", "%s",
  // "%d", "%n" and a lone trailing "%" stay literal. Width and "l" are honoured: "%5.1lf" gives "
  // 1.0".
  for (const Case& c : cases) EXPECT_EQ(c.text, FormatSpaceText(c.format, 1.0, 1.109765625)) << c.format;
}

TEST_F(SetupTest, TheDestinationPageShowsTheSpaceAndRefusesWhatDoesNotFit) {
  // The escaped backslash puts a literal backslash and "n" into the stored template.
  LoadTexts(
      "SETUP_WIZARD_DIR_SPACE_AVAILABLE,\"Space available: %.2f GB (Needed: %.2f GB)\\n\"\n"
      "SETUP_STR_NOT_ENOUGH_SPACE,too big\nSETUP_STR_PLEASE_SELECT_DIRECTORY,pick one\n");
  // With 1 GiB to copy and 1 GiB free, the need is 1191601766 bytes. That is 1.1097... GB, shown
  // as 1.11, so Next must refuse.
  _setup->totalSize = 1073741824;
  _setup->destinationDirectory = "C:\\Games\\";
  FakeSpace space;
  space.free = 1073741824;
  WizardDestination page(*_setup, space.Query());
  page.Initialize();
  // The real folder: on Linux the machine's, with "/" between folders.
  const std::string real = Platform::DisplayPath("C:\\Games");
  EXPECT_EQ(real, page.folderText);
  // Taken as stored: the "\n" stays two characters.
  EXPECT_EQ("Space available: 1.00 GB (Needed: 1.11 GB)\\n", page.spaceText);
  // Without a machine root the drive root is queried; otherwise the displayed folder itself is.
  EXPECT_EQ(Platform::MachineRoot().empty() ? "C:\\" : real, space.roots.back());

  EXPECT_EQ(DestinationCheck::NotEnoughSpace, page.Next());
  EXPECT_EQ("too big", _frontEnd.messages.back());
  // Taken as offered: the destination keeps its own spelling, as the logs
  // and the product key of earlier runs name it.
  EXPECT_EQ("C:\\Games\\", _setup->destinationDirectory);

  // Free space exactly equal to the need is accepted; one byte less (below) is refused.
  space.free = RequiredSpace(_setup->totalSize);
  // A browsed drive root gets the page's default folder name appended.
  page.Browsed("D:\\");
  EXPECT_EQ("D:\\Vanterra Interactive", page.folderText);
  EXPECT_EQ(DestinationCheck::Accepted, page.Next());
  // An accepted folder is stored with a trailing backslash.
  EXPECT_EQ("D:\\Vanterra Interactive\\", _setup->destinationDirectory);
  EXPECT_EQ("D:\\", space.roots.back());
  space.free = RequiredSpace(_setup->totalSize) - 1;
  EXPECT_EQ(DestinationCheck::NotEnoughSpace, page.Next());

  // Unreadable free space: the system's reason on the line; Next neither
  // refuses nor checks against a made-up figure.
  space.free = -1;
  space.error = Platform::ErrPathNotFound;
  page.folderText = "\\\\server\\share\\Demo";
  page.RefreshSpaceText();
  EXPECT_EQ(Platform::ErrorText(Platform::ErrPathNotFound), page.spaceText);
  // The message count is kept to prove that SpaceUnknown shows no message box.
  const size_t shown = _frontEnd.messages.size();
  EXPECT_EQ(DestinationCheck::SpaceUnknown, page.Next());
  EXPECT_EQ(shown, _frontEnd.messages.size());
  // An unknown figure still lets the folder through, stored with its backslash.
  EXPECT_EQ("\\\\server\\share\\Demo\\", _setup->destinationDirectory);

  // An empty folder is refused with the "select a directory" text.
  page.folderText.clear();
  EXPECT_EQ(DestinationCheck::EmptyFolder, page.Next());
  EXPECT_EQ("pick one", _frontEnd.messages.back());

  // Without the template the line stays empty.
  ClearStringtables();
  // Even with readable space, the missing template leaves the line empty.
  space.free = 5;
  page.RefreshSpaceText();
  EXPECT_EQ("", page.spaceText);
}

TEST_F(SetupTest, TheCopyingPageTickRunsTheStepsShowsProgressAndThePicturesInOrder) {
  // Three files of 100, 100 and 200 bytes, so each file's bytes are easy to trace in progress and
  // thresholds.
  Write(Src("data/a.bin"), std::string(100, 'a'));
  Write(Src("data/b.bin"), std::string(100, 'b'));
  Write(Src("data/c.bin"), std::string(200, 'c'));
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(Interpret({"L:400", "Q:openAL:no", "P:one.bmp:1", "P:two.bmp:1", "P:three.bmp:2", "F:data\\a.bin:a.bin",
                         "F:data\\b.bin:b.bin", "F:data\\c.bin:c.bin"}));
  _setup->copyBatchFiles = 1;  // every file is seen in turn
  WizardCopying page(*_setup);
  // Start moves the setup to step 10.
  page.Start();
  EXPECT_EQ(10, _setup->currentStep);

  // With the guard held, a tick does nothing and the step stays put, so timer ticks cannot
  // re-enter a running step.
  page.timerGuard = true;
  EXPECT_FALSE(page.Tick().ran);
  EXPECT_EQ(10, _setup->currentStep);
  page.timerGuard = false;

  std::vector<int> pictures;
  std::vector<std::string> sources;
  int lastPercent = 0;
  bool finished = false;
  // The loop is capped so that a copy which never finishes fails the test instead of hanging.
  for (int i = 0; i < 100000 && !finished; ++i) {
    const CopyingTick tick = page.Tick(0);  // one step a tick: every change is seen
    ASSERT_TRUE(tick.ran);
    finished = tick.finished;
    // A negative percent means no new figure; each figure given must be strictly higher than the
    // last.
    if (tick.percent >= 0) {
      EXPECT_GT(tick.percent, lastPercent);
      lastPercent = tick.percent;
    }
    if (tick.sourceChanged) sources.push_back(tick.sourceText);
    // A picture appears only once the copied bytes reach its threshold.
    if (tick.picture >= 0) {
      pictures.push_back(tick.picture);
      EXPECT_GE(_setup->CopyProgress().copiedBytes, _setup->pictures[tick.picture].threshold);
    }
    // While the copy runs between ticks, the loop waits a millisecond rather than spinning.
    if (!finished && _setup->IsCopyRunning()) Platform::SleepMilliseconds(1);
  }
  ASSERT_TRUE(finished);
  EXPECT_EQ(100, _setup->currentStep);
  // The finished page has released its guard.
  EXPECT_FALSE(page.timerGuard);
  // Progress is read in the copy step only: the last file ends the step
  // before its bytes are seen.
  EXPECT_GE(lastPercent, 50);
  // The three pictures appear once each, in script order, with thresholds 0, 100 and 200 bytes.
  EXPECT_EQ((std::vector<int>{0, 1, 2}), pictures);
  EXPECT_EQ((std::vector<uint64_t>{0, 100, 200}),
            (std::vector<uint64_t>{_setup->pictures[0].threshold, _setup->pictures[1].threshold,
                                   _setup->pictures[2].threshold}));
  // Each file's source line is reported once; the first starts with a space, and the third names
  // c.bin.
  ASSERT_EQ(3u, sources.size());
  EXPECT_EQ(' ', sources[0][0]);
  EXPECT_NE(std::string::npos, sources[2].find("c.bin"));
  EXPECT_EQ(std::string(200, 'c'), Read(Dest("c.bin")));
}

TEST_F(SetupTest, CancelOnTheCopyingPageAsksWithNoAsTheDefault) {
  LoadTexts("SETUP_STR_CANCEL_SETUP_VERIFY,really?\n");
  WizardCopying page(*_setup);
  _frontEnd.answerYes = false;
  // Answering No returns false, shows the cancel question and leaves the guard as it was.
  EXPECT_FALSE(page.ConfirmCancelHeld());
  EXPECT_EQ("really?", _frontEnd.messages.back());
  EXPECT_FALSE(page.timerGuard);
  _frontEnd.answerYes = true;
  // The setup-level question returns true on Yes.
  EXPECT_TRUE(ConfirmCancel(*_setup));
}

// A step's message box lets the user reach Cancel while that step runs: the
// answer must not release the step's guard, or the next tick re-enters.
TEST_F(SetupTest, CancelQuestionDuringAStepKeepsTheStepsGuard) {
  LoadTexts("SETUP_STR_CANCEL_SETUP_VERIFY,really?\n");
  WizardCopying page(*_setup);
  // The guard is set as if a step were running.
  page.timerGuard = true;
  _frontEnd.answerYes = false;
  EXPECT_FALSE(page.ConfirmCancelHeld());
  EXPECT_TRUE(page.timerGuard);
  EXPECT_FALSE(page.Tick().ran);
}

TEST(ResultDialogTest, BoxesLabelsTicksAndLayout) {
  const std::vector<std::string> actions = {
      "O:+:D:readme.txt|$SETUP_ACTION_SHOW_README",  // ticked, labelled
      "E:-:A:createdesktop",                         // no "|": no box
      "W:-:D:x|first|second",                        // the first "|" counts
      "E:+:A|label",                                 // "|" before character 7
      "E:+:A:|",                                     // empty label, still a box
  };
  // A box is shown only when a "|" sits at index 6 or later. The box is ticked when index 2 is
  // "+", and its label is everything after the first "|". A sixth action is absent, so its box
  // stays hidden.
  const std::array<ResultBox, kResultBoxCount> boxes = ResultBoxes(actions);
  struct Expected {
    bool shown, ticked;
    const char* label;
  };
  const Expected expected[] = {{true, true, "$SETUP_ACTION_SHOW_README"},
                               {false, false, ""},
                               {true, false, "first|second"},
                               {false, false, ""},
                               {true, true, ""},
                               {false, false, ""}};
  for (size_t i = 0; i < std::size(expected); ++i) {
    EXPECT_EQ(expected[i].shown, boxes[i].shown) << i;
    EXPECT_EQ(expected[i].ticked, boxes[i].ticked) << i;
    EXPECT_EQ(expected[i].label, boxes[i].label) << i;
  }
  // The boxes' ids run in order, except that the last two are swapped.
  const std::array<int, kResultBoxCount> ids = {1023, 1024, 1025, 1026, 1027, 1028, 1029, 1030, 1032, 1031};
  for (int i = 0; i < kResultBoxCount; ++i) EXPECT_EQ(ids[i], boxes[i].id);

  // No boxes gives 1033. With n boxes the reference is box n-1's id, and 10 or more stay at the
  // last box's id, 1031.
  const std::pair<size_t, int> references[] = {{0, 1033}, {1, 1023}, {2, 1024}, {9, 1032}, {10, 1031}, {12, 1031}};
  for (const auto& [count, id] : references) EXPECT_EQ(id, ResultLayoutReference(count)) << count;
  // The dialog's height is the OK button's top plus 30 in both cases. -1 puts OK at 70, and 260
  // puts it at 267.
  ResultLayout layout = LayoutResultDialog(-1, 23);
  EXPECT_EQ(70, layout.okTop);
  EXPECT_EQ(100, layout.clientHeight);
  layout = LayoutResultDialog(260, 23);
  EXPECT_EQ(267, layout.okTop);
  EXPECT_EQ(297, layout.clientHeight);
}

TEST_F(SetupTest, OnlyTheResultDialogsOkTicksActions) {
  LoadTexts("SETUP_ACTION_SHOW_README,Show %0 readme\n");
  // "A:Demo" supplies the name that replaces "%0" in the action's label.
  ASSERT_TRUE(Interpret({"L:1", "A:Demo", "E:+:A:nothing|$SETUP_ACTION_SHOW_README", "E:-:A:createdesktop"}));
  std::array<bool, kResultBoxCount> ticks{};
  ticks[0] = true;
  // Storing copies the tick array into the setup's ticked actions by position.
  StoreTickedActions(*_setup, ticks);
  EXPECT_TRUE(_setup->tickedActions[0]);
  EXPECT_FALSE(_setup->tickedActions[1]);
  // The "$" key is looked up and "%0" is filled with the name, giving "Show Demo readme".
  EXPECT_EQ("Show Demo readme", LocalizeWizardText(*_setup, ResultBoxes(_setup->finishingActions)[0].label));

  // A dialog closed without OK leaves every action unticked.
  _frontEnd.tickActions = false;
  _setup->destinationDirectory = Dest("");
  // The last step offers only the action with a box, localized; "createdesktop" has none.
  EXPECT_EQ(kStepEnd, _setup->RunStep(100));
  EXPECT_EQ((std::vector<std::string>{"Show Demo readme"}), _frontEnd.offered);
  for (bool ticked : _setup->tickedActions) EXPECT_FALSE(ticked);
}

TEST_F(SetupTest, TheNavigatorKeepsPageStateAcrossBackAndNext) {
  LoadTexts("SETUP_STR_NOT_ENOUGH_SPACE,too big\n");
  // 1000 bytes to copy need 1000 * 1.1 + 10485760 = 10486860 bytes, so 1 free byte is refused and
  // 1 << 30 later suffices.
  ASSERT_TRUE(Interpret({"L:1000", "Q:license:yes", "Q:directx:no"}));
  _setup->destinationDirectory = "C:\\Games\\";
  FakeSpace space;
  space.free = 1;
  WizardNavigator wizard(*_setup, space.Query());
  ASSERT_EQ((std::vector<WizardPage>{P::Welcome, P::Licence, P::Destination, P::Copying}), wizard.Pages());
  wizard.Activate();
  // The first page has nowhere to go back to.
  EXPECT_FALSE(wizard.Back());
  EXPECT_TRUE(wizard.Next());
  EXPECT_EQ(P::Licence, wizard.Page());
  EXPECT_FALSE(wizard.Next());  // refused until agreed
  wizard.ChooseLicence(kLicenceAgree);
  EXPECT_TRUE(wizard.Next());
  // Entering the destination page set its folder text from the setup's directory.
  EXPECT_EQ(Platform::DisplayPath("C:\\Games"), wizard.destination.folderText);
  EXPECT_FALSE(wizard.Next());  // one byte free
  EXPECT_EQ("too big", _frontEnd.messages.back());
  // Editing the folder and then going Back and Next tests that both pages keep their state.
  wizard.destination.folderText = "C:\\Other";
  EXPECT_TRUE(wizard.Back());
  EXPECT_EQ(kLicenceAgree, wizard.licence.radioIndex);
  EXPECT_TRUE(wizard.Next());
  EXPECT_EQ("C:\\Other", wizard.destination.folderText);  // not set up again
  space.free = 1 << 30;
  EXPECT_TRUE(wizard.Next());
  EXPECT_EQ(P::Copying, wizard.Page());
  // Leaving the destination page stores the edited folder with a trailing backslash.
  EXPECT_EQ("C:\\Other\\", _setup->destinationDirectory);
  // The copying page offers neither Back nor Next.
  EXPECT_FALSE(wizard.Buttons().back);
  EXPECT_FALSE(wizard.Buttons().next);

  // A licence page that comes first offers Back after a click, which leads nowhere.
  _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
  ASSERT_TRUE(Interpret({"L:1", "Q:welcome:no", "Q:license:yes", "Q:harddest:yes", "Q:directx:no"}));
  WizardNavigator first(*_setup, space.Query());
  first.Activate();
  first.ChooseLicence(kLicenceDisagree);
  EXPECT_TRUE(first.Buttons().back);
  // Back is shown after the click but fails, and the page stays on the licence.
  EXPECT_FALSE(first.Back());
  EXPECT_EQ(P::Licence, first.Page());
}

// A tick copies file after file until its time is used: small files do not
// go one a tick. Without time for more, it copies one and shows it.
TEST_F(SetupTest, ACopyingTickCopiesUntilItsTimeIsUsed) {
  std::vector<std::string> lines = {"L:400", "Q:openAL:no"};
  // Forty one-byte files, each with its own F line.
  for (int i = 0; i < 40; ++i) {
    Write(Src("data/f" + std::to_string(i)), "x");
    lines.push_back("F:data\\f" + std::to_string(i) + ":f" + std::to_string(i));
  }
  _setup->destinationDirectory = Dest("");
  ASSERT_TRUE(Interpret(lines));
  WizardCopying page(*_setup);
  page.Start();
  // A zero budget still runs one step, moving from 10 to 11.
  const CopyingTick first = page.Tick(0);
  EXPECT_TRUE(first.ran);
  EXPECT_EQ(11, _setup->currentStep);
  // A generous budget: everything is copied within one tick.
  const CopyingTick tick = page.Tick(60000);
  EXPECT_TRUE(tick.ran);
  EXPECT_NE(11, _setup->currentStep) << "the copy step was left before its end";
  // The copy list is emptied once every file is copied.
  EXPECT_TRUE(_setup->items.empty());
  for (int i = 0; i < 40; ++i) EXPECT_EQ("x", Read(Dest("f" + std::to_string(i))));
}
