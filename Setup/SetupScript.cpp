// The setup script: reading it from the package, its directives, and the
// final steps after its last line (CRC list, expected CRCs, pictures).
#include <cmath>
#include <cstdlib>

#include "El/Install/PackageLayout.h"
#include "El/Install/SafePath.h"
#include "El/Install/SetupScriptLines.h"
#include "Es/RString.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

// ParseCrcList cuts each CRC list line to this many bytes before it looks for the blank, so a name
// and hex value must both fit within it.
constexpr size_t kMaxCrcLine = 1023;
// ReadRegistryText rejects a longer registry text, so a destination or shell folder whose registry
// value is longer falls back to the default path.
constexpr size_t kMaxRegistryText = 260;
// The per-user key whose "Personal" and "Desktop" values ShellFolder reads for the "documents" and
// "desktop" destination types.
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

using SetupScript::Fields;
using SetupScript::Rest;

// An index past the end gives an empty string, so callers can read optional fields without
// checking sizes. For example, Field applied to the fields of "L" with index 1 gives "".
std::string Field(const Fields& f, size_t n) { return n < f.size() ? f[n] : std::string(); }

// A text value of at most 260 bytes.
bool ReadRegistryText(Platform::RegRoot root, const std::string& key, const std::string& name, std::string* text) {
  Platform::RegKey reg;
  // The size test comes after the read, so a value over 260 bytes counts as absent, just like a
  // missing key or value.
  return reg.Open(root, key) && reg.GetText(name, text) && text->size() <= kMaxRegistryText;
}

// A registry entry of Q:registry: value name:"string":root:key:data.
bool IsRegistryEntry(const std::string& entry) {
  // The fields here are those of the option value alone: f[0] is the value name, f[1] the type,
  // f[2] the root, and a key and data must follow.
  Fields f = SetupScript::SplitFields(entry);
  Platform::RegRoot root;
  // Only "string" entries under one of three roots pass, and the root name must also parse. Option
  // drops any other entry without a message.
  return f.size() >= 5 && EqualIgnoringCase(f[1], "string") &&
         (EqualIgnoringCase(f[2], "hklm") || EqualIgnoringCase(f[2], "hkcu") || EqualIgnoringCase(f[2], "hkcr")) &&
         Platform::ParseRegRoot(f[2], &root);
}

// Any value other than yes or no (case ignored) leaves the setting as it was and returns false.
// Callers ignore the result, so the default stays.
bool ParseYesNo(const std::string& value, bool* setting) {
  if (EqualIgnoringCase(value, "yes")) *setting = true;
  else if (EqualIgnoringCase(value, "no")) *setting = false;
  else return false;
  return true;
}

// The folder of the "documents" and "desktop" types.
std::string ShellFolder(const char* value, const char* fallback) {
  std::string text;
  // The fallback is returned unexpanded. DestinationFromFields expands its %userprofile%
  // afterwards.
  return ReadRegistryText(Platform::RegRoot::CurrentUser, kShellFolders, value, &text) ? text : fallback;
}

// Applies script lines one at a time to the shared setup object. State carries from line to line
// only through that object (currentDisc, openLogStack), so order matters: a C line assigns the
// following F, X and D lines to its disc, and a U log line opens a log that later lines record
// into.
class ScriptInterpreter {
 public:
  explicit ScriptInterpreter(CSetupObject& s) : _s(s) {}
  // False when the line rejects the script.
  bool Line(const std::string& text);

 private:
  // Logged items get a copy of the logs open right now. Unlogged ones get an empty list, so no
  // uninstall log records them.
  std::vector<std::string> LoggedIn(bool logged) const { return logged ? _s.openLogStack : std::vector<std::string>(); }
  // False (the package is damaged) when the path would leave its folder.
  bool Confined(const std::string& path);
  bool ConfinedAction(const std::string& line);
  void AddFile(const Fields& f, bool logged);
  void AddFolder(const Fields& f);
  bool AddShortcut(const Fields& f);
  bool Option(const Fields& f);
  bool UninstallLog(const Fields& f);
  void AddPicture(const Fields& f);
  void Unrecognized(const Fields& f);

  // A reference, so the setup object must outlive the interpreter.
  CSetupObject& _s;
};

bool ScriptInterpreter::Line(const std::string& raw) {
  // Each field is expanded on its own, and the whole line is expanded too. Finishing actions keep
  // the expanded whole line because they are later read by column, not by field.
  Fields f = SetupScript::SplitFields(raw);
  for (std::string& field : f) ExpandReferences(field, nullptr);
  std::string line = raw;
  ExpandReferences(line, nullptr);
  // A line whose first field is empty does nothing and never rejects the script.
  if (f[0].empty()) return true;
  // Only the first letter chooses the command, case ignored. The rest of f[0] holds modifiers,
  // such as the 'N' that AddFolder reads and the 'A' and kind letters that AddShortcut reads.
  switch (ToUpperAscii(f[0][0])) {
    case ';': return true;
    case '/':
      // A '/' line is silent only when the next field also starts with '/'. Otherwise a debug run
      // warns about it, but the line never rejects the script.
      if (!(f.size() > 1 && !f[1].empty() && f[1][0] == '/')) Unrecognized(f);
      return true;
    case 'A':
      // The installer data folder is named after the product; step 100
      // deletes it with everything in it.
      if (!Confined(InstallerDataFolderName(Rest(f, 1)))) return false;
      _s.productName = Rest(f, 1);
      _s.applicationTitle = InsertProductName(_s.applicationTitle, _s.productName);
      // The logs open at the A line become the application's logs, which step 50 fills with the P
      // texts.
      _s.applicationLogList.insert(_s.applicationLogList.end(), _s.openLogStack.begin(), _s.openLogStack.end());
      return true;
    case 'C':
      // A C line with fewer than four fields rejects the script, unlike the D, F and X lines,
      // which skip short lines.
      if (f.size() < 4) return false;
      _s.discs.push_back({f[1], f[2], Rest(f, 3)});
      // The new disc becomes current, so the items that follow are taken from it.
      _s.currentDisc = int(_s.discs.size()) - 1;
      return true;
    case 'D':
      if (f.size() < 3) return true;
      if (!Confined(Rest(f, 2))) return false;
      AddFolder(f);
      return true;
    case 'E': case 'O': case 'W':
      // Lines past the limit are dropped unchecked and never reject the script.
      if (_s.finishingActions.size() < size_t(kMaxFinishingActions)) {
        if (!ConfinedAction(line)) return false;
        _s.finishingActions.push_back(line);
      }
      return true;
    case 'F': case 'X':
      if (f.size() < 3) return true;
      if (!Confined(Rest(f, 2))) return false;
      // F items are logged for uninstall; X items are copied but not logged.
      AddFile(f, ToUpperAscii(f[0][0]) == 'F');
      return true;
    case 'G':
      if (!Confined(Rest(f, 1))) return false;  // a folder below the Programs menu
      _s.startMenuGroup = Rest(f, 1);
      return true;
    case 'I': _s.destinationDirectory = _s.DestinationFromFields(f); return true;
    case 'J': _s.browseFolderName = Rest(f, 1); return true;
    case 'L': {
      const std::string number = Field(f, 1);
      char* end = nullptr;
      // Base 0 reads "0x100" as 256 and a leading 0 as octal. Only text with no leading number
      // rejects the line, and any trailing text is ignored.
      long long size = std::strtoll(number.c_str(), &end, 0);
      if (end == number.c_str()) return false;
      _s.totalSize = size;
      return true;
    }
    case 'P':
      if (f.size() >= 3) AddPicture(f);
      return true;
    case 'Q':
      // Q lines under three fields are ignored. Of the options, only runapp can reject the script.
      return f.size() < 3 || Option(f);
    case 'R': _s.registryKey = Rest(f, 1); return true;
    case 'S':
      return f.size() < 3 || AddShortcut(f);
    case 'U': return UninstallLog(f);
    default: Unrecognized(f); return true;
  }
}

// UnsafeRelativePath gives a reason text, or null for a path that stays in its folder.
bool ScriptInterpreter::Confined(const std::string& path) {
  const char* why = UnsafeRelativePath(path);
  if (!why) return true;
  _s.Log("refused: " + path + ": " + why);
  // The user sees the package-damaged CRC message naming the path; the reason appears only in the
  // log.
  _s.ShowSetupMessage(InsertPath(LocalizeSetupText("SETUP_STR_ERR_FILE_CRC"), path), {Ui::MessageIcon::Error});
  return false;
}

// A finishing action on the destination or the source folder names a file
// there (E: the program before the first blank).
bool ScriptInterpreter::ConfinedAction(const std::string& line) {
  // A line shorter than 7 characters has no target to check. In longer lines the base letter is at
  // column 4 and the target runs from column 6 up to the first '|'.
  if (line.size() < 7) return true;
  const char base = ToUpperAscii(line[4]);
  // Other bases (such as 'A' for built-in actions) name no file and pass.
  if (base != 'D' && base != 'S') return true;
  const size_t bar = line.find('|', 6);
  std::string target = line.substr(6, bar == std::string::npos ? std::string::npos : bar - 6);
  // If an E line's text from column 6 is "bin\game.exe -w|Play", the path checked is
  // "bin\game.exe".
  if (ToUpperAscii(line[0]) == 'E') target = target.substr(0, target.find(' '));
  return Confined(target);
}

// A weight that is no number of 0 or more (1e999, -1, nan) counts as 0:
// the thresholds are shares of the total size.
void ScriptInterpreter::AddPicture(const Fields& f) {
  double weight = std::atof(Rest(f, 2).c_str());
  // atof gives 0 for text that is not a number. The test is written as !(weight >= 0) so that NaN,
  // for which every comparison is false, fails it too.
  if (!(weight >= 0 && std::isfinite(weight))) {
    weight = 0;
    if (_s.debug)
      _s.ShowSetupMessage("Warning: The picture weight of the following setup.dat line is not a number of 0 or more;"
                          " it counts as 0\n\n" + Rest(f, 0),
                          SetupMessageStyle());
  }
  // The threshold starts at 0; InterpretSetupScript sets it once the weights and total size are
  // known.
  _s.pictures.push_back({f[1], weight, 0});
}

void ScriptInterpreter::AddFile(const Fields& f, bool logged) {
  CSetupFileItem item;
  item.source = f[1];
  item.destination = Rest(f, 2);
  item.logNames = LoggedIn(logged);
  item.disc = _s.currentDisc;
  item.volume = _s.sources.FindPackageFile(item.source);
  _s.items.push_back(item);
}

void ScriptInterpreter::AddFolder(const Fields& f) {
  CSetupFileItem item;
  item.source = f[1];
  item.destination = Rest(f, 2);
  // The letter is case-sensitive here: only "DN…" makes the folder unlogged.
  item.logNames = LoggedIn(f[0].size() < 2 || f[0][1] != 'N');
  item.disc = _s.currentDisc;
  item.folder = true;
  // A folder met before any C line is expanded into its files at once, from the source directory.
  if (item.disc < 0) {
    _s.ExpandFolder(item, _s.sourceDirectory, false);
  } else {
    _s.items.push_back(item);  // expanded once its disc is in
  }
}

bool ScriptInterpreter::AddShortcut(const Fields& f) {
  // For example, "SAD" means a desktop shortcut with arguments, "ST" a SendTo shortcut, and "S" or
  // any other letter the Start menu.
  const bool hasArguments = f[0].size() > 1 && ToUpperAscii(f[0][1]) == 'A';
  const size_t kindAt = hasArguments ? 2 : 1;
  const char kind = f[0].size() > kindAt ? ToUpperAscii(f[0][kindAt]) : 0;
  CSetupFileItem item;
  item.source = f[1];
  // With arguments, the destination is field 2 alone, and fields 3 onward are the arguments.
  item.destination = hasArguments ? f[2] : Rest(f, 2);
  if (hasArguments) item.arguments = Rest(f, 3);
  item.logNames = _s.openLogStack;
  // The link goes in its special folder (under the group), named as
  // CreateShortcuts names it; the target lies in the destination.
  std::string linkName = item.source;
  for (char& c : linkName)
    if (c == ':') c = ' ';
  // Both the link name and the target must stay in their folders, or the whole script is rejected.
  if (!Confined(linkName + ".lnk") || !Confined(item.destination)) return false;
  ShortcutList list = kind == 'D' ? ShortcutList::Desktop : kind == 'T' ? ShortcutList::SendTo : ShortcutList::StartMenu;
  _s.shortcuts[int(list)].push_back(item);
  return true;
}

bool ScriptInterpreter::Option(const Fields& f) {
  const std::string& name = f[1];
  const std::string value = Rest(f, 2);
  auto is = [&](const char* option) { return EqualIgnoringCase(name, option); };
  if (is("directx")) {
    if (EqualIgnoringCase(value, "silent")) _s.directx = DirectXMode::Silent;
    else if (EqualIgnoringCase(value, "no")) _s.directx = DirectXMode::No;
    else if (EqualIgnoringCase(value, "dialog")) _s.directx = DirectXMode::Dialog;
  } else if (is("openAL")) {
    if (EqualIgnoringCase(value, "no")) _s.installOpenAL = false;
    else if (EqualIgnoringCase(value, "silent")) _s.installOpenAL = true;
  } else if (is("license")) {
    ParseYesNo(value, &_s.licensePage);
  } else if (is("info")) {
    // These are substring tests: "info" turns on for any value containing "yes" and never turns
    // off here; "allusers" only ever turns the box off.
    if (value.find("yes") != std::string::npos) _s.infoPage = true;
  } else if (is("allusers")) {
    if (value.find("no") != std::string::npos) _s.allUsersBoxShown = false;
  } else if (is("welcome")) {
    ParseYesNo(value, &_s.welcomePage);
  } else if (is("showresultok")) {
    ParseYesNo(value, &_s.showResultOk);
  } else if (is("forceinstall")) {
    if (EqualIgnoringCase(value, "yes")) _s.forceInstall = ForceInstall::Yes;
    else if (EqualIgnoringCase(value, "no")) _s.forceInstall = ForceInstall::No;
    else if (EqualIgnoringCase(value, "silent")) _s.forceInstall = ForceInstall::Silent;
  } else if (is("harddest")) {
    ParseYesNo(value, &_s.hardDestination);
  } else if (is("testVolumeLabel")) {
    ParseYesNo(value, &_s.testVolumeLabel);
  } else if (is("gameexplorer")) {
    _s.gameExplorerFile = value;
  } else if (is("geplaytask")) {
    _s.playTasks.push_back(value);
  } else if (is("gesupporttask")) {
    _s.supportTasks.push_back(value);
  } else if (is("filetype")) {
    _s.fileTypes.push_back(value);
  } else if (is("filetypeex")) {
    _s.fileTypesEx.push_back(value);
  } else if (is("firewall")) {
    _s.firewallEntries.push_back(value);
  } else if (is("registry")) {
    if (IsRegistryEntry(value)) _s.registryEntries.push_back(value);
  } else if (is("runapp")) {
    CSetupFileItem item;
    item.source = f[2];
    // The source may be packed as .gz. The program is copied under its name without that suffix,
    // and the runner later starts it with field 3 as its arguments.
    item.destination = WithoutGz(f[2]);
    // The runner deletes the program once it has run.
    if (!Confined(item.destination)) return false;
    item.disc = _s.currentDisc;
    item.volume = _s.sources.FindPackageFile(item.source);
    _s.items.push_back(item);
    _s.programsToRun.push_back(item.destination + " " + Field(f, 3));
  }
  return true;
}

bool ScriptInterpreter::UninstallLog(const Fields& f) {
  const std::string kind = Field(f, 1);
  // The kind letter is compared case-insensitively; an empty kind matches none of the letters.
  const char first = kind.empty() ? 0 : ToUpperAscii(kind[0]);
  if (first == 'S') {
    if (!Confined(Rest(f, 2))) return false;
    _s.deleteFolders.push_back(Rest(f, 2));
  } else if (first == 'F') {
    if (!Confined(Rest(f, 2))) return false;
    _s.deleteFiles.push_back(Rest(f, 2));
  } else if (Rest(f, 1).find("protect") != std::string::npos) {
    for (const std::string& name : _s.openLogStack) _s.AddRecord(name, UninstallRecordKind::Protect, "protect");
  } else if (first == 'N') {
    // N closes the innermost open log. With none open it does nothing.
    if (!_s.openLogStack.empty()) _s.openLogStack.pop_back();
  } else if (first == 'P') {
    _s.pTexts.push_back(Rest(f, 2));
  } else if (f.size() >= 5) {
    CSetupLogFileItem log;
    log.uninstallerRelative = first == 'D';
    log.uninstallerPath = f[2];
    log.displayName = f[3];
    log.displayText = Rest(f, 4);
    const size_t dot = log.uninstallerPath.find_last_of('.');
    // The last extension is replaced: "uninst.exe" gives "uninst.log". A path whose only dot is
    // its first character keeps it, so ".exe" gives ".exe.log".
    log.name = (dot == std::string::npos || dot == 0 ? log.uninstallerPath : log.uninstallerPath.substr(0, dot)) + ".log";
    if (!Confined(log.name)) return false;  // written in the destination
    _s.openLogStack.push_back(log.name);
    // The new log's list holds itself and every log still open outside it.
    log.logNames = _s.openLogStack;
    _s.logs.push_back(log);
  }
  return true;
}

void ScriptInterpreter::Unrecognized(const Fields& f) {
  // Unknown commands are skipped silently unless the run is in debug mode.
  if (!_s.debug) return;
  _s.ShowSetupMessage("Warning: The following setup.dat line was not recognized as command\n\n" + Rest(f, 0),
                      SetupMessageStyle());
}

}  // namespace

// Each line is a name, a blank, then a hex CRC; the name ends at the first blank. For example,
// "data.pbo 1A2B" gives data.pbo with 0x1A2B. Lines without a blank are skipped, and hex that
// cannot be read gives 0.
std::vector<CCrcFile> ParseCrcList(const std::string& text) {
  std::vector<CCrcFile> list;
  ForEachLine(text, [&](std::string line) {
    if (line.size() > kMaxCrcLine) line.resize(kMaxCrcLine);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) return;
    list.push_back({line.substr(0, blank), uint32_t(std::strtoul(line.c_str() + blank + 1, nullptr, 16))});
  });
  return list;
}

void CSetupObject::SetScriptText(const std::string& bytes) {
  scriptLines.clear();
  // Replaces any earlier script; only the text of each line is kept.
  for (SetupScript::Line& line : SetupScript::SplitLines(bytes)) scriptLines.push_back(std::move(line.text));
}

bool CSetupObject::ReadSetupScript() {
  Platform::ByteRange bytes;
  std::string text;
  // A SETUP.DAT resource in the package is preferred. The setup.dat file beside the program is
  // read only when there is none, and failure comes only when both are missing.
  if (sources.FindSetupResource("SETUP.DAT", &bytes)) {
    text.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
  } else if (!Platform::ReadWholeFile(scriptPath.c_str(), &text)) {
    ShowSetupMessage(InsertPath(LocalizeSetupText("SETUP_STR_ERR_FILE_READ"), scriptPath), {Ui::MessageIcon::Error});
    result = ResultInternalError;
    return false;
  }
  SetScriptText(text);
  return true;
}

bool CSetupObject::InterpretSetupScript() {
  ScriptInterpreter interpreter(*this);
  // The first rejecting line stops here with the lists partly filled; Step0 then ends the run as
  // an error.
  for (const std::string& line : scriptLines)
    if (!interpreter.Line(line)) return false;
  currentDisc = -1;  // the copy loop asks for the discs in turn

  // The CRC list.
  ExtractInstallerData();
  std::string crcText;
  // The CRC list from the installer data is preferred, then setup.crc in the source folder. With
  // neither, the list is empty and no item gets an expected CRC.
  if (!Platform::ReadWholeFile((WithSeparator(InstallerDataFolder()) + "setup.crc").c_str(), &crcText)) {
    crcText.clear();
    if (!Platform::ReadWholeFile((sourceDirectory + "setup.crc").c_str(), &crcText)) crcText.clear();
  }
  crcFiles = ParseCrcList(crcText);
  // The digests count only from the installer data, which the program's
  // signature covers; a file beside it could say anything.
  std::string hashText;
  if (InstallerDataFolder().empty() ||
      !Platform::ReadWholeFile((WithSeparator(InstallerDataFolder()) + PackageLayout::kHashListName).c_str(), &hashText))
    hashText.clear();
  hashFiles = ParseHashList(hashText);
  // The range covers every item the script added, folders excepted.
  AssignExpectedCrcs(0, items.size());

  // Picture thresholds: each picture from its share of the total size.
  double weights = 0;
  for (const SetupPicture& p : pictures) weights += p.weight;
  double before = 0;
  for (SetupPicture& p : pictures) {
    // Weights too large to add up, or a negative total size, must not
    // give a threshold outside 0 .. total size.
    double share = weights > 0 ? before / weights : 0;
    if (!(share >= 0)) share = 0;
    if (share > 1) share = 1;
    const double threshold = std::floor(0.5 + double(totalSize) * share);
    // 1.8e19 lies just below 2^64, so the conversion stays in range; anything outside gives 0.
    p.threshold = threshold > 0 && threshold < 1.8e19 ? uint64_t(threshold) : 0;
    before += p.weight;
  }
  // A total size of 0, from a missing L line or "L:0", fails the script.
  return totalSize != 0;
}

// The range is half-open, [first, last), and is clipped to the item count. Folder items never get
// a CRC or digest.
void CSetupObject::AssignExpectedCrcs(size_t first, size_t last) {
  if (first >= last) return;
  // By name folded to lower case; of several lines for one name the last
  // counts. A map, not a scan of the list per item: both are as long as
  // the game has files.
  std::unordered_map<std::string, uint32_t> byName;
  byName.reserve(crcFiles.size());
  // Names are compared without .gz and in lower case, so "Data.pbo.gz" and "data.pbo" share one
  // key, and the later line wins.
  for (const CCrcFile& crc : crcFiles) byName[LowerAscii(WithoutGz(crc.name))] = crc.crc;
  for (size_t i = first; i < last && i < items.size(); ++i) {
    CSetupFileItem& item = items[i];
    if (item.folder) continue;
    auto found = byName.find(LowerAscii(WithoutGz(item.source)));
    if (found == byName.end()) continue;
    item.expectedCrc = found->second;
    item.hasCrc = true;
  }
  if (hashFiles.empty()) return;
  std::unordered_map<std::string, const CHashFile*> hashByName;
  hashByName.reserve(hashFiles.size());
  // The map points into hashFiles, so that list must not change while this runs.
  for (const CHashFile& hash : hashFiles) hashByName[LowerAscii(WithoutGz(hash.name))] = &hash;
  for (size_t i = first; i < last && i < items.size(); ++i) {
    CSetupFileItem& item = items[i];
    if (item.folder) continue;
    auto found = hashByName.find(LowerAscii(WithoutGz(item.source)));
    if (found != hashByName.end()) item.expectedSha256 = found->second->sha256;
  }
}

// For type N the folder spans fields 2 and 3 joined by ':', so "C" and "\Games" give "C:\Games".
// The registry key, value name and subfolder follow the folder.
std::string CSetupObject::DestinationFromFields(const Fields& f) const {
  const std::string type = Field(f, 1);
  const bool full = EqualIgnoringCase(type, "N");
  const std::string folder = full ? Field(f, 2) + ":" + Field(f, 3) : Field(f, 2);
  const size_t registryAt = full ? 4 : 3;
  const std::string key = Field(f, registryAt), value = Field(f, registryAt + 1), sub = Field(f, registryAt + 2);
  std::string text;
  // A readable text under HKLM takes precedence over the type.
  if (!key.empty() && !value.empty() && ReadRegistryText(Platform::RegRoot::LocalMachine, key, value, &text)) {
    std::string dest = WithSeparator(text) + sub;
    // A trailing separator is dropped unless it would leave fewer than 3 characters: "D:\Games\"
    // becomes "D:\Games", while "C:\" stays as it is.
    if (dest.size() >= 4 && (dest.back() == '\\' || dest.back() == '/')) dest.pop_back();
    return dest;
  }
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (EqualIgnoringCase(type, n)) return true;
    return false;
  };
  std::string dest;
  if (is({"documents"})) dest = ShellFolder("Personal", "%userprofile%\\My Documents") + "\\" + folder;
  else if (is({"desktop"})) dest = ShellFolder("Desktop", "%userprofile%\\Desktop") + "\\" + folder;
  else if (is({"temp", "tmp"})) dest = "%temp%\\" + folder;
  else if (is({"S", "programs", "programfiles"})) dest = "%ProgramFiles%\\" + folder;
  else if (is({"Sx86", "programs(x86)", "programfiles(x86)"}))
    dest = (Platform::GetEnv("ProgramFiles(x86)") ? "%ProgramFiles(x86)%\\" : "%ProgramFiles%\\") + folder;
  else if (full) return ExpandEnvironment(folder);
  else return folder;
  // Only the known types reach here, and their paths are expanded and trimmed.
  return TrimTrailingSeparator(ExpandEnvironment(dest));
}
