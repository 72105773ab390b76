// setupkit stringtable get|list: texts of a CSV string table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Cli.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/QStream/QStream.h"
#include "El/Stringtable/Stringtable.h"
#include "Platform/File.h"
#include "Platform/Locale.h"

namespace setupkit {
namespace {

// The third field is true for --language, whose value is read with Value below, and false for
// --fallback, which is only tested with Has.
const std::vector<Option> kOptions = {{"--language", "-l", true}, {"--fallback", nullptr, false}};

// The fields of one CSV line.
std::vector<std::string> Fields(const std::string& line) {
  // Each '"' toggles the quoted state and is dropped. For example `x,"y,z"` gives ["x","y,z"], and
  // a doubled quote toggles twice, so `"a""b"` gives `ab`.
  std::vector<std::string> fields;
  std::string field;
  bool quoted = false;
  // The loop runs one past the end and treats that position as a comma, which flushes the last
  // field. So "" gives one empty field and "a,b," gives three.
  for (size_t i = 0; i <= line.size(); ++i) {
    char c = i < line.size() ? line[i] : ',';
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.push_back(field);
      field.clear();
    } else {
      field += c;
    }
  }
  return fields;
}

// The language columns of the table's header (the line that starts with
// LANGUAGE; rows before it are ignored), after preprocessing.
std::vector<std::string> LanguageColumns(const std::string& path) {
  CPreprocessorFunctions preprocessor;
  QOStrStream out;
  // If preprocessing fails, the result is empty. LoadTable treats an empty result as "no header
  // found" and skips its language check.
  if (!preprocessor.Preprocess(out, path.c_str(), nullptr)) return {};
  std::string text(out.Str(), size_t(out.PCount()));
  // Without this the first field would start with those bytes and never equal LANGUAGE.
  if (text.compare(0, 3, "\xEF\xBB\xBF") == 0) text.erase(0, 3);  // the mark spreadsheets write
  // Lines end at CR or LF. For CRLF the empty piece between the two gives a single empty field,
  // which never matches.
  for (size_t start = 0; start < text.size();) {
    size_t end = text.find_first_of("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::vector<std::string> fields = Fields(text.substr(start, end - start));
    // The first field is dropped. For example "LANGUAGE,English,Czech" gives ["English","Czech"].
    if (!fields.empty() && EqualIgnoringCase(fields[0], "LANGUAGE")) return {fields.begin() + 1, fields.end()};
    start = end + 1;
  }
  return {};
}

// Loads the table the way the installer does, in the given or the user's
// language. A language the table lacks is a usage error unless --fallback
// lets the first column stand in, as the installer does.
int LoadTable(const Command& command, const Arguments& a) {
  // The object is static so that the pointer handed to SetPreprocessorFunctions stays valid after
  // this function returns.
  static CPreprocessorFunctions preprocessor;
  SetPreprocessorFunctions(&preprocessor);
  InputFile input;
  if (!input.Open(a.positional[0])) return kExitFailure;
  std::string language = a.Value("--language");
  // The column check runs only when a language was given and --fallback was not.
  if (!language.empty() && !a.Has("--fallback")) {
    std::vector<std::string> columns = LanguageColumns(input.Path());
    bool found = false;
    std::string known;
    for (const std::string& c : columns) {
      // The match ignores case. Columns with an empty name are left out of the list shown in the
      // error.
      found = found || EqualIgnoringCase(c, language);
      if (!c.empty()) known += (known.empty() ? "" : ", ") + c;
    }
    // When no header was found, the language cannot be checked and loading goes ahead.
    if (!found && !columns.empty())
      return UsageError(command, "the table has no language '%s' (it has: %s; --fallback uses the first)",
                        language.c_str(), known.c_str());
  }
  SetLanguage(language.empty() ? RString(LanguageNameFromLangId(Platform::UserDefaultLanguageId()))
                               : RString(language.c_str()));
  // The table is registered under "global", the name RunList looks it up by.
  if (!LoadStringtable("global", input.Path().c_str())) {
    Error("%s: cannot read the string table", OperandName(a.positional[0]).c_str());
    return kExitFailure;
  }
  return kExitOk;
}

// Returns kExitOk only for exactly `wanted` operands. Callers test the result with `if (int rc =
// ...)`, which relies on kExitOk being zero.
int CheckOperands(const Command& command, const Arguments& a, size_t wanted) {
  if (a.positional.size() < wanted) return UsageError(command, "missing arguments");
  if (a.positional.size() > wanted) return UsageError(command, "too many arguments");
  return kExitOk;
}

const char* const kLanguageHelp =
    "  --language LANG  the language column to read (any case); without it the\n"
    "                   user's default language as the installer picks it\n"
    "                   (Czech, German, Spanish, French, Italian, Polish,\n"
    "                   Russian, otherwise English)\n"
    "  --fallback       a language the table lacks reads the first column\n"
    "                   instead of being refused\n"
    "The table (\"-\": standard input) is run through the preprocessor first, like\n"
    "the installer does.\n";

int RunGet(const std::vector<std::string>& args);
const Command kGet{"stringtable get", "[--language LANG [--fallback]] CSV KEY", "Print the text of one key of a string table.",
                   kLanguageHelp, RunGet};
SetupkitCommand registerGet(kGet);

int RunGet(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kGet, args, kOptions, &a)) return rc;
  if (int rc = CheckOperands(kGet, a, 2)) return rc;
  if (int rc = LoadTable(kGet, a)) return rc;
  RString text;
  // The lookup by itself prints nothing, so it is tried first.
  if (!FindLocalizedString(a.positional[1].c_str(), text)) {
    LocalizeString(a.positional[1].c_str());  // reports the missing key
    return kExitFailure;
  }
  // The text is written with its exact length and no newline is added, so scripts get the bytes
  // unchanged.
  fwrite(text.Data(), 1, size_t(text.Length()), stdout);
  // The text as it is for scripts; a prompt after it on a terminal.
  if (Platform::IsTerminal(Platform::StandardOutput())) fputc('\n', stdout);
  return kExitOk;
}

int RunList(const std::vector<std::string>& args);
const Command kList{"stringtable list", "[--language LANG [--fallback]] CSV",
                    "List the keys of a string table with their texts, sorted by key.", kLanguageHelp, RunList};
SetupkitCommand registerList(kList);

int RunList(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kList, args, kOptions, &a)) return rc;
  if (int rc = CheckOperands(kList, a, 1)) return rc;
  if (int rc = LoadTable(kList, a)) return rc;
  std::vector<std::pair<std::string, std::string>> rows;
  // If no table named "global" exists, no rows are printed and the command still succeeds.
  if (const Stringtable* table = FindStringtable("global"))
    table->ForEach([&](const LocalizedString& s) { rows.emplace_back(s._name.Data(), s._text.Data()); });
  // The pairs sort by key and then by text, so rows with the same key keep a fixed order.
  std::sort(rows.begin(), rows.end());
  for (const auto& [key, text] : rows) printf("%s\t%s\n", Escaped(key).c_str(), Escaped(text).c_str());
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
