// setupkit stringtable get|list: texts of a CSV string table.
#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "Cli.h"
#include "El/PreprocC/CPreprocessorFunctions.h"
#include "El/Stringtable/Stringtable.h"
#include "Platform/Locale.h"

namespace setupkit {
namespace {

struct Options {
  std::vector<std::string> operands;
  std::string language;
};

// Parses [--language LANG] and the operands; returns kExitOk or a usage error.
int ParseOptions(const Command& command, const std::vector<std::string>& args, size_t wanted, Options& o) {
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a == "--language") {
      if (i + 1 >= args.size()) return UsageError(command, "--language needs a language name");
      o.language = args[++i];
    } else if (options && a.compare(0, 11, "--language=") == 0) {
      o.language = a.substr(11);
    } else if (options && a.size() > 1 && a[0] == '-') {
      return UsageError(command, "unknown option '%s'", a.c_str());
    } else {
      o.operands.push_back(a);
    }
  }
  if (o.operands.size() < wanted) return UsageError(command, "missing arguments");
  if (o.operands.size() > wanted) return UsageError(command, "too many arguments");
  return kExitOk;
}

// Loads the table the way the installer does, in the given or the user's language.
bool LoadTable(const Options& o) {
  static CPreprocessorFunctions preprocessor;
  SetPreprocessorFunctions(&preprocessor);
  SetLanguage(o.language.empty() ? RString(LanguageNameFromLangId(Platform::UserDefaultLanguageId()))
                                 : RString(o.language.c_str()));
  if (!LoadStringtable("global", o.operands[0].c_str())) {
    Error("%s: cannot read the string table", o.operands[0].c_str());
    return false;
  }
  return true;
}

const char* const kLanguageHelp =
    "  --language LANG  the language column to read (any case); without it the\n"
    "                   user's default language as the installer picks it\n"
    "                   (Czech, German, Spanish, French, Italian, Polish,\n"
    "                   Russian, otherwise English)\n"
    "The table is run through the preprocessor first, like the installer does.\n";

int RunGet(const std::vector<std::string>& args);
const Command kGet{"stringtable get", "CSV KEY [--language LANG]", "Print the text of one key of a string table.",
                   kLanguageHelp, RunGet};
SetupkitCommand registerGet(kGet);

int RunGet(const std::vector<std::string>& args) {
  Options o;
  if (int rc = ParseOptions(kGet, args, 2, o)) return rc;
  if (!LoadTable(o)) return kExitFailure;
  RString text;
  if (!FindLocalizedString(o.operands[1].c_str(), text)) {
    LocalizeString(o.operands[1].c_str());  // reports the missing key
    return kExitFailure;
  }
  fwrite(text.Data(), 1, size_t(text.Length()), stdout);
  return kExitOk;
}

int RunList(const std::vector<std::string>& args);
const Command kList{"stringtable list", "CSV [--language LANG]",
                    "List the keys of a string table with their texts, sorted by key.", kLanguageHelp, RunList};
SetupkitCommand registerList(kList);

int RunList(const std::vector<std::string>& args) {
  Options o;
  if (int rc = ParseOptions(kList, args, 1, o)) return rc;
  if (!LoadTable(o)) return kExitFailure;
  std::vector<std::pair<std::string, std::string>> rows;
  if (const Stringtable* table = FindStringtable("global"))
    table->ForEach([&](const LocalizedString& s) { rows.emplace_back(s._name.Data(), s._text.Data()); });
  std::sort(rows.begin(), rows.end());
  for (const auto& [key, text] : rows) printf("%s\t%s\n", key.c_str(), text.c_str());
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
