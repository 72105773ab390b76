// The setup script: lines, fields, references, directives and final steps.
#include "SetupFixture.h"

#include "Platform/Registry.h"
#include "Setup/SetupNames.h"

// Each case loads a whole text into the same object and compares the full list of lines. So
// SetScriptText must replace the lines of the case before it. CR LF and a lone LF both end a line,
// and empty lines are dropped. A CR that is not followed by LF stays in the line, so CR CR LF
// leaves one CR. Leading mark bytes are skipped before the first line.
TEST_F(SetupTest, LinesEndAtCrLfOrLoneLfAndSkipByteOrderMarksAndEmptyLines) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "A:One\r\n\r\nF:a:b\r\n", {"A:One", "F:a:b"}},
      {"LF", "A:One\n\nF:a:b\n", {"A:One", "F:a:b"}},
      {"mixed", "A:One\r\nF:a:b\nL:5\r\n\nQ:x:y", {"A:One", "F:a:b", "L:5", "Q:x:y"}},
      {"lone CR stays in the line", "A:One\rstill one\r\nL:5\r", {"A:One\rstill one", "L:5\r"}},
      {"CR CR LF keeps one CR", "A:x\r\r\nL:5", {"A:x\r", "L:5"}},
      {"byte-order mark", "\xEF\xBB\xBF" "A:x\nL:5", {"A:x", "L:5"}},
      {"UTF-16 mark bytes", "\xFF\xFE" "A:x", {"A:x"}},
  };
  for (const Case& c : cases) {
    _setup->SetScriptText(c.text);
    EXPECT_EQ(c.lines, _setup->scriptLines) << c.name;
  }
  // A line longer than the limit is cut, not split. The 1200 'x' characters give a second line of
  // 999 characters and no third line.
  _setup->SetScriptText("A:One\n" + std::string(1200, 'x'));
  ASSERT_EQ(2u, _setup->scriptLines.size());
  EXPECT_EQ(999u, _setup->scriptLines[1].size());
}

// Both passes must give the same three settings. The product name, key and size must carry no
// stray CR when the script uses LF only.
TEST_F(SetupTest, AnLfScriptIsReadLikeACrLfOne) {
  for (const char* end : {"\r\n", "\n"}) {
    _setup->SetScriptText(std::string("A:Demo") + end + "R:Software\\Demo" + end + "L:1234" + end);
    ASSERT_TRUE(_setup->InterpretSetupScript()) << "line end " << (end[0] == '\r' ? "CR LF" : "LF");
    EXPECT_EQ("Demo", _setup->productName);
    EXPECT_EQ("Software\\Demo", _setup->registryKey);
    EXPECT_EQ(1234, _setup->totalSize);
  }
}

TEST_F(SetupTest, ReferencesExpandAfterSplittingAndMissingKeysSayNotLocalized) {
  LoadTexts("GAME,\"Demo: Deluxe\"\nWRAP,$GAME!\nESC,\"a\\tb\\\\c\\q\"\n");
  EXPECT_EQ("Demo: Deluxe", LocalizeSetupText("GAME"));
  EXPECT_EQ("a\tb\\c\\q", LocalizeSetupText("ESC"));
  EXPECT_EQ("NOPE ... not localized!", LocalizeSetupText("NOPE"));
  // $WRAP expands to "$GAME!" and then further to "Demo: Deluxe!". %0 becomes the product name P.
  // %1 and a lone % are left as they are.
  std::string text = "x $WRAP %0 %1 100%";
  const std::string product = "P";
  EXPECT_TRUE(ExpandReferences(text, &product));
  EXPECT_EQ("x Demo: Deluxe! P %1 100%", text);
  std::string none = "%0 stays";
  // With no product given, a %0 makes ExpandReferences return false.
  EXPECT_FALSE(ExpandReferences(none, nullptr));

  // The line is split at colons before $GAME is expanded, so the colon inside the text stays part
  // of the product name instead of starting a new field.
  ASSERT_TRUE(Interpret({"A:$GAME", "L:1"}));
  EXPECT_EQ("Demo: Deluxe", _setup->productName);  // the colon made no field
}

// SELF refers to itself and PING and PONG refer to each other. Expansion must still return true,
// and the text must stay short, under 100 characters, instead of growing without end.
TEST_F(SetupTest, TextsThatReferToEachOtherInACircleStillEnd) {
  LoadTexts("SELF,\"a $SELF\"\nPING,x$PONG\nPONG,y$PING\nNAME,%0\n");
  for (const char* start : {"$SELF", "$PING"}) {
    std::string text = start;
    EXPECT_TRUE(ExpandReferences(text, nullptr));
    EXPECT_LT(text.size(), 100u) << start;
  }
  // A product name that looks like a reference stays as it is.
  std::string text = "$NAME";
  // %0 in NAME gives the product name "$NAME", and that inserted name is not expanded again, so
  // the result is "$NAME" and the expansion does not loop.
  const std::string product = "$NAME";
  EXPECT_TRUE(ExpandReferences(text, &product));
  EXPECT_EQ("$NAME", text);
}

// The A: line replaces %0 in the title set beforehand. "Q: license:no" has a leading blank, so it
// is not read as the license key and licensePage stays on from the line before. L:0x100 shows that
// a hex size is accepted.
TEST_F(SetupTest, DirectivesFillSettingsAndLists) {
  _setup->applicationTitle = "%0 Setup";
  ASSERT_TRUE(Interpret({
      "; comment", "A:Demo", "R:Software\\Demo", "G:Demo Group", "J:Demo Folder", "L:0x100",
      "Q:license:Yes", "Q: license:no", "Q:forceinstall:silent", "Q:directx:NO", "Q:info:only yes",
      "Q:allusers:no way", "Q:harddest:yes", "Q:registry:Path:string:hklm:Software\\Demo:x",
      "Q:registry:Path:dword:hklm:Software\\Demo:x", "Q:runapp:tools\\fix.exe.gz:-q",
      "F:data\\a.pak.gz:Data\\a.pak", "X:tmp.bin:tmp.bin", "SAD:Tool:tools\\t.exe:-x", "ST:Send:s.exe",
      "S:Game:game.exe", "P:pic1.bmp:1", "P:pic2.bmp:3", "Z:unknown",
  }));
  EXPECT_EQ("Demo Setup", _setup->applicationTitle);
  EXPECT_EQ("Software\\Demo", _setup->registryKey);
  EXPECT_EQ("Demo Group", _setup->startMenuGroup);
  EXPECT_EQ("Demo Folder", _setup->browseFolderName);
  EXPECT_EQ(256, _setup->totalSize);
  EXPECT_TRUE(_setup->licensePage);
  EXPECT_EQ(ForceInstall::Silent, _setup->forceInstall);
  EXPECT_EQ(DirectXMode::No, _setup->directx);
  EXPECT_TRUE(_setup->infoPage);
  EXPECT_FALSE(_setup->allUsersBoxShown);
  EXPECT_TRUE(_setup->hardDestination);
  // Of the two registry lines, only one is kept.
  EXPECT_EQ(1u, _setup->registryEntries.size());
  // Items are the runapp, F: and X: lines in script order. The runapp item loses its .gz ending in
  // the destination. It has no log names because no U:D line came before it. Shortcut lines (SAD,
  // ST, S) go to their own lists, not to items.
  ASSERT_EQ(3u, _setup->items.size());
  EXPECT_EQ("tools\\fix.exe", _setup->items[0].destination);
  EXPECT_TRUE(_setup->items[0].logNames.empty());
  EXPECT_EQ("tools\\fix.exe -q", _setup->programsToRun.at(0));
  EXPECT_EQ("Data\\a.pak", _setup->items[1].destination);
  const auto& desktop = _setup->shortcuts[int(ShortcutList::Desktop)];
  ASSERT_EQ(1u, desktop.size());
  EXPECT_EQ("tools\\t.exe", desktop[0].destination);
  EXPECT_EQ("-x", desktop[0].arguments);
  EXPECT_EQ(1u, _setup->shortcuts[int(ShortcutList::SendTo)].size());
  EXPECT_EQ(1u, _setup->shortcuts[int(ShortcutList::StartMenu)].size());
  // A picture's threshold is the total size times the weights of the pictures before it, divided
  // by the sum of all weights. With weights 1 and 3 and size 256, that gives 0 and then 64.
  ASSERT_EQ(2u, _setup->pictures.size());
  EXPECT_EQ(0u, _setup->pictures[0].threshold);
  EXPECT_EQ(64u, _setup->pictures[1].threshold);  // 256 * 1 / 4
  EXPECT_TRUE(_frontEnd.messages.empty());  // unknown lines are quiet outside debug
}

// Each of these is rejected: no L: line, size zero, a size that is not a number, or a disc line
// with only two fields. A disc line needs three fields, though the third may be empty.
TEST_F(SetupTest, ScriptsWithoutSizeOrWithShortDiscLinesAreRejected) {
  const std::vector<std::vector<std::string>> rejected = {
      {"A:Demo"}, {"L:0"}, {"L:lots"}, {"L:5", "C:label:test"},
  };
  // Each script gets a fresh object, so no setting from an earlier script can make a later one
  // pass.
  for (const auto& script : rejected) {
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    EXPECT_FALSE(Interpret(script)) << script.back();
  }
}

// In debug mode, each unrecognised line, including a line starting with //, gives one warning that
// quotes it. A line starting with "/:" gives none, so two messages are expected.
TEST_F(SetupTest, DebugModeReportsUnrecognizedLinesAndDoubleSlashComments) {
  _setup->debug = true;
  ASSERT_TRUE(Interpret({"L:1", "// note", "Z:x:y", "/:// fine"}));
  ASSERT_EQ(2u, _frontEnd.messages.size());
  EXPECT_EQ("Warning: The following setup.dat line was not recognized as command\n\n// note", _frontEnd.messages[0]);
  EXPECT_NE(std::string::npos, _frontEnd.messages[1].find("Z:x:y"));
}

// Each U:D pushes a log whose name is the program path with .log in place of .exe, and whose third
// field is the display text. Every item records the logs open when it was read. The third U:N pops
// an empty stack, and the script is still accepted.
TEST_F(SetupTest, UninstallLogsFollowTheOpenLogStack) {
  ASSERT_TRUE(Interpret({
      "L:1", "U:D:Uninst\\remove.exe:Demo:Demo Uninstall", "A:Demo", "F:a.txt:a.txt",
      "U:D:addon\\un.exe:Addon:Addon Uninstall", "F:b.txt:b.txt", "U:N", "F:c.txt:c.txt", "U:N",
      "F:d.txt:d.txt", "U:N", "U:P:P:text", "U:S:Temp", "U:F:x.tmp", "U:protect",
  }));
  ASSERT_EQ(2u, _setup->logs.size());
  EXPECT_EQ("Uninst\\remove.log", _setup->logs[0].name);
  EXPECT_EQ("Demo Uninstall", _setup->logs[0].displayText);
  // The add-on log lists both logs that were open when it was declared, with the outer one first.
  EXPECT_EQ((std::vector<std::string>{"Uninst\\remove.log", "addon\\un.log"}), _setup->logs[1].logNames);
  EXPECT_EQ((std::vector<std::string>{"Uninst\\remove.log"}), _setup->items[0].logNames);
  EXPECT_EQ(2u, _setup->items[1].logNames.size());
  EXPECT_EQ(1u, _setup->items[2].logNames.size());
  EXPECT_TRUE(_setup->items[3].logNames.empty());
  // The list holds only the first log, which was the only one open when the A: line came.
  EXPECT_EQ((std::vector<std::string>{"Uninst\\remove.log"}), _setup->applicationLogList);
  // For U:P, everything after the "U:P:" prefix is stored as it stands, colon included. U:S lines
  // go to deleteFolders and U:F lines go to deleteFiles.
  EXPECT_EQ("P:text", _setup->pTexts.at(0));
  EXPECT_EQ("Temp", _setup->deleteFolders.at(0));
  EXPECT_EQ("x.tmp", _setup->deleteFiles.at(0));
}

// The eleventh finishing action is dropped and the script is still accepted, so at most ten are
// kept.
TEST_F(SetupTest, ElevenFinishingActionsKeepTen) {
  std::vector<std::string> script = {"L:1"};
  for (int i = 0; i < 11; ++i) script.push_back("O:+:D:readme" + std::to_string(i) + ".txt");
  ASSERT_TRUE(Interpret(script));
  EXPECT_EQ(10u, _setup->finishingActions.size());
}

// Each CRC line is a name, a blank and a hex value. A line with no blank, like "noblank", is
// skipped. Names match regardless of case, and a ".gz" ending on either side is ignored.
// Characters after the eight hex digits, such as "zz", are ignored. An item with no matching line
// keeps hasCrc false.
TEST_F(SetupTest, CrcListSetsExpectedCrcsIgnoringGzAndCase) {
  Write(Src("setup.crc"), "data\\a.pak 1A2B3C4D\r\nnoblank\r\nDATA\\B.PAK.GZ ffffffffzz\r\n");
  ASSERT_TRUE(Interpret({"L:1", "F:data\\a.pak.gz:Data\\a.pak", "F:data\\b.pak:b", "F:c:c"}));
  EXPECT_TRUE(_setup->items[0].hasCrc);
  EXPECT_EQ(0x1A2B3C4Du, _setup->items[0].expectedCrc);
  EXPECT_EQ(0xFFFFFFFFu, _setup->items[1].expectedCrc);
  EXPECT_FALSE(_setup->items[2].hasCrc);
}

// Of two lines for one name (in any case, with or without ".gz") the later
// one counts, for every item of that name.
TEST_F(SetupTest, CrcListsLaterLineForANameCounts) {
  // Both "maps\one.map" lines name the same file, so the later value applies to the first two
  // items alike.
  Write(Src("setup.crc"), "maps\\one.map 11111111\r\nMAPS\\ONE.MAP.gz 22222222\r\nmaps\\two.map 33333333\r\n");
  ASSERT_TRUE(Interpret({"L:1", "F:maps\\One.map:a", "F:maps\\one.map.gz:b", "F:maps\\two.map:c"}));
  ASSERT_EQ(3u, _setup->items.size());
  EXPECT_EQ(0x22222222u, _setup->items[0].expectedCrc);
  EXPECT_EQ(0x22222222u, _setup->items[1].expectedCrc);
  EXPECT_EQ(0x33333333u, _setup->items[2].expectedCrc);
}

// The value read through the registry line ends in a separator, so joining it with "Sub\" must not
// double the separator.
TEST_F(SetupTest, DestinationFolderRules) {
  Platform::SetEnv("GK_TEST_FOLDER", "Env");
  {
    // The inner block closes the key before the script reads it.
    Platform::RegKey key;
    ASSERT_TRUE(key.Create(Platform::RegRoot::LocalMachine, "Software\\DemoPath"));
    ASSERT_TRUE(key.SetText("Path", "D:\\Games\\"));
  }
  struct Case {
    std::string line, destination;
  } cases[] = {
      {"I:N:C:\\Games\\Demo", "C:\\Games\\Demo"},
      {"I:N:C:\\%GK_TEST_FOLDER%\\x", "C:\\Env\\x"},
      {"I:other:%GK_TEST_FOLDER%\\x\\", "%GK_TEST_FOLDER%\\x\\"},
      {"I:temp:Demo\\", WithSeparator(ExpandEnvironment("%temp%")) + "Demo"},
      {"I:S:Demo:Software\\DemoPath:Path:Sub\\", "D:\\Games\\Sub"},
      {"I:S:Demo:Software\\DemoPath:Missing", ExpandEnvironment("%ProgramFiles%") + "\\Demo"},
  };
  for (const Case& c : cases) {
    _setup = std::make_unique<CSetupObject>(_frontEnd, _integration);
    ASSERT_TRUE(Interpret({"L:1", c.line}));
    EXPECT_EQ(c.destination, _setup->destinationDirectory) << c.line;
  }
  // The variable is removed so that later tests do not see it.
  Platform::SetEnv("GK_TEST_FOLDER", nullptr);
}
