// setupkit bank list | info | extract | pack: inspecting, unpacking and
// making banks.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "El/Install/BankExtractor.h"
#include "Cli.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Tools/PackageKit/FolderWalker.h"
#include "El/QStream/QFBank.h"
#include "Platform/File.h"
#include "Platform/System.h"

namespace setupkit {
using PackageKit::BankWriter;
namespace {

// Opens a bank operand ("-": standard input) as it is: plain files in the
// current folder never stand in for entries, and a table that does not fit
// the file is refused rather than listed or extracted.
bool OpenBank(QFBank& bank, InputFile& input, const std::string& operand) {
  // Open may copy standard input into a temporary file, so the bank is opened from input.Path()
  // and messages use the operand's own name.
  if (!input.Open(operand)) return false;
  const std::string name = OperandName(operand);
  bank.SetPlainFileOverrides(false);
  bool opened;
  {
    // MuteWarnings is a scoped counter, so the braces limit the muting to the open and load, and
    // later warnings still print.
    MuteWarnings mute;  // the damage is told once, below
    // Load runs only when OpenRange succeeded, because of the &&.
    opened = bank.OpenRange(input.Path().c_str(), 0, 0) && bank.Load();
  }
  if (!opened) {
    FileError(name, "cannot read");
    return false;
  }
  // A damage value not named in the switch reaches the final return false, so any unknown state is
  // refused like a damaged bank.
  switch (bank.GetDamage()) {
    case QFBank::kIntact: return true;
    case QFBank::kTableCut:
      Error("%s: not a bank, or a bank cut short inside its entry table", name.c_str());
      return false;
    case QFBank::kDataShort:
      // The casts to long long match %lld whatever integer types the reader returns.
      Error("%s: not a bank, or a damaged one: its entries need %lld bytes, the file has %lld", name.c_str(),
            (long long)bank.GetExpectedSize(), (long long)bank.GetDataSource()->GetSize());
      return false;
  }
  return false;
}

// The entries the reader resolves, sorted by name.
std::vector<const FileInfo*> SortedEntries(QFBank& bank) {
  // The returned pointers point into the bank's own table, so they stay usable only while that
  // QFBank is alive.
  std::vector<const FileInfo*> entries;
  // ForEachFile takes a plain callback with a context pointer; a captureless lambda converts to
  // one, and the vector travels through the context.
  bank.ForEachFile([](const FileInfo& info, void* context) {
    static_cast<std::vector<const FileInfo*>*>(context)->push_back(&info);
  }, &entries);
  // strcmp orders by byte value, so "a\\b" sorts before "ab" because '\\' (0x5C) is below 'b'
  // (0x62).
  std::sort(entries.begin(), entries.end(),
            [](const FileInfo* a, const FileInfo* b) { return strcmp(a->name, b->name) < 0; });
  return entries;
}

// Seconds since 1970 as YYYY-MM-DD HH:MM:SS (UTC), by the civil calendar.
std::string FormatTime(uint32_t t) {
  // Because t is unsigned, days is never negative and the integer divisions below never need
  // rounding toward minus infinity.
  int64_t days = t / 86400;
  int64_t secs = t % 86400;
  // Adding 719468 days moves day zero to 0000-03-01, so each computed year starts in March and the
  // leap day falls at its end; era counts 400-year cycles of 146097 days.
  days += 719468;
  int64_t era = days / 146097;
  int64_t doe = days - era * 146097;
  // Worked example, t = 86400: days = 719469, era = 4, doe = 135081, yoe = 369, y = 1969, doy =
  // 307, mp = 10, d = 2, m = 1, and the year moves up to 1970, giving 1970-01-02 00:00:00.
  int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  int64_t y = yoe + era * 400;
  int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  int64_t mp = (5 * doy + 2) / 153;
  int64_t d = doy - (153 * mp + 2) / 5 + 1;
  int64_t m = mp < 10 ? mp + 3 : mp - 9;
  // January and February belong to the March-based year before, so they move up one civil year.
  if (m <= 2) ++y;
  char buf[32];
  snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", int(y), int(m), int(d), int(secs / 3600),
           int(secs / 60 % 60), int(secs % 60));
  return buf;
}

// Any method value other than the two known ones prints as hex, so list still shows the entry
// instead of failing.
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
    "reader holds it (lower case, \"\\\" separators, control characters escaped as\n"
    "\\n, \\t, \\xHH). A file that is not a bank, or a bank cut short, is refused\n"
    "with status 1.\n",
    RunList};
// This global's constructor runs during static initialisation and appends a copy of kList to the
// registry; kList is defined above it, so it is already built when the copy is made.
SetupkitCommand registerList(kList);

int RunList(const std::vector<std::string>& args) {
  Arguments a;
  // A non-zero result is a usage or option error that has already been reported, and it is
  // returned as the exit status unchanged; the empty option list leaves only -v and -q.
  if (int rc = ParseArguments(kList, args, {}, &a)) return rc;
  if (a.positional.size() != 1) return UsageError(kList, "one bank is needed");
  QFBank bank;
  InputFile input;
  // OpenBank has already printed the reason, so only the status is returned.
  if (!OpenBank(bank, input, a.positional[0])) return kExitFailure;
  for (const FileInfo* info : SortedEntries(bank)) {
    // Columns are decoded size, stored length, method, time and escaped name, one entry per line.
    printf("%lld %u %s %s %s\n", (long long)info->DecodedSize(), info->length, MethodName(info->compressedMagic).c_str(),
           FormatTime(info->time).c_str(), Escaped(info->name.Data()).c_str());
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
  if (int rc = ParseArguments(kInfo, args, {}, &a)) return rc;
  if (a.positional.size() != 1) return UsageError(kInfo, "one bank is needed");
  QFBank bank;
  InputFile input;
  if (!OpenBank(bank, input, a.positional[0])) return kExitFailure;
  // The prefix line is printed even when the bank has none, giving "prefix=".
  printf("prefix=%s\n", Escaped(bank.GetPrefix().Data()).c_str());
  for (const BankProperty& p : bank.GetProperties())
    printf("%s=%s\n", Escaped(p.name.Data()).c_str(), Escaped(p.value.Data()).c_str());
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
    "outside DIR. Each file gets its entry's time. An entry that cannot be decoded\n"
    "or whose name is refused leaves no file behind and the others are still\n"
    "extracted; a write failure (a full disk, say) stops the extraction with one\n"
    "message. The exit status is then 1. The bank is read as it is: plain files in\n"
    "the current folder never stand in for its entries.\n",
    RunExtract};
SetupkitCommand registerExtract(kExtract);

// Progress and -v listing of the entries written.
struct ExtractReport {
  Progress progress;
  // BankExtractor calls this once per finished job; in verbose mode the progress line is cleared
  // first, so the listed name is not written over it.
  static void Done(const BankExtractor::Job& job, void* self) {
    auto* r = static_cast<ExtractReport*>(self);
    r->progress.Add(uint64_t(job.info->DecodedSize()), 1);
    if (Verbose()) {
      r->progress.Done();
      // Lists tableName when the entry has one, otherwise name.
      const RString& name = job.info->tableName.IsEmpty() ? job.info->name : job.info->tableName;
      ListLine(name.Data());
    }
  }
};

int RunExtract(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kExtract, args, {}, &a)) return rc;
  if (a.positional.size() < 2) return UsageError(kExtract, "a bank and a folder are needed");
  const std::string& dir = a.positional[1];
  QFBank bank;
  InputFile input;
  if (!OpenBank(bank, input, a.positional[0])) return kExitFailure;
  // The folder, with any missing parents, is created before any name is looked up, so it exists
  // even if no named entry is found.
  if (!Platform::CreateFolders(dir.c_str())) {
    FileError(dir, "cannot create the folder");
    return kExitFailure;
  }
  int rc = kExitOk;
  std::vector<const FileInfo*> entries;
  if (a.positional.size() == 2) {
    entries = SortedEntries(bank);
  } else {
    for (size_t i = 2; i < a.positional.size(); ++i) {
      std::string name = a.positional[i];
      // Names given with '/' are rewritten to the reader's "\\" separator before Find.
      std::replace(name.begin(), name.end(), '/', '\\');
      const FileInfo* info = bank.Find(name.c_str());
      if (!info) {
        Error("%s: no such entry in the bank", a.positional[i].c_str());
        // A missing name sets the failure status, but the remaining names are still looked up and
        // extracted.
        rc = kExitFailure;
      } else if (std::find(entries.begin(), entries.end(), info) == entries.end()) {
        entries.push_back(info);
      }
    }
  }
  uint64_t total = 0;
  // The total of decoded sizes gives the progress line its "of N" and its time left.
  for (const FileInfo* info : entries) total += uint64_t(info->DecodedSize());
  ExtractReport report{Progress("extracting", total, entries.size())};
  BankExtractor extractor(bank, dir);
  std::vector<BankExtractor::Job> jobs = extractor.ExtractAll(entries, ExtractReport::Done, &report);
  report.progress.Done();
  for (const BankExtractor::Job& job : jobs) {
    if (job.error.empty()) continue;
    rc = kExitFailure;
    // A skipped job still makes the exit status 1, but no message is printed for it here.
    if (!job.skipped) Error("%s: %s", Escaped(job.info->name.Data()).c_str(), job.error.c_str());
  }
  return rc;
}

// ---- bank pack -------------------------------------------------------------

// Collects the files under DIR, reporting what is left out.
bool CollectPackFiles(const std::string& dir, bool followLinks, const std::string& bank,
                      std::vector<PackageKit::WalkedFile>* files) {
  // The walker is given the bank's path so it can leave the bank being written out of the walk.
  PackageKit::FolderWalker walker(followLinks, bank);
  std::string error;
  bool walked = walker.Walk(dir, &error);
  // Walker warnings are printed before the success check, so they appear even when the walk fails.
  for (const std::string& w : walker.Warnings()) Warning("%s", w.c_str());
  if (!walked) {
    Error("%s", error.c_str());
    return false;
  }
  if (walker.ExcludedSeen() && Verbose()) Warning("%s: the bank being written, not packed into itself", bank.c_str());
  std::string groups;
  for (const std::vector<std::string>& group : PackageKit::CaseClashes(walker.Files())) {
    groups += "\n  ";
    // Each group of names that differ only in case goes on its own indented line, for example "\n
    // Readme.txt, README.txt".
    for (size_t k = 0; k < group.size(); ++k) groups += (k ? ", " : "") + Escaped(group[k]);
  }
  if (!groups.empty()) {
    Error("names that differ only in case cannot go into one bank (it ignores case):%s", groups.c_str());
    return false;
  }
  *files = std::move(walker.Files());
  return true;
}

struct PackReport {
  Progress progress;
  // Bytes for one entry may come in several calls; entryDone marks the last call, so each file is
  // counted and listed once.
  static void Done(const std::string& name, uint64_t bytes, bool entryDone, void* self) {
    auto* r = static_cast<PackReport*>(self);
    r->progress.Add(bytes, entryDone ? 1 : 0);
    if (entryDone && Verbose()) {
      r->progress.Done();
      ListLine(name);
    }
  }
};

int RunPack(const std::vector<std::string>& args);
const Command kPack{
    "bank pack", "[--compress] [-L] [--prefix P] [--property NAME=VALUE]... DIR BANK",
    "Pack every file under a folder into a bank.",
    "Entries are named by their path under DIR with \"\\\" separators and sorted by\n"
    "name. --compress stores an entry with LZSS when that makes it smaller. A\n"
    "version header is written only when --prefix or --property is given. Each\n"
    "entry carries its file's timestamp, or SOURCE_DATE_EPOCH when that is set, so\n"
    "the same input gives the same bank. Files of 4 GiB or more, or more than the\n"
    "bank's 32-bit offsets can address, are refused. Links to folders and dangling\n"
    "links are reported and left out; -L (--dereference) follows links to folders.\n"
    "Names that differ only in case are refused (the reader ignores case), and the\n"
    "bank being written is never packed into itself.\n",
    RunPack};
SetupkitCommand registerPack(kPack);

int RunPack(const std::vector<std::string>& args) {
  Arguments a;
  if (int rc = ParseArguments(kPack, args,
                              {{"--compress", "-c", false},
                               {"--dereference", "-L", false},
                               {"--prefix", nullptr, true},
                               {"--property", nullptr, true}},
                              &a))
    return rc;
  if (a.positional.size() != 2) return UsageError(kPack, "a folder and a bank are needed");
  BankWriter writer;
  // Options are applied in the order they were given on the command line.
  for (const auto& [name, value] : a.options) {
    if (name == "--compress") {
      writer.SetCompress(true);
    } else if (name == "--prefix") {
      std::string prefix = value;
      std::replace(prefix.begin(), prefix.end(), '/', '\\');
      while (!prefix.empty() && prefix.back() == '\\') prefix.pop_back();  // the reader adds one
      if (prefix.empty()) return UsageError(kPack, "the prefix is empty");
      writer.SetPrefix(prefix);
    } else if (name == "--property") {
      size_t eq = value.find('=');
      // "=x" (empty name) is refused, while "NAME=" gives an empty value.
      if (eq == std::string::npos || eq == 0) return UsageError(kPack, "--property needs NAME=VALUE");
      std::string pname = value.substr(0, eq);
      // "prefix" is refused as a property name in any letter case.
      if (EqualIgnoringCase(pname, "prefix")) return UsageError(kPack, "use --prefix to set the prefix");
      writer.AddProperty(pname, value.substr(eq + 1));
    }
  }
  std::vector<PackageKit::WalkedFile> files;
  if (!CollectPackFiles(a.positional[0], a.Has("--dereference"), a.positional[1], &files)) return kExitFailure;
  uint32_t fixed;
  bool fixedTime;
  // This fails only on a SOURCE_DATE_EPOCH that is set but not a number, which SourceDateEpoch has
  // already reported.
  if (!SourceDateEpoch(&fixed, &fixedTime)) return kExitFailure;
  // With SOURCE_DATE_EPOCH set, every entry gets that same time instead of its file's mtime.
  for (const PackageKit::WalkedFile& f : files) writer.AddFile(f.name, f.path, fixedTime ? fixed : BankWriter::EntryTime(f.mtime));
  uint64_t total = 0;
  for (const PackageKit::WalkedFile& f : files) total += f.size;
  PackReport report{Progress("packing", total, files.size())};
  writer.SetProgress(PackReport::Done, &report);
  std::string error;
  bool written = writer.Write(a.positional[1], &error);
  // The progress line is cleared whether or not the write succeeded, before any error is printed.
  report.progress.Done();
  if (!written) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  return kExitOk;
}

}  // namespace
}  // namespace setupkit
