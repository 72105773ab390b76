// setupkit package build | list: making installer packages and showing
// what one holds.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "Cli.h"
#include "El/Install/PackageLayout.h"
#include "El/QStream/QFBank.h"
#include "Platform/File.h"
#include "Platform/Resource.h"
#include "Tools/PackageKit/PackageBuilder.h"
#include "Tools/PackageKit/PackageCheck.h"

namespace setupkit {
namespace {

// ---- package build ---------------------------------------------------------

// "SIZE" in bytes, or with a suffix k, M or G (powers of 1024).
bool ParseSize(const std::string& text, uint64_t* size) {
  // The first character must be a digit, which refuses "", "-5" and " 5" even though strtoull
  // would take a sign or leading blanks. The suffix must be exactly k, K, M or G, so "10MB" fails.
  // Zero fails too. The bound keeps the shift from overflowing: "16G" gives 16 << 30 =
  // 17179869184.
  char* end = nullptr;
  if (text.empty() || text[0] < '0' || text[0] > '9') return false;
  unsigned long long value = strtoull(text.c_str(), &end, 10);
  std::string suffix = end;
  int shift = suffix.empty() ? 0 : suffix == "k" || suffix == "K" ? 10 : suffix == "M" ? 20 : suffix == "G" ? 30 : -1;
  if (shift < 0 || value == 0 || value > (~0ull >> shift)) return false;
  *size = uint64_t(value) << shift;
  return true;
}

// "1234567 bytes (1.2 MB)", in the units the progress line uses.
std::string Size(uint64_t bytes) {
  // Below 1000 only the byte count is printed. From there on the units are decimal with one
  // decimal place, so 1500 gives "1500 bytes (1.5 KB)" and 1234567 gives "1234567 bytes (1.2 MB)".
  char text[64];
  if (bytes < 1000) {
    snprintf(text, sizeof text, "%llu bytes", (unsigned long long)bytes);
  } else {
    const char* unit = bytes < 1000000 ? "KB" : bytes < 1000000000 ? "MB" : "GB";
    double scaled = double(bytes) / (bytes < 1000000 ? 1e3 : bytes < 1000000000 ? 1e6 : 1e9);
    snprintf(text, sizeof text, "%llu bytes (%.1f %s)", (unsigned long long)bytes, scaled, unit);
  }
  return text;
}

// Each phase of a build (compressing, writing) has its own progress line.
struct BuildReport {
  // Holds the current phase's line. The builder calls the two static functions with this object as
  // self: Phase at the start of each phase and Done as bytes and entries finish.
  std::unique_ptr<Progress> progress;
  static void Phase(const char* phase, uint64_t bytes, uint64_t files, void* self) {
    auto* r = static_cast<BuildReport*>(self);
    // The old line is cleared before its replacement is made, so two phases never draw over each
    // other.
    if (r->progress) r->progress->Done();
    r->progress = std::make_unique<Progress>(phase, bytes, files);
  }
  static void Done(const std::string& name, uint64_t bytes, bool entryDone, void* self) {
    auto* r = static_cast<BuildReport*>(self);
    // Callbacks that arrive before the first phase have no line to add to and are ignored.
    if (!r->progress) return;
    r->progress->Add(bytes, entryDone ? 1 : 0);
    // With -v the progress line is cleared before each finished entry's name, so the listing line
    // is not mixed with it.
    if (entryDone && Verbose()) {
      r->progress->Done();
      ListLine(name);
    }
  }
  // Clears the last phase's line, so the problems and summary that follow on stderr start on a
  // clean line.
  void Finish() {
    if (progress) progress->Done();
  }
};

// The script's problems as a compiler reports them; warnings unless -q.
void PrintProblems(const std::string& file, const std::vector<PackageKit::CheckProblem>& problems) {
  // stdout is flushed first, so when both streams go to the same place the earlier standard output
  // stays ahead of these lines.
  fflush(stdout);
  for (const PackageKit::CheckProblem& p : problems)
    if (p.error || !Quiet()) fprintf(stderr, "%s\n", PackageKit::FormatProblem(file, p).c_str());
}

// What a build made, on standard error unless -q.
void PrintBuilt(const PackageKit::PackageBuilder& builder, const PackageKit::PackageSettings& settings,
                const std::string& output) {
  // -q suppresses the whole summary. The exit status does not depend on it.
  if (Quiet()) return;
  Platform::FileInfo info;
  // The installer's size shows as 0 bytes when its file cannot be looked up.
  const uint64_t programSize = Platform::GetFileInfo(output.c_str(), &info) ? info.size : 0;
  uint64_t stored = 0;
  // stored is the total of every volume, shown as the compressed size only with --gzip.
  for (uint64_t size : builder.VolumeSizes()) stored += size;
  fprintf(stderr, "%s: an installer of %s\n", output.c_str(), Size(programSize).c_str());
  fprintf(stderr, "  game files: %zu, %s", builder.Files().size(), Size(builder.SourceBytes()).c_str());
  if (settings.gzip) fprintf(stderr, ", gzip-compressed to %s", Size(stored).c_str());
  fprintf(stderr, "\n");
  const size_t volumes = builder.VolumeSizes().size();
  // A volumeSize of 0 means --volume-size was not given, since ParseSize refuses 0. The volumes
  // then sit inside the installer.
  if (!settings.volumeSize) {
    fprintf(stderr, "  volumes: %zu, appended to the installer\n", volumes);
  } else {
    fprintf(stderr, "  volumes: %zu, beside the installer:\n", volumes);
    // Volume files are numbered from 1, so i = 0 prints the name from VolumeFileName(1).
    for (size_t i = 0; i < volumes; ++i)
      fprintf(stderr, "    %s%c%s  %s\n", PackageLayout::VolumeFolder(output).c_str(), Platform::Separator(),
              PackageLayout::VolumeFileName(int(i) + 1).c_str(), Size(builder.VolumeSizes()[i]).c_str());
  }
  if (settings.checkScript)
    fprintf(stderr, "  the script copies %s%s\n", Size(builder.ScriptTotalSize()).c_str(),
            builder.TotalSizeAdded() ? "; it has no L line, so the package's script got one with that total" : "");
}

int RunBuild(const std::vector<std::string>& args);
const Command kBuild{
    "package build",
    "--program SETUP --script SETUP.DAT --texts SETUP.CSV [--data DIR] [--uninstaller PROGRAM]\n"
    "       [--volume-size SIZE] [--gzip] [--icon FILE] [--version VERSION] [--publisher NAME]\n"
    "       GAMEDIR OUTPUT",
    "Build an installer from a folder of game files.",
    "Writes OUTPUT: a copy of the installer program SETUP (Windows PE or Linux ELF,\n"
    "from either system) with the resources SETUP.DAT (the script), SETUP.CSV (the\n"
    "texts), SETUP_FILE_LIST (every game file with its size and volume) and\n"
    "SETUP_3RD_PARTY_AND_DATA (a bank of the files under --data, such as pictures,\n"
    "licence texts and sound, and setup.crc, the CRC list of the game files).\n"
    "The game files are every file under GAMEDIR, named by their path under it\n"
    "with \"\\\" separators, in banks: appended to OUTPUT behind the resources,\n"
    "followed by the BANK trailer, or with --volume-size written as setup01.bin,\n"
    "setup02.bin, ... beside OUTPUT, each at most SIZE bytes (a number, or with\n"
    "the suffix k, M or G). --gzip stores each game file gzip-compressed under its\n"
    "name with \".gz\" added (the installer decompresses it; the script names the\n"
    "source with \".gz\"). --uninstaller adds the program as a game file under its\n"
    "own name, for the script's uninstaller path. Entries carry their file's time,\n"
    "or SOURCE_DATE_EPOCH when that is set: the same inputs give the same bytes.\n"
    "--icon gives a Windows installer its icon: an .ico file, or a Windows program\n"
    "(the game's) whose icon it takes. --version sets the installer's file and\n"
    "product version (the product's, as 1.02); it and --publisher (who makes the\n"
    "game) are shown in the list of installed programs (resource SETUP_PRODUCT).\n"
    "OUTPUT is replaced only when everything was written.\n"
    "The script is checked against the package first (see `setupkit package check`):\n"
    "each problem is shown as SETUP.DAT:LINE: error: ... or warning: ..., and any\n"
    "error stops the build before anything is written. A script without an L line\n"
    "gets one with the total size of what it copies. A build tells what it made;\n"
    "on a terminal, long builds show their progress.\n",
    RunBuild};
SetupkitCommand registerBuild(kBuild);

int RunBuild(const std::vector<std::string>& args) {
  Arguments a;
  // --gzip (-z) is the only flag; every other option takes a value.
  if (int rc = ParseArguments(kBuild, args,
                              {{"--program", nullptr, true},
                               {"--script", nullptr, true},
                               {"--texts", nullptr, true},
                               {"--data", nullptr, true},
                               {"--uninstaller", nullptr, true},
                               {"--volume-size", nullptr, true},
                               {"--gzip", "-z", false},
                               {"--icon", nullptr, true},
                               {"--version", nullptr, true},
                               {"--publisher", nullptr, true}},
                              &a))
    return rc;
  if (a.positional.size() != 2) return UsageError(kBuild, "a game folder and an output file are needed");
  PackageKit::PackageSettings settings;
  settings.program = a.Value("--program");
  settings.script = a.Value("--script");
  settings.texts = a.Value("--texts");
  // The parser has no required options, so these three are checked here. An empty value such as
  // "--program=" is refused as well.
  if (settings.program.empty()) return UsageError(kBuild, "--program names the installer program");
  if (settings.script.empty()) return UsageError(kBuild, "--script names the setup script");
  if (settings.texts.empty()) return UsageError(kBuild, "--texts names the string table");
  settings.dataFolder = a.Value("--data");
  settings.uninstaller = a.Value("--uninstaller");
  // Parsed only when given; without the option, volumeSize keeps the value PackageSettings starts
  // with.
  if (a.Has("--volume-size") && !ParseSize(a.Value("--volume-size"), &settings.volumeSize))
    return UsageError(kBuild, "--volume-size: '%s' is not a size", a.Value("--volume-size").c_str());
  settings.gzip = a.Has("--gzip");
  settings.icon = a.Value("--icon");
  settings.version = a.Value("--version");
  settings.publisher = a.Value("--publisher");
  // A CR or LF anywhere in either value is a usage error.
  for (const std::string* text : {&settings.version, &settings.publisher})
    if (text->find_first_of("\r\n") != std::string::npos)
      return UsageError(kBuild, "--version and --publisher are one line each");
  settings.gameFolder = a.positional[0];
  // An unreadable SOURCE_DATE_EPOCH has already been reported and gives exit status 1, not 2.
  if (!SourceDateEpoch(&settings.time, &settings.fixedTime)) return kExitFailure;

  PackageKit::PackageBuilder builder(settings);
  BuildReport report;
  // Done is the per-entry callback and Phase the phase callback; report must outlive Build.
  builder.SetProgress(BuildReport::Done, BuildReport::Phase, &report);
  std::string error;
  bool built = builder.Build(a.positional[1], &error);
  // Cleared before anything else goes to stderr.
  report.Finish();
  // Problems and warnings are shown whether or not the build succeeded, so a script error that
  // stopped the build is still explained.
  PrintProblems(settings.script, builder.Problems());
  for (const std::string& w : builder.Warnings()) Warning("%s", w.c_str());
  if (!built) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  // The summary appears only after a successful build, when OUTPUT exists.
  PrintBuilt(builder, settings, a.positional[1]);
  return kExitOk;
}

// ---- package list ----------------------------------------------------------

// Entries of one volume, or -1 when it cannot be read as a bank.
int CountEntries(QFBank& bank, const std::string& path, uint64_t start, uint64_t size) {
  // Plain-file overrides are off, so only the bank's own entries count. MuteWarnings stays in
  // force until the function returns, covering open and load. An unopenable, unloadable or damaged
  // bank gives -1.
  bank.SetPlainFileOverrides(false);
  MuteWarnings mute;
  if (!bank.OpenRange(path.c_str(), start, size) || !bank.Load() || bank.GetDamage() != QFBank::kIntact) return -1;
  return bank.NFiles();
}

int RunList(const std::vector<std::string>& args);
const Command kList{
    "package list", "PACKAGE", "Show the resources, the file list and the volumes of an installer.",
    "Prints three sections. \"resources:\": size and name of every raw-data\n"
    "resource. \"files:\": per entry of SETUP_FILE_LIST its size, its volume (0 a\n"
    "resource, 255 a loose file) and its name, marked \"missing\" when its volume\n"
    "does not hold it. \"volumes:\": per volume the file list uses, where it is\n"
    "(appended with its start, or the setupNN.bin file beside PACKAGE), its size\n"
    "and its number of entries. The exit status is 1 when something the list\n"
    "names cannot be found.\n",
    RunList};
SetupkitCommand registerList(kList);

// Volumes are opened before the files section is printed, because that section looks names up in
// the loaded banks. The volume lines are buffered and printed last.
int RunList(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (!PositionalOnly(kList, args, &a)) return kExitUsage;
  if (a.size() != 1) return UsageError(kList, "one package is needed");
  const std::string& package = a[0];
  Platform::ResourceModule module;
  if (!module.Open(package.c_str(), Platform::ResourceModule::Reader::Portable)) {
    Error("%s: cannot read its resources (not a PE or ELF program, or unreadable)", package.c_str());
    return kExitFailure;
  }
  printf("resources:\n");
  // Names are escaped so a control character cannot break the one-line-per-resource format.
  for (const Platform::NamedResource& r : module.List()) printf("  %zu  %s\n", r.bytes.size, Escaped(r.name).c_str());

  int rc = kExitOk;
  std::vector<PackageLayout::FileEntry> entries;
  Platform::ByteRange list;
  if (!module.Find(PackageLayout::kFileListResource, &list)) {
    printf("files: none (no %s)\n", PackageLayout::kFileListResource);
  } else if (!PackageLayout::ParseFileList(list.data, list.size, &entries)) {
    Error("%s: the file list %s is damaged", package.c_str(), PackageLayout::kFileListResource);
    return kExitFailure;
  }

  // Every volume the list uses, opened once.
  std::vector<PackageLayout::AppendedVolume> appended = PackageLayout::ReadVolumeTable(package.c_str());
  std::vector<int> used;
  for (const PackageLayout::FileEntry& e : entries)
    if (e.volume >= 1 && e.volume <= PackageLayout::kMaxVolume) used.push_back(e.volume);
  std::sort(used.begin(), used.end());
  // Sorted and made unique, so each volume is opened once: entries on volumes 2, 1, 2 give {1, 2}.
  used.erase(std::unique(used.begin(), used.end()), used.end());
  // Indexed directly by volume number, so it needs kMaxVolume + 1 slots; slots for unused volumes
  // stay null.
  std::vector<std::unique_ptr<QFBank>> banks(PackageLayout::kMaxVolume + 1);
  std::vector<std::string> volumeLines;
  for (int v : used) {
    banks[v] = std::make_unique<QFBank>();
    char line[512];
    // Volume v is appended when the trailer lists at least v volumes, taken as appended[v - 1].
    // Otherwise it is a setupNN.bin file beside the package. With 2 appended volumes, volume 3 is
    // looked for as a file.
    if (size_t(v) <= appended.size()) {
      const PackageLayout::AppendedVolume& av = appended[size_t(v) - 1];
      int n = CountEntries(*banks[v], package, av.start, av.size);
      snprintf(line, sizeof line, "  %d  appended  start=%llu size=%u entries=%d", v, (unsigned long long)av.start,
               av.size, n);
      if (n < 0) rc = kExitFailure;
    } else {
      std::string path = PackageLayout::VolumeFolder(package) + Platform::Separator() + PackageLayout::VolumeFileName(v);
      Platform::FileInfo info;
      // A missing file gives -1 without opening a bank, and its size prints as 0.
      int n = Platform::GetFileInfo(path.c_str(), &info) ? CountEntries(*banks[v], path, 0, 0) : -1;
      snprintf(line, sizeof line, "  %d  %s  size=%llu entries=%d", v, PackageLayout::VolumeFileName(v).c_str(),
               (unsigned long long)(n < 0 ? 0 : info.size), n);
      if (n < 0) rc = kExitFailure;
    }
    volumeLines.push_back(line);
  }

  if (!entries.empty() || list.size) printf("files:\n");
  for (const PackageLayout::FileEntry& e : entries) {
    bool found = true;
    // Resource-volume entries are looked up among the program's resources, not in a bank.
    if (e.volume == PackageLayout::kResourceVolume) {
      Platform::ByteRange bytes;
      found = module.Find(e.name.c_str(), &bytes);
    } else if (e.volume <= PackageLayout::kMaxVolume) {
      // A volume that failed to load marks every one of its entries missing rather than failing
      // the whole listing.
      found = banks[e.volume]->IsLoaded() && banks[e.volume]->Find(e.name.c_str());
    } else {
      found = e.volume == PackageLayout::kLooseVolume;  // other numbers name no volume
    }
    printf("  %u  %d  %s%s\n", e.size, e.volume, Escaped(e.name).c_str(), found ? "" : "  missing");
    // A missing entry sets the exit status to 1, but the rest of the list is still printed.
    if (!found) rc = kExitFailure;
  }
  printf("volumes:\n");
  for (const std::string& line : volumeLines) printf("%s\n", line.c_str());
  // One closing error sums up every failed volume and missing entry.
  if (rc != kExitOk) Error("%s: some volumes or files the list names cannot be found", package.c_str());
  return rc;
}

// ---- package check ---------------------------------------------------------

int RunCheck(const std::vector<std::string>& args);
const Command kCheck{
    "package check", "PACKAGE", "Check the setup script of an installer against what it holds.",
    "Checks the script the installer carries (SETUP.DAT) against its file list,\n"
    "its installer data and its texts, as `package build` does before it writes a\n"
    "package, and shows each problem as setup.dat:LINE: error: ... or warning: ...\n"
    "(see `setupkit help script`): unknown directives and options, lines with too\n"
    "few fields, sources that are not among the game files, folders that match\n"
    "nothing or more than the folder, a missing or wrong L, uninstall logs opened\n"
    "twice, the A line before the U lines, licence or information pages without\n"
    "their text, $KEY references the texts lack in a language, and pictures the\n"
    "installer data lacks. The exit status is 1 when there is an error.\n",
    RunCheck};
SetupkitCommand registerCheck(kCheck);

int RunCheck(const std::vector<std::string>& args) {
  std::vector<std::string> a;
  if (!PositionalOnly(kCheck, args, &a)) return kExitUsage;
  if (a.size() != 1) return UsageError(kCheck, "one package is needed");
  PackageKit::ScriptCheckResult result;
  std::string error;
  // When the package cannot be checked at all, only the reason is printed.
  if (!PackageKit::CheckPackage(a[0], &result, &error)) {
    Error("%s", error.c_str());
    return kExitFailure;
  }
  // The name is fixed as "setup.dat" because the script comes from inside the package, not from a
  // file operand.
  PrintProblems("setup.dat", result.problems);
  size_t errors = 0;
  for (const PackageKit::CheckProblem& p : result.problems) errors += p.error ? 1 : 0;
  // -q hides this count line, but the exit status below still counts the errors.
  if (!Quiet())
    fprintf(stderr, "%s: %zu errors, %zu warnings; the script copies %zu files, %s\n", a[0].c_str(), errors,
            result.problems.size() - errors, result.copiedFiles, Size(result.copiedBytes).c_str());
  // Warnings alone give exit status 0; one error gives 1.
  return errors ? kExitFailure : kExitOk;
}

}  // namespace
}  // namespace setupkit
