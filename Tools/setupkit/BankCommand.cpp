// setupkit bank list | info | extract | pack: inspecting, unpacking and
// making banks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "El/Install/BankExtractor.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Cli.h"
#include "El/QStream/QFBank.h"
#include "Platform/File.h"
#include "Platform/System.h"

namespace setupkit {
using PackageKit::BankWriter;
namespace {

// Splits the arguments into positional ones and options; "--" ends options.
struct Arguments {
  std::vector<std::string> positional;
  std::vector<std::pair<std::string, std::string>> options;  // name, value
};

// `withValue` lists the options that take a value; false on a usage error.
int ParseArguments(const Command& command, const std::vector<std::string>& args,
                   const std::vector<std::string>& flags, const std::vector<std::string>& withValue,
                   Arguments* out) {
  bool options = true;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (options && a == "--") {
      options = false;
    } else if (options && a.size() > 1 && a[0] == '-') {
      std::string name = a, value;
      size_t eq = a.find('=');
      if (a.compare(0, 2, "--") == 0 && eq != std::string::npos) {
        name = a.substr(0, eq);
        value = a.substr(eq + 1);
      }
      if (std::find(flags.begin(), flags.end(), name) != flags.end() && eq == std::string::npos) {
        out->options.push_back({name, ""});
      } else if (std::find(withValue.begin(), withValue.end(), name) != withValue.end()) {
        if (eq == std::string::npos) {
          if (i + 1 >= args.size()) return UsageError(command, "%s needs a value", name.c_str());
          value = args[++i];
        }
        out->options.push_back({name, value});
      } else {
        return UsageError(command, "unknown option '%s'", a.c_str());
      }
    } else {
      out->positional.push_back(a);
    }
  }
  return kExitOk;
}

bool OpenBank(QFBank& bank, const std::string& path) {
  if (!bank.OpenRange(path.c_str(), 0, 0) || !bank.Load()) {
    Error("%s: cannot read the bank", path.c_str());
    return false;
  }
  return true;
}

// The entries the reader resolves, sorted by name.
std::vector<const FileInfo*> SortedEntries(QFBank& bank) {
  std::vector<const FileInfo*> entries;
  bank.ForEachFile([](const FileInfo& info, void* context) {
    static_cast<std::vector<const FileInfo*>*>(context)->push_back(&info);
  }, &entries);
  std::sort(entries.begin(), entries.end(),
            [](const FileInfo* a, const FileInfo* b) { return strcmp(a->name, b->name) < 0; });
  return entries;
}

// Seconds since 1970 as YYYY-MM-DD HH:MM:SS (UTC), by the civil calendar.
std::string FormatTime(uint32_t t) {
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  days += 719468;
  int64_t era = days / 146097;
  int64_t doe = days - era * 146097;
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[32];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", int(y), int(m), int(d), int(secs / 3600),
           int(secs / 60 % 60), int(secs % 60));
  return buf;
}

std::string MethodName(uint32_t method) {
  if (method == QFBank::kMethodStored) return "stored";
  if (method == QFBank::kMethodLzss) return "lzss";
  char buf[32];
  snprintf(buf, sizeof buf, "unknown(0x%08X)", method);
  return buf;
}

// ---- bank list -------------------------------------------------------------

int RunList(const std::vector<std::string>& args);
const Command kList{
    "bank list", "BANK", "List the entries of a bank.",
    "Prints one line per entry the reader resolves (a later entry of the same name\n"
    "replaces an earlier one), sorted by name: decoded size, stored size, method\n"
    "(stored or lzss), timestamp as YYYY-MM-DD HH:MM:SS (UTC) and the name as the\n"
    "reader holds it (lower case, \"\\\" separators).\n",
    RunList};
SetupkitCommand registerList(kList);

int RunList(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kList, args, {}, {}, &a)) return rc;
  if (a.positional.size() != 1) return UsageError(kList, "one bank is needed");
  QFBank bank;
  if (!OpenBank(bank, a.positional[0])) return kExitFailure;
  for (const FileInfo* info : SortedEntries(bank)) {
    printf("%lld %u %s %s %s\n", (long long)info->DecodedSize(), info->length, MethodName(info->compressedMagic).c_str(),
           FormatTime(info->time).c_str(), info->name.Data());
  }
  return kExitOk;
}

// ---- bank info -------------------------------------------------------------

int RunInfo(const std::vector<std::string>& args);
const Command kInfo{
    "bank info", "BANK", "Show the prefix, the properties and the entry count of a bank.",
    "Prints prefix=VALUE (empty when the bank has none), then NAME=VALUE for each\n"
    "property of the version header in file order, then entries=N.\n",
    RunInfo};
SetupkitCommand registerInfo(kInfo);

int RunInfo(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kInfo, args, {}, {}, &a)) return rc;
  if (a.positional.size() != 1) return UsageError(kInfo, "one bank is needed");
  QFBank bank;
  if (!OpenBank(bank, a.positional[0])) return kExitFailure;
  printf("prefix=%s\n", bank.GetPrefix().Data());
  for (const BankProperty& p : bank.GetProperties()) printf("%s=%s\n", p.name.Data(), p.value.Data());
  printf("entries=%d\n", bank.NFiles());
  return kExitOk;
}

// ---- bank extract ----------------------------------------------------------

int RunExtract(const std::vector<std::string>& args);
const Command kExtract{
    "bank extract", "BANK DIR [NAME...]", "Write the entries of a bank (or the named ones) to a folder.",
    "Each entry is decoded and written to DIR, \"\\\" in its name becoming the\n"
    "system's separator; folders are created as needed. Names that are absolute,\n"
    "carry a drive letter or a '..' component are refused, and nothing is written\n"
    "outside DIR. An entry that cannot be written leaves no file behind; the others\n"
    "are still extracted and the exit status is then 1.\n",
    RunExtract};
SetupkitCommand registerExtract(kExtract);

int RunExtract(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kExtract, args, {}, {}, &a)) return rc;
  if (a.positional.size() < 2) return UsageError(kExtract, "a bank and a folder are needed");
  const std::string& dir = a.positional[1];
  QFBank bank;
  if (!OpenBank(bank, a.positional[0])) return kExitFailure;
  if (!Platform::CreateFolders(dir.c_str())) {
    Error("%s: cannot create the folder", dir.c_str());
    return kExitFailure;
  }
  int rc = kExitOk;
  std::vector<const FileInfo*> entries;
  if (a.positional.size() == 2) {
    entries = SortedEntries(bank);
  } else {
    for (size_t i = 2; i < a.positional.size(); ++i) {
      std::string name = a.positional[i];
      std::replace(name.begin(), name.end(), '/', '\\');
      const FileInfo* info = bank.Find(name.c_str());
      if (!info) {
        Error("%s: no such entry in the bank", a.positional[i].c_str());
        rc = kExitFailure;
      } else if (std::find(entries.begin(), entries.end(), info) == entries.end()) {
        entries.push_back(info);
      }
    }
  }
  BankExtractor extractor(bank, dir);
  for (const BankExtractor::Job& job : extractor.ExtractAll(entries)) {
    if (!job.error.empty()) {
      Error("%s: %s", job.info->name.Data(), job.error.c_str());
      rc = kExitFailure;
    }
  }
  return rc;
}

// ---- bank pack -------------------------------------------------------------

struct PackFile {
  std::string name;  // "\" separators
  std::string path;
  int64_t mtime;
};

// Every file under `folder`; links to folders are not followed.
bool ListFiles(const std::string& folder, const std::string& relative, std::vector<PackFile>* out, int depth) {
  std::vector<std::string> names;
  if (!Platform::ListFolder(folder.c_str(), &names)) {
    Error("%s: cannot list the folder", folder.c_str());
    return false;
  }
  for (const std::string& n : names) {
    std::string path = folder + Platform::Separator() + n;
    std::string rel = relative.empty() ? n : relative + "\\" + n;
    if (n.find('\\') != std::string::npos) {
      Error("%s: a name with '\\' cannot go into a bank", path.c_str());
      return false;
    }
    Platform::FileInfo info;
    if (!Platform::GetFileInfo(path.c_str(), &info)) {
      Error("%s: cannot read the file", path.c_str());
      return false;
    }
    if (info.isFolder) {
      if (info.isLink) continue;
      if (depth > 200 || !ListFiles(path, rel, out, depth + 1)) return false;
      continue;
    }
    out->push_back({rel, path, info.mtime});
  }
  return true;
}

int RunPack(const std::vector<std::string>& args);
const Command kPack{
    "bank pack", "DIR BANK [--compress] [--prefix P] [--property NAME=VALUE]...",
    "Pack every file under a folder into a bank.",
    "Entries are named by their path under DIR with \"\\\" separators and sorted by\n"
    "name. --compress stores an entry with LZSS when that makes it smaller. A\n"
    "version header is written only when --prefix or --property is given. Each\n"
    "entry carries its file's timestamp, or SOURCE_DATE_EPOCH when that is set, so\n"
    "the same input gives the same bank. Files of 4 GiB or more, or more than the\n"
    "bank's 32-bit offsets can address, are refused.\n",
    RunPack};
SetupkitCommand registerPack(kPack);

int RunPack(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kPack, args, {"--compress"}, {"--prefix", "--property"}, &a)) return rc;
  if (a.positional.size() != 2) return UsageError(kPack, "a folder and a bank are needed");
  BankWriter writer;
  for (const auto& [name, value] : a.options) {
    if (name == "--compress") {
      writer.SetCompress(true);
    } else if (name == "--prefix") {
      std::string prefix = value;
      std::replace(prefix.begin(), prefix.end(), '/', '\\');
      while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();  // the reader adds one
      if (prefix.empty()) return UsageError(kPack, "the prefix is empty");
      writer.SetPrefix(prefix);
    } else {
      size_t eq = value.find('=');
      if (eq == std::string::npos || eq == 0) return UsageError(kPack, "--property needs NAME=VALUE");
      std::string pname = value.substr(0, eq);
      std::string lower = pname;
      for (char& c : lower) c = ToLowerAscii(c);
      if (lower == "prefix") return UsageError(kPack, "use --prefix to set the prefix");
      writer.AddProperty(pname, value.substr(eq + 1));
    }
  }
  const std::string& dir = a.positional[0];
  if (!Platform::FolderExists(dir.c_str())) {
    Error("%s: no such folder", dir.c_str());
    return kExitFailure;
  }
  std::vector<PackFile> files;
  if (!ListFiles(dir, "", &files, 0)) return kExitFailure;
  std::sort(files.begin(), files.end(), [](const PackFile& x, const PackFile& y) { return x.name < y.name; });
  // The reader ignores case: two names that differ only in case would hide one file.
  std::vector<std::string> lower;
  for (const PackFile& f : files) {
    std::string l = f.name;
    for (char& c : l) c = ToLowerAscii(c);
    lower.push_back(l);
  }
  std::sort(lower.begin(), lower.end());
  for (size_t i = 1; i < lower.size(); ++i) {
    if (lower[i] == lower[i - 1]) {
      Error("%s: two files have this name when case is ignored", lower[i].c_str());
      return kExitFailure;
    }
  }
  const char* epoch = Platform::GetEnv("SOURCE_DATE_EPOCH");
  bool fixedTime = epoch && *epoch;
  int64_t fixed = 0;
  if (fixedTime) {
    char* end = nullptr;
    fixed = strtoll(epoch, &end, 10);
    if (*end) {
      Error("SOURCE_DATE_EPOCH is not a number: %s", epoch);
      return kExitFailure;
    }
  }
  for (const PackFile& f : files) {
    int64_t t = fixedTime ? fixed : f.mtime;
    t = std::clamp<int64_t>(t, 0, int64_t(0xFFFFFFFF));
    writer.AddFile(f.name, f.path, uint32_t(t));
  }
  std::string error;
  if (!writer.Write(a.positional[1], &error)) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
