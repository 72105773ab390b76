#include "Tools/PackageKit/DescriptionCheck.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "El/ParamFile/ParamFile.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "Es/AppFrame.h"
#include "Es/RString.h"
#include "Platform/File.h"

namespace PackageKit {
namespace {

// A root class whose members are classes, each holding only the listed keys.
struct KnownClass {
  const char* name;
  std::vector<std::string> keys;  // of each class inside it
};

const std::vector<std::string> kRootKeys = {
    "configApp", "displayName", "version", "isPatch", "targetDirectory", "appName", "steamApp", "steamRegKey",
    "steamToZelkPath", "name", "requiredForPatch", "requiredForAddons", "uninstallLog", "doNotInstallIntoSteam",
    "forceDistribution", "forceInstallAllFolder"};
const char* const kRequired[] = {"configApp", "displayName", "version", "isPatch"};

const std::vector<KnownClass> kClasses = {
    {"Distributions", {"scope", "name", "parent"}},
    {"WhatDistribution", {"file", "crc", "distributions"}},
    {"Shortcuts",
     {"source", "destination", "arguments", "workingDirectory", "startMenuGroup", "description",
      "includeDistributions", "excludeDistributions"}},
    {"UpdateRegistry", {"distributions", "registryUser", "registryPath", "registryName", "registryValue"}},
    {"FileAssociations", {"extension", "exeName", "registryClass", "iconNumber", "productName", "fileVersion"}},
    {"Commands", {"commandLine", "directory"}},
};

bool IsNameCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

// The line (1-based) at or after `from` where `name` is defined as a
// value, an array or a class; 0 when the text does not show it.
int DefinitionLine(const std::string& source, const std::string& name, int from) {
  // Both the text and the name are lowercased, so matching ignores case as the config does.
  const std::string lower = LowerAscii(source), key = LowerAscii(name);
  int line = 1;
  size_t lineStart = 0;
  for (size_t at = 0; at < lower.size(); ++at) {
    if (lower[at] == '\n') {
      ++line;
      lineStart = at + 1;
      continue;
    }
    // Lines before `from` are skipped, so an item is looked for after its enclosing class.
    if (line < from || lower.compare(at, key.size(), key) != 0) continue;
    // A match must stand as a whole word, so "name" does not match inside "displayName".
    if (at > lineStart && IsNameCharacter(lower[at - 1])) continue;
    size_t end = at + key.size();
    if (end < lower.size() && IsNameCharacter(lower[end])) continue;
    const std::string before = lower.substr(lineStart, at - lineStart);
    // Any "class" earlier on the line counts, so "class Shortcuts {" returns its line.
    if (before.find("class") != std::string::npos) return line;
    size_t next = lower.find_first_not_of(" \t", end);
    if (next == std::string::npos) continue;
    // Skips an array's brackets, so "files[] =" still counts as a definition.
    if (lower[next] == '[') next = lower.find_first_not_of(" \t", lower.find(']', next) + 1);
    if (next != std::string::npos && lower[next] == '=') return line;
  }
  return 0;
}

// Marked as an error, with a suggestion only when ClosestName finds one.
void Unknown(const std::string& name, const std::string& where, const std::vector<std::string>& known, int line,
             std::vector<CheckProblem>* problems) {
  const std::string close = ClosestName(name, known);
  problems->push_back({line, true,
                       "unknown key '" + name + "'" + where + (close.empty() ? "" : " (did you mean '" + close + "'?)") +
                           ": the patch program ignores it"});
}

// Gathers the parser's reports during one load.
class Capture : public AppFrameFunctions {
 public:
  // Installs itself for one parse and restores the previous functions when destroyed, so reports
  // are gathered only inside its scope.
  Capture() : _previous(CurrentAppFrameFunctions()) { SetAppFrameFunctions(this); }
  ~Capture() override { SetAppFrameFunctions(_previous); }
  // Log lines are passed on, not gathered as problems.
  void LogLine(const char* format, va_list args) override { _previous->LogLine(format, args); }
  void ReportError(const char* format, va_list args) override { _reports.push_back(Format(format, args)); }
  // The level is dropped; the report is gathered like any other error.
  void ReportErrorLevel(int, const char* format, va_list args) override { ReportError(format, args); }
  void ReportWarning(const char* format, va_list args) override { _reports.push_back(Format(format, args)); }
  void ReportFailure(const char* format, va_list args) override { _reports.push_back(Format(format, args)); }
  const std::vector<std::string>& Reports() const { return _reports; }

 private:
  static std::string Format(const char* format, va_list args) {
    return FormatReport(format, args);
  }
  AppFrameFunctions* _previous;
  std::vector<std::string> _reports;
};

// "File F, line N: TEXT" or "Preprocessor failed on file F - error E
// (source S, line N)." as a problem at its line.
CheckProblem FromReport(const std::string& report, bool error) {
  static const char kFile[] = "File ";
  if (report.compare(0, sizeof kFile - 1, kFile) == 0) {
    size_t line = report.find(", line ");
    size_t colon = line == std::string::npos ? line : report.find(": ", line);
    if (colon != std::string::npos) return {atoi(report.c_str() + line + 7), error, report.substr(colon + 2)};
  }
  // The last ", line " is taken, which is where the preprocessor's message puts its line.
  size_t line = report.rfind(", line ");
  if (report.find("Preprocessor failed") == 0 && line != std::string::npos)
    return {atoi(report.c_str() + line + 7), true, "the preprocessor fails here: " + report};
  return {0, error, report};
}

}  // namespace

// Works in three levels: root keys and classes, the classes inside a known class, and the keys
// inside those. Names at every level are compared ignoring case.
void CheckDescriptionKeys(ParamFile& file, const std::string& source, std::vector<CheckProblem>* problems) {
  std::vector<std::string> rootNames = kRootKeys;
  for (const KnownClass& c : kClasses) rootNames.push_back(c.name);
  for (int i = 0; i < file.GetEntryCount(); ++i) {
    ParamEntryPtr entry = file.GetEntry(i);
    if (!entry) continue;
    const std::string name = entry->GetName().Data();
    const int line = DefinitionLine(source, name, 1);
    const KnownClass* known = nullptr;
    for (const KnownClass& c : kClasses)
      if (LowerAscii(c.name) == LowerAscii(name)) known = &c;
    bool isKey = false;
    for (const std::string& k : kRootKeys) isKey = isKey || LowerAscii(k) == LowerAscii(name);
    if (!known && !isKey) {
      Unknown(name, "", rootNames, line, problems);
      continue;
    }
    // A root key given as a class is an error and is not looked into.
    if (isKey && entry->IsClass()) {
      problems->push_back({line, true, "'" + name + "' is a value, not a class"});
      continue;
    }
    if (!known) continue;
    if (!entry->IsClass()) {
      problems->push_back({line, true, "'" + name + "' is a class of classes, not a value"});
      continue;
    }
    for (int j = 0; j < entry->GetEntryCount(); ++j) {
      ParamEntryPtr item = entry->GetEntry(j);
      if (!item) continue;
      const std::string itemName = item->GetName().Data();
      const int itemLine = DefinitionLine(source, itemName, line ? line : 1);
      if (!item->IsClass()) {
        // Marked false, a warning, because the patch program only skips such items.
        problems->push_back({itemLine, false,
                             "'" + itemName + "' in " + known->name + " is not a class: the patch program skips it"});
        continue;
      }
      for (int k = 0; k < item->GetEntryCount(); ++k) {
        ParamEntryPtr value = item->GetEntry(k);
        if (!value) continue;
        const std::string valueName = value->GetName().Data();
        bool ok = false;
        for (const std::string& key : known->keys) ok = ok || LowerAscii(key) == LowerAscii(valueName);
        if (!ok)
          Unknown(valueName, std::string(" in ") + known->name + "." + itemName, known->keys,
                  DefinitionLine(source, valueName, itemLine ? itemLine : 1), problems);
      }
    }
  }
  // Missing required keys have no line to point at, so they get 0.
  for (const char* key : kRequired)
    if (!file.FindEntry(key)) problems->push_back({0, true, std::string("the required key '") + key + "' is missing"});
}

// Returns false only when the file cannot be read or is not found; parse errors come back as
// problems, with true.
bool CheckPatchDescription(const std::string& path, ParamFile* file, std::vector<CheckProblem>* problems) {
  std::string source;
  if (!Platform::ReadWholeFile(path.c_str(), &source)) return false;
  // A binarized description holds no lines to point at.
  const bool binary = source.compare(0, 4, std::string("\0raP", 4)) == 0;
  // Clearing the text makes every DefinitionLine return 0.
  if (binary) source.clear();
  // The preprocessor object is static, so the pointer handed to SetPreprocessorFunctions stays
  // valid after this call.
  static CPreprocessorFunctions preprocessor;
  SetPreprocessorFunctions(&preprocessor);
  LSError result;
  std::vector<std::string> reports;
  {
    // The scope ends Capture before the checks below, so only the parser's own reports are
    // gathered.
    Capture capture;
    result = file->Parse(path.c_str());
    reports = capture.Reports();
  }
  if (result == LSFileNotFound) return false;
  // The parser stops at its error, which it reports last; what it
  // reported before were warnings.
  for (size_t i = 0; i < reports.size(); ++i)
    problems->push_back(FromReport(reports[i], result != LSOK && i + 1 == reports.size()));
  if (result != LSOK) {
    // A failed parse that reported nothing still gets one problem.
    if (reports.empty()) problems->push_back({0, true, "not a valid config"});
    return true;
  }
  CheckDescriptionKeys(*file, source, problems);
  return true;
}

}  // namespace PackageKit
