// The setup script: reading it from the package, its directives, and the
// final steps after its last line (CRC list, expected CRCs, pictures).
#include <cmath>
#include <cstdlib>

#include "El/Install/PackageLayout.h"
#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"
#include "Setup/SetupObject.h"
#include "Setup/SetupNames.h"
#include "Setup/SetupText.h"

namespace {

constexpr size_t kMaxScriptLine = 999;
constexpr size_t kMaxCrcLine = 1023;
constexpr size_t kMaxRegistryText = 260;
const char kShellFolders[] = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";

using Fields = std::vector<std::string>;

std::string Field(const Fields& f, size_t n) { return n < f.size() ? f[n] : std::string(); }

// Fields n, n+1, ... joined again with ":".
std::string Rest(const Fields& f, size_t n) {
  std::string out;
  for (size_t i = n; i < f.size(); ++i) out += (i > n ? ":" : "") + f[i];
  return out;
}

Fields Split(const std::string& line) {
  Fields fields;
  size_t start = 0;
  for (;;) {
    size_t colon = line.find(':', start);
    fields.push_back(line.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) return fields;
    start = colon + 1;
  }
}

char Upper(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool ReadWholeFile(const std::string& path, std::string* bytes) {
  const Platform::FileFunctions& f = Platform::Files();
  Platform::FileHandle h = f.OpenRead(path.c_str());
  if (!Platform::IsValid(h)) return false;
  char buffer[65536];
  int64_t n;
  while ((n = f.Read(h, buffer, sizeof buffer)) > 0) bytes->append(buffer, size_t(n));
  f.Close(h);
  return n == 0;
}

// A text value of at most 260 bytes.
bool ReadRegistryText(Platform::RegRoot root, const std::string& key, const std::string& name, std::string* text) {
  Platform::RegKey reg;
  return reg.Open(root, key) && reg.GetText(name, text) && text->size() <= kMaxRegistryText;
}

// A registry entry of Q:registry: value name:"string":root:key:data.
bool IsRegistryEntry(const std::string& entry) {
  Fields f = Split(entry);
  Platform::RegRoot root;
  return f.size() >= 5 && EqualNoCase(f[1], "string") &&
         (EqualNoCase(f[2], "hklm") || EqualNoCase(f[2], "hkcu") || EqualNoCase(f[2], "hkcr")) &&
         Platform::ParseRegRoot(f[2], &root);
}

bool ParseYesNo(const std::string& value, bool* setting) {
  if (EqualNoCase(value, "yes")) *setting = true;
  else if (EqualNoCase(value, "no")) *setting = false;
  else return false;
  return true;
}

// The folder of the "documents" and "desktop" types.
std::string ShellFolder(const char* value, const char* fallback) {
  std::string text;
  return ReadRegistryText(Platform::RegRoot::CurrentUser, kShellFolders, value, &text) ? text : fallback;
}

class ScriptInterpreter {
 public:
  explicit ScriptInterpreter(CSetupObject& s) : _s(s) {}
  // False when the line rejects the script.
  bool Line(const std::string& text);

 private:
  std::vector<std::string> LoggedIn(bool logged) const { return logged ? _s.openLogStack : std::vector<std::string>(); }
  void AddFile(const Fields& f, bool logged);
  void AddFolder(const Fields& f);
  void AddShortcut(const Fields& f);
  void Option(const Fields& f);
  void UninstallLog(const Fields& f);
  void Unrecognized(const Fields& f);

  CSetupObject& _s;
};

bool ScriptInterpreter::Line(const std::string& raw) {
  Fields f = Split(raw);
  for (std::string& field : f) ExpandReferences(field, nullptr);
  std::string line = raw;
  ExpandReferences(line, nullptr);
  if (f[0].empty()) return true;
  switch (Upper(f[0][0])) {
    case ';': return true;
    case '/':
      if (!(f.size() > 1 && !f[1].empty() && f[1][0] == '/')) Unrecognized(f);
      return true;
    case 'A':
      _s.productName = Rest(f, 1);
      _s.applicationTitle = InsertProductName(_s.applicationTitle, _s.productName);
      _s.applicationLogList.insert(_s.applicationLogList.end(), _s.openLogStack.begin(), _s.openLogStack.end());
      return true;
    case 'C':
      if (f.size() < 4) return false;
      _s.discs.push_back({f[1], f[2], Rest(f, 3)});
      _s.currentDisc = int(_s.discs.size()) - 1;
      return true;
    case 'D':
      if (f.size() >= 3) AddFolder(f);
      return true;
    case 'E': case 'O': case 'W':
      if (_s.finishingActions.size() < size_t(kMaxFinishingActions)) _s.finishingActions.push_back(line);
      return true;
    case 'F': case 'X':
      if (f.size() >= 3) AddFile(f, Upper(f[0][0]) == 'F');
      return true;
    case 'G': _s.startMenuGroup = Rest(f, 1); return true;
    case 'I': _s.destinationDirectory = _s.DestinationFromFields(f); return true;
    case 'J': _s.browseFolderName = Rest(f, 1); return true;
    case 'L': {
      const std::string number = Field(f, 1);
      char* end = nullptr;
      long long size = std::strtoll(number.c_str(), &end, 0);
      if (end == number.c_str()) return false;
      _s.totalSize = size;
      return true;
    }
    case 'P':
      if (f.size() >= 3) _s.pictures.push_back({f[1], std::atof(Rest(f, 2).c_str()), 0});
      return true;
    case 'Q':
      if (f.size() >= 3) Option(f);
      return true;
    case 'R': _s.registryKey = Rest(f, 1); return true;
    case 'S':
      if (f.size() >= 3) AddShortcut(f);
      return true;
    case 'U': UninstallLog(f); return true;
    default: Unrecognized(f); return true;
  }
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
  item.logNames = LoggedIn(f[0].size() < 2 || f[0][1] != 'N');
  item.disc = _s.currentDisc;
  item.folder = true;
  if (item.disc < 0) {
    _s.ExpandFolder(item, _s.sourceDirectory, false);
  } else {
    _s.items.push_back(item);  // expanded once its disc is in
  }
}

void ScriptInterpreter::AddShortcut(const Fields& f) {
  const bool hasArguments = f[0].size() > 1 && Upper(f[0][1]) == 'A';
  const size_t kindAt = hasArguments ? 2 : 1;
  const char kind = f[0].size() > kindAt ? Upper(f[0][kindAt]) : 0;
  CSetupFileItem item;
  item.source = f[1];
  item.destination = hasArguments ? f[2] : Rest(f, 2);
  if (hasArguments) item.arguments = Rest(f, 3);
  item.logNames = _s.openLogStack;
  ShortcutList list = kind == 'D' ? ShortcutList::Desktop : kind == 'T' ? ShortcutList::SendTo : ShortcutList::StartMenu;
  _s.shortcuts[int(list)].push_back(item);
}

void ScriptInterpreter::Option(const Fields& f) {
  const std::string& name = f[1];
  const std::string value = Rest(f, 2);
  auto is = [&](const char* option) { return EqualNoCase(name, option); };
  if (is("directx")) {
    if (EqualNoCase(value, "silent")) _s.directx = DirectXMode::Silent;
    else if (EqualNoCase(value, "no")) _s.directx = DirectXMode::No;
    else if (EqualNoCase(value, "dialog")) _s.directx = DirectXMode::Dialog;
  } else if (is("openAL")) {
    if (EqualNoCase(value, "no")) _s.installOpenAL = false;
    else if (EqualNoCase(value, "silent")) _s.installOpenAL = true;
  } else if (is("license")) {
    ParseYesNo(value, &_s.licensePage);
  } else if (is("info")) {
    if (value.find("yes") != std::string::npos) _s.infoPage = true;
  } else if (is("allusers")) {
    if (value.find("no") != std::string::npos) _s.allUsersBoxShown = false;
  } else if (is("welcome")) {
    ParseYesNo(value, &_s.welcomePage);
  } else if (is("showresultok")) {
    ParseYesNo(value, &_s.showResultOk);
  } else if (is("forceinstall")) {
    if (EqualNoCase(value, "yes")) _s.forceInstall = ForceInstall::Yes;
    else if (EqualNoCase(value, "no")) _s.forceInstall = ForceInstall::No;
    else if (EqualNoCase(value, "silent")) _s.forceInstall = ForceInstall::Silent;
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
    item.destination = WithoutGz(f[2]);
    item.disc = _s.currentDisc;
    item.volume = _s.sources.FindPackageFile(item.source);
    _s.items.push_back(item);
    _s.programsToRun.push_back(item.destination + " " + Field(f, 3));
  }
}

void ScriptInterpreter::UninstallLog(const Fields& f) {
  const std::string kind = Field(f, 1);
  const char first = kind.empty() ? 0 : Upper(kind[0]);
  if (first == 'S') {
    _s.deleteFolders.push_back(Rest(f, 2));
  } else if (first == 'F') {
    _s.deleteFiles.push_back(Rest(f, 2));
  } else if (Rest(f, 1).find("protect") != std::string::npos) {
    for (const std::string& name : _s.openLogStack) _s.AddRecord(name, 'Q', "protect");
  } else if (first == 'N') {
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
    log.name = (dot == std::string::npos || dot == 0 ? log.uninstallerPath : log.uninstallerPath.substr(0, dot)) + ".log";
    _s.openLogStack.push_back(log.name);
    log.logNames = _s.openLogStack;
    _s.logs.push_back(log);
  }
}

void ScriptInterpreter::Unrecognized(const Fields& f) {
  if (!_s.debug) return;
  _s.ShowSetupMessage("Warning: The following setup.dat line was not recognized as command\n\n" + Rest(f, 0),
                      SetupMessageStyle());
}

std::vector<CCrcFile> ParseCrcList(const std::string& text) {
  std::vector<CCrcFile> list;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() > kMaxCrcLine) line.resize(kMaxCrcLine);
    const size_t blank = line.find(' ');
    if (blank == std::string::npos) continue;
    list.push_back({line.substr(0, blank), uint32_t(std::strtoul(line.c_str() + blank + 1, nullptr, 16))});
  }
  return list;
}

}  // namespace

void CSetupObject::SetScriptText(const std::string& bytes) {
  std::string text = bytes.substr(0, bytes.find('\0'));
  if (text.size() >= 3) {
    if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
    else if (text.compare(0, 2, "\xFF\xFE") == 0 || text.compare(0, 2, "\xFE\xFF") == 0) text.erase(0, 2);
  }
  scriptLines.clear();
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    start = end + 2;
    // The line limit stands: a longer line is cut there.
    if (line.size() > kMaxScriptLine) line.resize(kMaxScriptLine);
    if (!line.empty()) scriptLines.push_back(line);
  }
}

bool CSetupObject::ReadSetupScript() {
  Platform::ByteRange bytes;
  std::string text;
  if (sources.FindSetupResource("SETUP.DAT", &bytes)) {
    text.assign(reinterpret_cast<const char*>(bytes.data), bytes.size);
  } else if (!ReadWholeFile(scriptPath, &text)) {
    ShowSetupMessage(InsertPath(LocalizeSetupText("SETUP_STR_ERR_FILE_READ"), scriptPath), {SetupIcon::Stop});
    result = ResultInternalError;
    return false;
  }
  SetScriptText(text);
  return true;
}

bool CSetupObject::InterpretSetupScript() {
  ScriptInterpreter interpreter(*this);
  for (const std::string& line : scriptLines)
    if (!interpreter.Line(line)) return false;
  currentDisc = -1;  // the copy loop asks for the discs in turn

  // The CRC list.
  ExtractInstallerData();
  std::string crcText;
  if (!ReadWholeFile(WithSeparator(InstallerDataFolder()) + "setup.crc", &crcText)) {
    crcText.clear();
    if (!ReadWholeFile(sourceDirectory + "setup.crc", &crcText)) crcText.clear();
  }
  crcFiles = ParseCrcList(crcText);
  // The digests count only from the installer data, which the program's
  // signature covers; a file beside it could say anything.
  std::string hashText;
  if (InstallerDataFolder().empty() ||
      !ReadWholeFile(WithSeparator(InstallerDataFolder()) + PackageLayout::kHashListName, &hashText))
    hashText.clear();
  hashFiles = ParseHashList(hashText);
  AssignExpectedCrcs(0, items.size());

  // Picture thresholds: each picture from its share of the total size.
  double weights = 0;
  for (const SetupPicture& p : pictures) weights += p.weight;
  double before = 0;
  for (SetupPicture& p : pictures) {
    p.threshold = weights > 0 ? uint64_t(std::floor(0.5 + double(totalSize) * before / weights)) : 0;
    before += p.weight;
  }
  return totalSize != 0;
}

void CSetupObject::AssignExpectedCrcs(size_t first, size_t last) {
  for (const CCrcFile& crc : crcFiles) {
    const std::string name = WithoutGz(crc.name);
    for (size_t i = first; i < last && i < items.size(); ++i) {
      CSetupFileItem& item = items[i];
      if (item.folder || !EqualNoCase(WithoutGz(item.source), name)) continue;
      item.expectedCrc = crc.crc;
      item.hasCrc = true;
    }
  }
  for (const CHashFile& hash : hashFiles) {
    const std::string name = WithoutGz(hash.name);
    for (size_t i = first; i < last && i < items.size(); ++i) {
      CSetupFileItem& item = items[i];
      if (!item.folder && EqualNoCase(WithoutGz(item.source), name)) item.expectedSha256 = hash.sha256;
    }
  }
}

std::string CSetupObject::DestinationFromFields(const Fields& f) const {
  const std::string type = Field(f, 1);
  const bool full = EqualNoCase(type, "N");
  const std::string folder = full ? Field(f, 2) + ":" + Field(f, 3) : Field(f, 2);
  const size_t registryAt = full ? 4 : 3;
  const std::string key = Field(f, registryAt), value = Field(f, registryAt + 1), sub = Field(f, registryAt + 2);
  std::string text;
  if (!key.empty() && !value.empty() && ReadRegistryText(Platform::RegRoot::LocalMachine, key, value, &text)) {
    std::string dest = WithSeparator(text) + sub;
    if (dest.size() >= 4 && (dest.back() == '\\' || dest.back() == '/')) dest.pop_back();
    return dest;
  }
  auto is = [&](std::initializer_list<const char*> names) {
    for (const char* n : names)
      if (EqualNoCase(type, n)) return true;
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
  return TrimTrailingSeparator(ExpandEnvironment(dest));
}
