/*
 * Checks a setup script against the files that will be packaged and the string table of installer
 * texts, collecting errors and warnings with their script line numbers. Checker splits the script
 * into lines and dispatches each one on the upper-cased first letter of its first field. It keeps
 * state across lines: whether discs are used, the L total, the open uninstall logs, A lines not
 * yet covered by a log, the count of finishing actions, and the first line of each $KEY reference.
 * Byte sizes from D, F, X and Q:runapp lines are summed to compare against the L total. Texts then
 * resolves the references once per language, and Run sorts the problems by line.
 */
#include "Tools/PackageKit/ScriptCheck.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <set>

#include "El/Install/SetupScriptLines.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/QStream/QStream.h"
#include "El/Stringtable/Stringtable.h"
#include "Es/RString.h"

namespace PackageKit {
namespace {

using SetupScript::Fields;
using SetupScript::Rest;

// Only ASCII letters, digits and '_' count, so a '$' followed by anything else starts no
// reference.
bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The keys of "$KEY" references in a text.
std::vector<std::string> References(const std::string& text) {
  // Example: "Go $Name_1, $ and $$X" gives "Name_1" and "X". The lone '$' and the first '$' of
  // "$$" are followed by no key character and are skipped, and the search resumes one character
  // on.
  std::vector<std::string> keys;
  for (size_t pos = text.find('$'); pos != std::string::npos; pos = text.find('$', pos + 1)) {
    size_t end = pos + 1;
    while (end < text.size() && IsKeyCharacter(text[end])) ++end;
    if (end > pos + 1) keys.push_back(text.substr(pos + 1, end - pos - 1));
  }
  return keys;
}

// Levenshtein distance kept in a single row: before each update, row[j] holds the previous row's
// value and diagonal holds its value at j-1. Example: "licence" against "license" gives 1.
size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<size_t> row(b.size() + 1);
  for (size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (size_t i = 1; i <= a.size(); ++i) {
    size_t diagonal = row[0];
    row[0] = i;
    for (size_t j = 1; j <= b.size(); ++j) {
      size_t up = row[j];
      // These are deletion, insertion, and substitution or match, in that order.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = up;
    }
  }
  return row[b.size()];
}

// How the value of one Q option is checked; minParts is used only by Parts, where values is the
// form shown in the message.
struct OptionRule {
  const char* name;
  enum Kind { YesNo, Choice, Contains, Text, Parts } kind;
  const char* values;  // Choice: "|"-separated; Contains: the word; Parts: minimum parts of the value
  int minParts;
};

const OptionRule kOptions[] = {
    {"directx", OptionRule::Choice, "silent|no|dialog", 0},
    {"openAL", OptionRule::Choice, "no|silent", 0},
    {"license", OptionRule::YesNo, nullptr, 0},
    {"info", OptionRule::Contains, "yes", 0},
    {"allusers", OptionRule::Contains, "no", 0},
    {"welcome", OptionRule::YesNo, nullptr, 0},
    {"showresultok", OptionRule::YesNo, nullptr, 0},
    {"forceinstall", OptionRule::Choice, "yes|no|silent", 0},
    {"harddest", OptionRule::YesNo, nullptr, 0},
    {"testVolumeLabel", OptionRule::YesNo, nullptr, 0},
    {"gameexplorer", OptionRule::Text, nullptr, 0},
    {"geplaytask", OptionRule::Parts, "NAME:PROGRAM:ARGUMENTS", 2},
    {"gesupporttask", OptionRule::Parts, "NAME:PROGRAM:ARGUMENTS", 2},
    {"filetype", OptionRule::Parts, "EXTENSION:CLASS:PROGRAM:ICON", 3},
    {"filetypeex", OptionRule::Parts, "EXTENSION:CLASS:PROGRAM:ICON:APPLICATION:VERSION", 5},
    {"firewall", OptionRule::Parts, "NAME:PROGRAM", 2},
    {"registry", OptionRule::Parts, "VALUE:string:ROOT:KEY:DATA", 5},
    {"runapp", OptionRule::Text, nullptr, 0},
};

const char* const kFolderTypes[] = {"documents", "desktop", "temp", "tmp", "S", "programs", "programfiles",
                                    "Sx86", "programs(x86)", "programfiles(x86)", "N"};

// Matches the limit of 10 named in the warning that FinishingAction gives.
constexpr size_t kMaxFinishingActions = 10;

class Checker {
 public:
  // Names are lower-cased so every lookup ignores ASCII case. When two game files lower-case to
  // the same name, the later index wins.
  explicit Checker(const ScriptCheckInput& in) : _in(in) {
    for (const std::string& name : in.dataFiles) _data.insert(LowerAscii(name));
    for (size_t i = 0; i < in.gameFiles.size(); ++i) _game[LowerAscii(in.gameFiles[i].name)] = i;
  }

  ScriptCheckResult Run();

 private:
  // The bool marks an error (true) or a warning (false).
  void Error(int line, const std::string& message) { _result.problems.push_back({line, true, message}); }
  void Warn(int line, const std::string& message) { _result.problems.push_back({line, false, message}); }
  void Line(const SetupScript::Line& line);
  void TooFew(int line, const Fields& f, const char* form);
  void Source(int line, const std::string& source, const char* what);
  void Folder(int line, const std::string& source);
  void Option(int line, const Fields& f);
  void Uninstall(int line, const Fields& f);
  void FinishingAction(int line, const std::string& text);
  void Texts();
  void WizardText(int line, const char* page, const char* option, const std::string& name);
  // The name used in messages, falling back to the path when no name was given.
  std::string TextsName() const { return _in.textsName.empty() ? _in.textsPath : _in.textsName; }
  // Each copied file counts, including files of 0 bytes, which is how Run tells "no files" from
  // "files of 0 bytes".
  void Copied(uint64_t bytes) {
    _result.copiedBytes += bytes;
    ++_result.copiedFiles;
  }

  const ScriptCheckInput& _in;
  ScriptCheckResult _result;
  std::set<std::string> _data;
  std::map<std::string, size_t> _game;
  bool _onDisc = false;
  int _totalSizeLine = 0;
  long long _totalSize = 0;
  std::vector<std::string> _openLogs;
  std::map<std::string, int> _logLines;  // log name (lower case) -> the line that opened it
  std::vector<int> _productLines;            // A lines read with no log open
  std::vector<int> _productLinesBeforeLogs;  // those a log was opened after
  size_t _finishingActions = 0;
  int _licenceLine = 0, _infoLine = 0;
  bool _licence = false, _info = false;
  std::map<std::string, int> _references;  // key -> first line
  std::vector<std::string> _languages;
};

// Texts must run after every line, because it needs the collected references and the licence and
// info flags.
ScriptCheckResult Checker::Run() {
  const std::vector<SetupScript::Line> lines = SetupScript::SplitLines(_in.script);
  for (const SetupScript::Line& line : lines) Line(line);
  // These are A lines seen while no log was open, for which a log was opened later.
  for (int line : _productLinesBeforeLogs)
    Warn(line, "the A line comes before the U lines that open the uninstall logs: the product's registrations"
               " (registry key, file types, registry values, firewall, Game Explorer) are recorded in no log and"
               " will not be uninstalled; put the A line after the U lines");
  _result.hasTotalSize = _totalSizeLine > 0;
  // The cases are tried in order: a zero total, a total that differs from the counted bytes
  // (checked only without discs, whose files are not counted), and discs without any L line.
  // Example: L:1000 while the D and F lines copy 1200 bytes gives the second error.
  if (_totalSizeLine && _totalSize == 0) {
    Error(_totalSizeLine, "the total size is 0: the installer rejects the script");
  } else if (_totalSizeLine && !_onDisc && uint64_t(_totalSize) != _result.copiedBytes) {
    Error(_totalSizeLine, "L:" + std::to_string(_totalSize) + " but the script copies " +
                              std::to_string(_result.copiedBytes) + " bytes (leave the L line out and the package"
                              " builder writes the total)");
  } else if (!_totalSizeLine && _onDisc) {
    Error(0, "the script copies files from discs (C lines): give the total size of what it copies with an L line");
  }
  // Without an L line the builder writes the counted total, so a count of 0 would be rejected. The
  // message depends on whether any file was counted.
  if (!_totalSizeLine && !_onDisc && _result.copiedBytes == 0)
    Error(0, _result.copiedFiles ? "the files the script copies hold 0 bytes, and the installer rejects a total size"
                                   " of 0: give one with an L line"
                                 : "the script copies no file (no D, F, X or Q:runapp line), and the installer"
                                   " rejects a total size of 0");
  Texts();
  // In line order, as a compiler lists them; those of no line last.
  std::stable_sort(_result.problems.begin(), _result.problems.end(), [](const CheckProblem& a, const CheckProblem& b) {
    return unsigned(a.line - 1) < unsigned(b.line - 1);
  });
  // _result is moved out, so Run gives a full result only once per Checker.
  return std::move(_result);
}

// Only a C line with too few fields makes the installer reject the script; other kinds are only
// ignored.
void Checker::TooFew(int line, const Fields& f, const char* form) {
  Error(line, "too few fields for a " + std::string(1, ToUpperAscii(f[0][0])) + " line (" + form + "): the installer " +
                  (ToUpperAscii(f[0][0]) == 'C' ? "rejects the script" : "ignores the line"));
}

void Checker::Line(const SetupScript::Line& l) {
  const int n = l.number;
  const Fields f = SetupScript::SplitFields(l.text);
  // References are taken from every line, comments and unknown directives included, before the
  // directive is even looked at.
  for (const std::string& key : References(l.text)) _references.emplace(key, n);
  if (f[0].empty()) return;
  const char d = ToUpperAscii(f[0][0]);
  switch (d) {
    case ';': return;
    case '/':
      // The warning is skipped only when a second field exists and begins with '/'.
      if (!(f.size() > 1 && !f[1].empty() && f[1][0] == '/'))
        Warn(n, "a line starting with '/' is ignored, but reported as unrecognized in debug mode: use ';' for comments");
      return;
    case 'A':
      // An A line needs a later log only while no log is open.
      if (_openLogs.empty()) _productLines.push_back(n);
      return;
    case 'C':
      if (f.size() < 4) return TooFew(n, f, "C:LABEL:TESTFILE:FOLDER");
      // From now on, D, F, X and runapp sources are not looked up and their sizes are not counted,
      // since they come from discs.
      _onDisc = true;
      return;
    case 'D':
      if (f.size() < 3) return TooFew(n, f, "D:SOURCE:DESTINATION");
      if (!_onDisc) Folder(n, f[1]);
      return;
    // E, O and W all go to FinishingAction with the whole line text.
    case 'E': case 'O': case 'W': FinishingAction(n, l.text); return;
    case 'F': case 'X':
      if (f.size() < 3) return TooFew(n, f, d == 'F' ? "F:SOURCE:DESTINATION" : "X:SOURCE:DESTINATION");
      if (!_onDisc) Source(n, f[1], "source file");
      return;
    case 'G': case 'J': case 'R': return;
    case 'I': {
      const std::string type = f.size() > 1 ? f[1] : std::string();
      bool known = false;
      for (const char* t : kFolderTypes) known = known || EqualIgnoringCase(type, t);
      if (!known)
        Warn(n, "'" + type + "' is no destination folder type (documents, desktop, temp, S, Sx86, N, ...): the"
                " folder '" + (f.size() > 2 ? f[2] : std::string()) + "' is taken literally");
      else if (EqualIgnoringCase(type, "N") && f.size() < 4)
        Error(n, "I:N takes a full path with a drive letter (I:N:C:\\Games\\Name)");
      return;
    }
    case 'L': {
      const std::string number = f.size() > 1 ? f[1] : std::string();
      char* end = nullptr;
      // Base 0 accepts decimal, 0x hex and leading-zero octal. Only text with no leading number
      // fails; trailing characters after a number pass. The last valid L line wins.
      long long size = std::strtoll(number.c_str(), &end, 0);
      if (end == number.c_str()) return Error(n, "'" + number + "' is not a number: the installer rejects the script");
      _totalSize = size;
      _totalSizeLine = n;
      return;
    }
    case 'P':
      if (f.size() < 3) return TooFew(n, f, "P:PICTURE:WEIGHT");
      // The picture is looked up among the data names, ignoring case.
      if (!_data.count(LowerAscii(f[1]))) Error(n, "the picture '" + f[1] + "' is not in the installer data (--data)");
      return;
    case 'Q':
      if (f.size() < 3) return TooFew(n, f, "Q:NAME:VALUE");
      Option(n, f);
      return;
    case 'S':
      if (f.size() < 3) return TooFew(n, f, "S:NAME:TARGET");
      return;
    case 'U': Uninstall(n, f); return;
    default:
      Error(n, "unknown directive '" + f[0] + "': the installer ignores the line");
      return;
  }
}

// Game files are searched first and add their size; a name found only in the installer data counts
// as a file of 0 bytes. Anything else is an error, with a hint when a near variant exists.
void Checker::Source(int line, const std::string& source, const char* what) {
  auto at = _game.find(LowerAscii(source));
  if (at != _game.end()) {
    Copied(_in.gameFiles[at->second].size);
    return;
  }
  if (_data.count(LowerAscii(source))) {  // the installer looks into its data first
    Copied(0);
    return;
  }
  std::string hint;
  std::string slashes = source;
  std::replace(slashes.begin(), slashes.end(), '/', '\\');
  // The hints are tried in order: the name with ".gz", '/' turned into '\\' (with or without
  // ".gz"), then the name without ".gz". Example: "data/a.txt" with the game file "data\\a.txt.gz"
  // gets the separator hint.
  if (_game.count(LowerAscii(source + ".gz")))
    hint = " (the package is compressed: the file is named '" + source + ".gz')";
  else if (_game.count(LowerAscii(slashes)) || _game.count(LowerAscii(slashes + ".gz")))
    hint = " (package names use '\\' between folders)";
  else if (source.size() > 3 && EqualIgnoringCase(source.substr(source.size() - 3), ".gz") &&
           _game.count(LowerAscii(source.substr(0, source.size() - 3))))
    hint = " (the package is not compressed: the file is named '" + source.substr(0, source.size() - 3) + "')";
  Error(line, std::string("the ") + what + " '" + source + "' is not among the game files" + hint);
}

// Every game file whose name starts with the source, ignoring case, is a match. A match is
// separated when the source is empty, ends in '\\', equals the name, or is followed in the name by
// '\\'.
void Checker::Folder(int line, const std::string& source) {
  std::vector<const ScriptCheckInput::GameFile*> matches;
  std::string bare;  // a match that only starts with the folder's name
  for (const ScriptCheckInput::GameFile& file : _in.gameFiles) {
    if (!StartsWithIgnoringCase(file.name, source)) continue;
    matches.push_back(&file);
    // Example: the source "maps" matches "maps\\a", which is separated, and "mapsold\\b", which is
    // not, so bare becomes "mapsold\\b" and the line is an error.
    const bool separated = source.empty() || source.back() == '\\' || file.name.size() == source.size() ||
                           file.name[source.size()] == '\\';
    if (!separated && bare.empty()) bare = file.name;
  }
  // A D line whose source holds only empty folders makes them.
  for (const std::string& folder : _in.emptyFolders)
    if (matches.empty() && StartsWithIgnoringCase(folder, source) &&
        (source.empty() || source.back() == '\\' || folder.size() == source.size() || folder[source.size()] == '\\'))
      return;
  if (matches.empty()) {
    std::string hint;
    if (source.find('/') != std::string::npos) hint = " (package names use '\\' between folders)";
    Error(line, "the folder '" + source + "' matches no game file" + hint);
    return;
  }
  if (!bare.empty()) {
    Error(line, "the folder '" + source + "' also takes '" + bare + "' (a D line copies every game file whose name"
                " starts with its source): end the source and the destination with '\\' ('" + source + "\\')");
    return;
  }
  // Sizes are added only when every match is separated.
  for (const ScriptCheckInput::GameFile* file : matches) Copied(file->size);
}

// The name is matched ignoring case, and the value is taken by Rest from the third field on.
void Checker::Option(int line, const Fields& f) {
  const std::string& name = f[1];
  const std::string value = Rest(f, 2);
  const OptionRule* rule = nullptr;
  for (const OptionRule& r : kOptions)
    if (EqualIgnoringCase(name, r.name)) rule = &r;
  if (!rule) {
    std::vector<std::string> names;
    for (const OptionRule& r : kOptions) names.push_back(r.name);
    // An unknown name gets the closest option name as a suggestion, when one is near enough.
    std::string close = ClosestName(name, names);
    Error(line, "unknown option '" + name + "'" + (close.empty() ? "" : " (did you mean '" + close + "'?)") +
                    ": the installer ignores the line");
    return;
  }
  const std::string option = rule->name;
  switch (rule->kind) {
    case OptionRule::YesNo:
      if (!EqualIgnoringCase(value, "yes") && !EqualIgnoringCase(value, "no"))
        return Error(line, "Q:" + option + " takes yes or no, not '" + value + "' (the setting stays as it was)");
      // The last Q:license line decides, so a later "no" turns the licence check off again.
      if (option == "license") {
        _licence = EqualIgnoringCase(value, "yes");
        _licenceLine = line;
      }
      return;
    case OptionRule::Choice: {
      std::string values = rule->values;
      bool ok = false;
      // Each '|'-separated alternative is compared, the last one included. For "silent|no|dialog"
      // the loop tests silent, no and dialog, then start passes the end and the loop stops.
      for (size_t start = 0; start <= values.size();) {
        size_t bar = values.find('|', start);
        if (bar == std::string::npos) bar = values.size();
        ok = ok || EqualIgnoringCase(value, values.substr(start, bar - start));
        start = bar + 1;
      }
      std::replace(values.begin(), values.end(), '|', ',');
      if (!ok) Error(line, "Q:" + option + " takes one of " + values + ", not '" + value + "' (the setting stays as it was)");
      return;
    }
    case OptionRule::Contains:
      // This is a case-sensitive substring test, so for info any value containing "yes", such as
      // "yes please", counts. "YES" gets the lower-case error instead.
      if (value.find(rule->values) == std::string::npos) {
        if (LowerAscii(value).find(rule->values) != std::string::npos)
          Error(line, "Q:" + option + " needs '" + rule->values + "' in lower case: '" + value + "' does nothing");
        else
          Warn(line, "Q:" + option + ":" + value + " does nothing (only '" + rule->values + "' changes the setting)");
        return;
      }
      // The info page check reports at the first Q:info line that turned it on.
      if (option == "info") {
        _info = true;
        if (!_infoLine) _infoLine = line;
      }
      return;
    case OptionRule::Text:
      // The program of runapp is checked and counted like a copied file.
      if (option == "runapp" && !_onDisc) Source(line, f[2], "program");
      return;
    case OptionRule::Parts: {
      Fields parts = SetupScript::SplitFields(value);
      // The value is split again, and its number of parts must reach the option's minParts.
      if (int(parts.size()) < rule->minParts)
        return Error(line, "Q:" + option + " takes " + rule->values + ": the installer ignores the line");
      // registry needs 5 parts, so parts[1] and parts[2] exist here.
      if (option == "registry" && (!EqualIgnoringCase(parts[1], "string") ||
                                   !(EqualIgnoringCase(parts[2], "hklm") || EqualIgnoringCase(parts[2], "hkcu") ||
                                     EqualIgnoringCase(parts[2], "hkcr"))))
        Error(line, "Q:registry takes VALUE:string:ROOT:KEY:DATA with the root hklm, hkcu or hkcr: the installer"
                    " drops the entry");
      return;
    }
  }
}

// S, F and P kinds need a name. Any line containing "protect" needs an open log. N closes the most
// recently opened log. Every other U line opens a log and needs five fields.
void Checker::Uninstall(int line, const Fields& f) {
  const std::string kind = f.size() > 1 ? f[1] : std::string();
  const char first = kind.empty() ? 0 : ToUpperAscii(kind[0]);
  if (first == 'S' || first == 'F' || first == 'P') {
    if (Rest(f, 2).empty()) Error(line, "too few fields for a U line (U:" + std::string(1, first) + ":NAME)");
    return;
  }
  // "protect" is searched case-sensitively anywhere from the second field on.
  if (Rest(f, 1).find("protect") != std::string::npos) {
    if (_openLogs.empty()) Warn(line, "U:protect with no uninstall log open: it marks nothing");
    return;
  }
  if (first == 'N') {
    if (_openLogs.empty()) Warn(line, "U:N closes no uninstall log: none is open");
    else _openLogs.pop_back();
    return;
  }
  if (f.size() < 5) {
    Error(line, "too few fields for a U line that opens an uninstall log (U:D:UNINSTALLER:NAME:TEXT): the"
                " installer ignores the line");
    return;
  }
  const std::string& uninstaller = f[2];
  const size_t dot = uninstaller.find_last_of('.');
  // The log takes the uninstaller's name with its last extension replaced: "uninst.exe" gives
  // "uninst.log". A name with no dot, or only a leading one, keeps its whole name: ".exe" gives
  // ".exe.log".
  const std::string log = (dot == std::string::npos || dot == 0 ? uninstaller : uninstaller.substr(0, dot)) + ".log";
  // Logs are keyed in lower case, so reopening one that differs only in case is reported, naming
  // the first line.
  auto [at, fresh] = _logLines.emplace(LowerAscii(log), line);
  if (!fresh)
    Error(line, "the uninstall log " + log + " was opened on line " + std::to_string(at->second) +
                    " already: a second U line for it empties what the first one recorded");
  _openLogs.push_back(log);
  // A lines read while no log was open become warnings now that a log opens after them.
  _productLinesBeforeLogs.insert(_productLinesBeforeLogs.end(), _productLines.begin(), _productLines.end());
  _productLines.clear();
}

// One counter covers E, O and W lines; the eleventh and later lines are warned about and not
// checked further.
void Checker::FinishingAction(int line, const std::string& text) {
  if (++_finishingActions > kMaxFinishingActions) {
    Warn(line, "more than 10 finishing actions: the installer ignores this one");
    return;
  }
  // The layout is fixed by position: ':' at 1, 3 and 5, the base letter at 4, and at least one
  // character after. "E:+:A:x" is the shortest line that passes; position 2 is not checked.
  const char base = text.size() > 4 ? ToUpperAscii(text[4]) : 0;
  if (text.size() < 7 || text[1] != ':' || text[3] != ':' || text[5] != ':' ||
      (base != 'A' && base != 'D' && base != 'S'))
    Error(line, "a finishing action reads KIND:+:BASE:TARGET|LABEL with the base A, D or S");
}

// The plain name in the data is enough. Otherwise the data must hold name#language for every
// language, compared in lower case. With no languages read, the page is always reported.
void Checker::WizardText(int line, const char* page, const char* option, const std::string& name) {
  if (_data.count(LowerAscii(name))) return;
  std::vector<std::string> missing;
  for (const std::string& language : _languages)
    if (!_data.count(LowerAscii(name + "#" + language))) missing.push_back(language);
  if (!_languages.empty() && missing.empty()) return;
  std::string which;
  for (const std::string& language : missing) which += (which.empty() ? "" : ", ") + name + "#" + language;
  Error(line, std::string("the ") + page + " page is on (" + option + ") but the installer data (--data) holds no " +
                  name + (which.empty() ? "" : " nor " + which) + ": the page would be empty");
}

void Checker::Texts() {
  std::string text;
  // text receives the preprocessed table, which is parsed again for each language.
  _languages = StringtableLanguages(_in.textsPath, &text);
  // These page checks run before the no-languages error, so they still report when the table has
  // no LANGUAGE row.
  if (_licence) WizardText(_licenceLine, "licence", "Q:license:yes", "data\\license");
  if (_info) WizardText(_infoLine, "information", "Q:info:yes", "data\\info");
  if (_languages.empty()) {
    Error(0, TextsName() + ": the string table has no LANGUAGE row naming its languages");
    return;
  }
  std::map<std::string, std::vector<std::string>> emptyIn;  // key -> languages
  std::set<std::string> absent;
  for (const std::string& language : _languages) {
    // Each language gets a fresh table parsed from the same text, so lookups give that language's
    // cells.
    Stringtable table("setupkit check", 0);
    QIStrStream in(text.data(), text.size());
    ParseStringtable(in, table, RString(language.c_str()), false);
    // References inside texts expand too.
    std::vector<std::pair<std::string, int>> pending(_references.begin(), _references.end());
    // Keys are tracked per language ignoring case, which ends reference loops. Nested keys take
    // the script line of the reference that led to them.
    std::set<std::string> seen;
    while (!pending.empty()) {
      auto [key, line] = pending.back();
      pending.pop_back();
      if (!seen.insert(LowerAscii(key)).second) continue;
      const LocalizedString* found = table.Find(key.c_str());
      if (!found) {
        // absent spans all languages, so a missing key is reported once.
        if (absent.insert(key).second)
          Error(line, "'$" + key + "' is not in the texts (" + TextsName() + "): the installer shows '" + key +
                          " ... not localized!'");
        continue;
      }
      if (found->_text.Length() == 0) emptyIn[key].push_back(language);
      for (const std::string& inner : References(found->_text.Data())) pending.emplace_back(inner, line);
    }
  }
  // Languages are appended in table order, so front() is the first language in which the key is
  // empty.
  for (const auto& [key, languages] : emptyIn) {
    std::string list;
    for (const std::string& language : languages) list += (list.empty() ? "" : ", ") + language;
    auto at = _references.find(key);
    const int line = at == _references.end() ? 0 : at->second;
    // An empty cell shows the first language's text; only a key that is
    // empty there too shows nothing at all.
    if (languages.front() == _languages.front())
      Error(line, "'$" + key + "' has no text in " + list);
    else
      Warn(line, "'$" + key + "' has no text in " + list + ": the installer shows its " + _languages.front() +
                        " text there");
  }
}

}  // namespace

std::string FormatProblem(const std::string& file, const CheckProblem& problem) {
  return file + (problem.line > 0 ? ":" + std::to_string(problem.line) : std::string()) +
         (problem.error ? ": error: " : ": warning: ") + problem.message;
}

bool HasErrors(const std::vector<CheckProblem>& problems) {
  return std::any_of(problems.begin(), problems.end(), [](const CheckProblem& p) { return p.error; });
}

ScriptCheckResult CheckSetupScript(const ScriptCheckInput& input) { return Checker(input).Run(); }

// The script is cut at its first NUL, "\r\n" is added when it ends without '\n', and the L line
// follows. Example: "D:a:b" with total 1200 gives "D:a:b\r\nL:1200\r\n"; an empty script gives
// "L:1200\r\n".
std::string WithTotalSize(const std::string& script, uint64_t total) {
  std::string out = script.substr(0, script.find('\0'));
  if (!out.empty() && out.back() != '\n') out += "\r\n";
  return out + "L:" + std::to_string(total) + "\r\n";
}

// Returns the fields after the first row whose first field is LANGUAGE (ignoring case), up to the
// first empty one. The result is empty when preprocessing fails or there is no such row.
std::vector<std::string> StringtableLanguages(const std::string& path, std::string* preprocessed) {
  CPreprocessorFunctions preprocessor;
  QOStrStream out;
  if (!preprocessor.Preprocess(out, path.c_str(), nullptr)) return {};
  std::string text(out.Str(), size_t(out.PCount()));
  if (preprocessed) *preprocessed = text;
  // The copy given back through preprocessed keeps the byte-order mark; only the header scan drops
  // it.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    const std::string line = text.substr(start, end - start);
    start = end + 1;
    // The header's fields: the languages up to the first empty one.
    std::vector<std::string> fields;
    std::string field;
    bool quoted = false;
    // At the end of the line a ',' is used to flush the last field. Quotes toggle the quoted state
    // and are dropped, and leading spaces and tabs are skipped. Example: LANGUAGE,
    // English,"German",,Notes gives English and German.
    for (size_t i = 0; i <= line.size(); ++i) {
      const char c = i < line.size() ? line[i] : ',';
      if (c == '"') quoted = !quoted;
      else if (c == ',' && !quoted) {
        fields.push_back(field);
        field.clear();
      } else if (!(field.empty() && (c == ' ' || c == '\t'))) {
        field += c;
      }
    }
    if (fields.empty() || !EqualIgnoringCase(fields[0], "LANGUAGE")) continue;
    std::vector<std::string> languages;
    for (size_t i = 1; i < fields.size() && !fields[i].empty(); ++i) languages.push_back(fields[i]);
    return languages;
  }
  return {};
}

// A candidate wins only with a distance below 3, below max(2, its length / 3 + 1), and below the
// best so far, so the first of equal candidates wins. Example: "licence" against "license" is 1,
// under both limits of 3. "info" allows only a distance of 1.
std::string ClosestName(const std::string& name, const std::vector<std::string>& names) {
  std::string best;
  size_t bestDistance = 3;
  for (const std::string& candidate : names) {
    size_t d = EditDistance(LowerAscii(name), LowerAscii(candidate));
    if (d < bestDistance && d < std::max<size_t>(2, candidate.size() / 3 + 1)) {
      best = candidate;
      bestDistance = d;
    }
  }
  return best;
}

}  // namespace PackageKit
