// What every command of setupkit shares: registry, messages, options,
// input files and progress.
#include "Cli.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/File.h"
#include "Tools/PackageKit/BankWriter.h"
#include "Platform/System.h"

namespace setupkit {

namespace {
// A function-local static is built on first use, so registrations made by globals in other files
// during static initialisation never push into a vector that is not yet constructed.
std::vector<Command>& Registry() {
  static std::vector<Command> commands;
  return commands;
}
// ParseArguments sets this from -v and -q; 0 means neither was given.
int gVerbosity = 0;  // -1 quiet, 1 verbose
}  // namespace

SetupkitCommand::SetupkitCommand(const Command& command) { Registry().push_back(command); }
const std::vector<Command>& Commands() { return Registry(); }

bool Verbose() { return gVerbosity > 0; }
bool Quiet() { return gVerbosity < 0; }

namespace {
// A counter rather than a flag, so MuteWarnings objects can nest, and Active stays true until the
// last one is destroyed.
int gMuted = 0;
}
MuteWarnings::MuteWarnings() { ++gMuted; }
MuteWarnings::~MuteWarnings() { --gMuted; }
bool MuteWarnings::Active() { return gMuted > 0; }

// ---- messages --------------------------------------------------------------

namespace {
void Say(const char* lead, const char* format, va_list args) {
  fflush(stdout);  // keeps the order of output and messages on a shared terminal
  fputs(lead, stderr);
  vfprintf(stderr, format, args);
  fputc('\n', stderr);
  // Where standard error is a file the C library may buffer it; a script
  // reads the message as soon as the program has ended.
  fflush(stderr);
}
}  // namespace

void Error(const char* format, ...) {
  va_list args;
  va_start(args, format);
  Say("setupkit: ", format, args);
  va_end(args);
}

void Warning(const char* format, ...) {
  if (Quiet()) return;
  va_list args;
  va_start(args, format);
  Say("setupkit: warning: ", format, args);
  va_end(args);
}

void FileError(const std::string& path, const char* what) {
  // The system error text is fetched before Error runs, because the writes Error makes could
  // change the last error.
  const char* reason = Platform::ErrorText(Platform::LastError());
  if (what) Error("%s: %s: %s", path.c_str(), what, reason);
  else Error("%s: %s", path.c_str(), reason);
}

// This returns kExitUsage so that callers can write return UsageError(...); it prints the
// command's synopsis and a pointer to --help after the message.
int UsageError(const Command& command, const char* format, ...) {
  va_list args;
  va_start(args, format);
  fprintf(stderr, "setupkit %s: ", command.name);
  vfprintf(stderr, format, args);
  fprintf(stderr, "\nusage: setupkit %s %s\n(setupkit %s --help tells more)\n", command.name, command.synopsis,
          command.name);
  va_end(args);
  return kExitUsage;
}

std::string Escaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // Examples: "a\tb" becomes "a\\tb", byte 0x1B becomes "\\x1B"; bytes of 0x80 and above pass
  // through unchanged, so UTF-8 names stay readable.
  for (unsigned char c : text) {
    switch (c) {
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\x%02X", c);
          out += buf;
        } else {
          out += char(c);
        }
    }
  }
  return out;
}

void ListLine(const std::string& name) {
  // The line is escaped and written to standard output in a single call.
  std::string line = Escaped(name) + "\n";
  fwrite(line.data(), 1, line.size(), stdout);
}

// ---- options ---------------------------------------------------------------

bool Arguments::Has(const char* name) const {
  return std::any_of(options.begin(), options.end(), [&](const auto& o) { return o.first == name; });
}

std::string Arguments::Value(const char* name, const std::string& fallback) const {
  // The search runs from the end, so the last occurrence wins: "--prefix a --prefix b" gives "b".
  for (auto it = options.rbegin(); it != options.rend(); ++it)
    if (it->first == name) return it->second;
  return fallback;
}

namespace {
// These are checked after the command's own options, so a command option with the same name takes
// precedence.
const Option kCommonOptions[] = {{"--verbose", "-v", false}, {"--quiet", "-q", false}};

// attached is set only for options that take a value and are written in an attached form.
const Option* FindOption(const std::vector<Option>& options, const std::string& word, std::string* attached) {
  auto match = [&](const Option& o) -> bool {
    if (word == o.name || (o.shortName && word == o.shortName)) return true;
    if (!o.takesValue) return false;
    std::string longEq = std::string(o.name) + "=";
    // "--prefix=x" matches with attached "x"; "--prefix=" matches with an empty value.
    if (word.compare(0, longEq.size(), longEq) == 0) {
      *attached = word.substr(longEq.size());
      return true;
    }
    // "-DNAME": a short option with its value attached.
    if (o.shortName && strlen(o.shortName) == 2 && word.size() > 2 && word.compare(0, 2, o.shortName) == 0) {
      *attached = word.substr(2);
      return true;
    }
    return false;
  };
  for (const Option& o : options)
    if (match(o)) return &o;
  for (const Option& o : kCommonOptions)
    if (match(o)) return &o;
  return nullptr;
}
}  // namespace

int ParseArguments(const Command& command, const std::vector<std::string>& args, const std::vector<Option>& options,
                   Arguments* out) {
  bool optionsEnded = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // A lone "-" and any word not starting with '-' are positional, which lets "-" name standard
    // input.
    if (optionsEnded || a.size() < 2 || a[0] != '-') {
      out->positional.push_back(a);
      continue;
    }
    if (a == "--") {
      optionsEnded = true;
      continue;
    }
    std::string value;
    bool attached = false;
    const Option* o = FindOption(options, a, &value);
    if (!o) {
      // The "=..." part is dropped to tell a misused flag from an unknown word: "--compress=yes"
      // reports "--compress takes no value".
      std::string name = a.substr(0, a.find('='));
      std::string known;
      for (const Option& k : options) known += std::string(known.empty() ? "" : ", ") + k.name;
      if (FindOption(options, name, &value)) return UsageError(command, "%s takes no value", name.c_str());
      return UsageError(command, "unknown option '%s'%s%s", a.c_str(), known.empty() ? "" : " (it takes ",
                        known.empty() ? "" : (known + ")").c_str());
    }
    // The value is attached unless the word is exactly the long or short name, so "--prefix x"
    // takes the next argument instead.
    attached = o->takesValue && (a != o->name && !(o->shortName && a == o->shortName));
    if (o->takesValue && !attached) {
      if (i + 1 >= args.size()) return UsageError(command, "%s needs a value", a.c_str());
      // The next argument is taken even if it starts with '-', so "--prefix --compress" sets the
      // prefix to "--compress".
      value = args[++i];
    }
    // -v and -q change the global verbosity, with the last one given winning, and are not stored
    // in options.
    if (!strcmp(o->name, "--verbose")) gVerbosity = 1;
    else if (!strcmp(o->name, "--quiet")) gVerbosity = -1;
    else out->options.push_back({o->name, value});
  }
  return kExitOk;
}

// A false result means the usage error has already been printed.
bool PositionalOnly(const Command& command, const std::vector<std::string>& args, std::vector<std::string>* out) {
  Arguments a;
  if (ParseArguments(command, args, {}, &a) != kExitOk) return false;
  *out = a.positional;
  return true;
}

const Option kDefineOption{"--define", "-D", true};

bool Defines::Collect(const Command& command, const Arguments& args) {
  for (const auto& [name, value] : args.options) {
    if (name != kDefineOption.name) continue;
    size_t eq = value.find('=');
    // "-D =x" and an empty value are refused; "-D NAME" alone gets the value "1" below.
    if (value.empty() || eq == 0) {
      UsageError(command, "-D needs a NAME[=VALUE]");
      return false;
    }
    _texts.emplace_back(value.substr(0, eq), eq == std::string::npos ? std::string("1") : value.substr(eq + 1));
  }
  // The pointer list is rebuilt only after every string has been added, because emplace_back can
  // reallocate _texts and leave earlier c_str() pointers dangling.
  _list.clear();
  for (const auto& [name, value] : _texts) _list.push_back({name.c_str(), value.c_str()});
  // The null pair ends the list for whoever reads _context.defines.
  _list.push_back({nullptr, nullptr});
  _context.defines = _list.data();
  return true;
}

// ---- input -----------------------------------------------------------------

namespace {
// Spooled files and the operands they stand for, so that messages name the
// operand ("-" is shown as "standard input").
std::vector<std::pair<std::string, std::string>>& SpoolNames() {
  // The vector is allocated and never freed, so it stays usable even for InputFile destructors
  // that run during static destruction.
  static auto* names = new std::vector<std::pair<std::string, std::string>>;
  return *names;
}
}  // namespace

std::string OperandName(const std::string& operand) {
  return operand == "-" ? std::string("standard input") : operand;
}

std::string DisplayNames(std::string text) {
  for (const auto& [spool, operand] : SpoolNames()) {
    // Every occurrence of a spool path is replaced, so a message about the temporary copy shows
    // "standard input" instead.
    for (size_t at; (at = text.find(spool)) != std::string::npos;) text.replace(at, spool.size(), operand);
  }
  return text;
}

InputFile::~InputFile() {
  // A plain file operand has no spool folder, so there is nothing to remove.
  if (_spoolFolder.empty()) return;
  Platform::RemoveTree(_spoolFolder.c_str());
  auto& names = SpoolNames();
  names.erase(std::remove_if(names.begin(), names.end(), [&](const auto& n) { return n.first == _path; }),
              names.end());
}

bool InputFile::Open(const std::string& operand) {
  const Platform::FileFunctions& files = Platform::Files();
  if (operand == "-") return Spool(Platform::StandardInput(), OperandName(operand), std::string());
  Platform::FileInfo info;
  if (!Platform::GetFileInfo(operand.c_str(), &info)) {
    FileError(operand, nullptr);
    return false;
  }
  if (info.isFolder) {
    Error("%s: Is a directory", operand.c_str());
    return false;
  }
  Platform::FileHandle h = files.OpenRead(operand.c_str());
  if (!Platform::IsValid(h)) {
    FileError(operand, nullptr);
    return false;
  }
  // A size of 0 is an empty file, or a pipe, a FIFO or a device whose bytes
  // only reading tells.
  bool ok = true;
  if (info.size == 0) {
    char first;
    // Reading one byte tells the two cases apart: 0 bytes means a truly empty file, which is then
    // used in place.
    int64_t n = files.Read(h, &first, 1);
    if (n < 0) {
      FileError(operand, "cannot read");
      ok = false;
    } else if (n == 1) {
      // The byte already read is gone from the handle, so it is passed as lead to become the start
      // of the copy.
      ok = Spool(h, operand, std::string(1, first));
      files.Close(h);
      return ok;
    }
  }
  files.Close(h);
  // A regular file is used directly by its own path, with no copy.
  if (ok) _path = operand;
  return ok;
}

// Reads the handle to its end into a temporary file.
bool InputFile::Spool(intptr_t handle, const std::string& name, const std::string& lead) {
  const Platform::FileFunctions& files = Platform::Files();
  // An empty result means the temporary folder could not be made.
  _spoolFolder = Platform::MakeTempFolder("setupkit");
  if (_spoolFolder.empty()) {
    FileError(Platform::TempFolder(), "cannot create a temporary folder");
    return false;
  }
  _path = _spoolFolder + Platform::Separator() + "input";
  Platform::FileHandle out = files.OpenWrite(_path.c_str(), false);
  if (!Platform::IsValid(out)) {
    FileError(_path, "cannot create");
    return false;
  }
  std::vector<char> buffer(1 << 16);
  // The lead byte, if any, is written before the rest of the stream so the copy keeps the original
  // order.
  bool ok = lead.empty() || files.Write(out, lead.data(), lead.size()) == int64_t(lead.size());
  if (!ok) FileError(_path, "cannot keep a copy of the data");
  while (ok) {
    int64_t n = files.Read(handle, buffer.data(), buffer.size());
    if (n < 0) {
      FileError(name, "cannot read");
      ok = false;
      break;
    }
    if (n == 0) break;
    if (files.Write(out, buffer.data(), size_t(n)) != n) {
      FileError(_path, "cannot keep a copy of the data");
      ok = false;
      break;
    }
  }
  // Close is evaluated before ok, so the file is always closed, and a failed close also fails the
  // spool.
  ok = files.Close(out) && ok;
  // The display name is kept only on success; on failure the destructor still removes the folder,
  // because _spoolFolder is already set.
  if (ok) SpoolNames().push_back({_path, name});
  return ok;
}

// ---- progress --------------------------------------------------------------

namespace {
// Units are decimal: 999 gives "999 B", 1536000 gives "1.5 MB", and the scale stops at TB.
std::string Bytes(double n) {
  const char* units[] = {"B", "KB", "MB", "GB", "TB"};
  int u = 0;
  while (n >= 1000 && u < 4) {
    n /= 1000;
    ++u;
  }
  char buf[32];
  snprintf(buf, sizeof buf, u ? "%.1f %s" : "%.0f %s", n, units[u]);
  return buf;
}
constexpr uint64_t kShowEvery = 200000000;  // ns
constexpr uint64_t kShowAfter = 500000000;  // short work shows nothing
}  // namespace

Progress::Progress(const char* verb, uint64_t totalBytes, uint64_t totalFiles)
    : _verb(verb),
      _totalBytes(totalBytes),
      _totalFiles(totalFiles),
      _start(Platform::MonotonicNanoseconds()),
      _enabled(!Quiet() && Platform::IsTerminal(Platform::StandardError())) {
  // Backdating the last show by one interval makes the first line appear kShowAfter after start,
  // because Add waits until now reaches _lastShown + kShowEvery.
  _lastShown = _start + kShowAfter - kShowEvery;
}

void Progress::Add(uint64_t bytes, uint64_t files) {
  // Counts are kept even when the display is off, so the totals stay correct.
  _bytes += bytes;
  _files += files;
  if (!_enabled) return;
  uint64_t now = Platform::MonotonicNanoseconds();
  uint64_t last = _lastShown.load();
  // compare_exchange lets only one caller claim a given time slot when Add is called from several
  // threads.
  if (now < last + kShowEvery || !_lastShown.compare_exchange_strong(last, now)) return;
  bool expected = false;
  // _showing stops two threads from writing the line at the same time.
  if (!_showing.compare_exchange_strong(expected, true)) return;
  Show(now);
  _showing = false;
}

void Progress::Show(uint64_t now) {
  double seconds = double(now - _start) / 1e9;
  uint64_t bytes = _bytes.load();
  double rate = seconds > 0 ? bytes / seconds : 0;
  std::string line = std::string(_verb) + ": ";
  if (_totalFiles > 0) line += std::to_string(_files.load()) + "/" + std::to_string(_totalFiles) + " files, ";
  line += Bytes(double(bytes));
  if (_totalBytes > 0) line += " of " + Bytes(double(_totalBytes));
  line += ", " + Bytes(rate) + "/s";
  if (_totalBytes > bytes && rate > 0) {
    // Time left is the bytes remaining divided by the mean rate: 300 MB left at 10 MB/s gives
    // "0:30 left".
    uint64_t left = uint64_t(double(_totalBytes - bytes) / rate);
    char buf[32];
    snprintf(buf, sizeof buf, ", %u:%02u left", unsigned(left / 60), unsigned(left % 60));
    line += buf;
  }
  // Padding to 78 columns blanks what is left of a longer earlier line.
  fprintf(stderr, "\r%-78s", line.c_str());
  fflush(stderr);
  _shown = true;
}

void Progress::Done() {
  if (!_shown) return;
  // Writes blanks over the line, then returns the cursor to its start.
  fprintf(stderr, "\r%-78s\r", "");
  fflush(stderr);
  _shown = false;
}

// ---- time stamps -----------------------------------------------------------

bool SourceDateEpoch(uint32_t* time, bool* fixed) {
  const char* epoch = Platform::GetEnv("SOURCE_DATE_EPOCH");
  *fixed = epoch && *epoch;
  *time = 0;
  if (!*fixed) return true;
  char* end = nullptr;
  long long value = strtoll(epoch, &end, 10);
  // Any trailing character, as in "12abc", is refused.
  if (*end) {
    Error("SOURCE_DATE_EPOCH is not a number: %s", epoch);
    return false;
  }
  *time = PackageKit::BankWriter::EntryTime(value);
  return true;
}

}  // namespace setupkit
