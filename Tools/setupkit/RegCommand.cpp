// setupkit reg query | add | delete | export: the registry from the command
// line, with the options and output layout of Windows' `reg` for what it
// covers. Windows: the system registry; Linux: the store of the machine
// named by GK_MACHINE_ROOT.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Cli.h"
#include "Platform/AsciiCase.h"
#include "Platform/File.h"
#include "Platform/RegText.h"
#include "Platform/Registry.h"

namespace setupkit {
namespace {

using Platform::RegKey;
using Platform::RegRoot;
using Platform::RegValue;

// The options of one reg command line.
struct RegArgs {
  std::string key;       // as typed
  // Replaced by ParseRegKeyName from the KEY argument.
  RegRoot root = RegRoot::LocalMachine;
  // The key path below the root. It is empty when KEY names a root alone.
  std::string path;
  std::string file;      // export
  bool hasName = false;  // /v or /ve
  std::string name;
  // Mutually exclusive with hasName, which Parse checks after reading all arguments.
  bool allValues = false;  // /va
  bool recurse = false;    // /s (query)
  bool force = false;      // /f, /y
  // Kept as typed. MakeValue compares it upper-cased.
  std::string type = "REG_SZ";
  bool hasData = false;
  std::string data;
  // The two characters backslash and zero, used to split REG_MULTI_SZ data in /d.
  std::string separator = "\\0";
};

// Accepts '/' or '-' followed by the name, compared through RegNamesEqual. For example, "/V", "-v"
// and "/v" all match "v".
bool IsOption(const std::string& a, const char* name) {
  if (a.size() < 2 || (a[0] != '/' && a[0] != '-')) return false;
  return Platform::RegNamesEqual(a.substr(1), name);
}

// Which options a sub-command takes.
struct Allowed {
  // Field order is value, allValues, recurse, force, add, file, matching the brace lists in the
  // Run functions.
  bool value, allValues, recurse, force, add, file;
};

bool Parse(const Command& command, const std::vector<std::string>& args, const Allowed& allowed, RegArgs* out) {
  std::vector<std::string> positional;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Consumes the following argument as the option's value, advancing the outer index. It returns
    // false when the option is the last argument.
    auto next = [&](std::string* v) {
      if (i + 1 >= args.size()) return false;
      *v = args[++i];
      return true;
    };
    bool ok = true;
    if (allowed.value && IsOption(a, "v")) {
      // A second /v or /ve, or a /v with nothing after it, fails with the "repeated or lacks its
      // value" message.
      ok = !out->hasName && next(&out->name);
      out->hasName = true;
    } else if (allowed.value && IsOption(a, "ve")) {
      ok = !out->hasName;
      out->hasName = true;
      out->name.clear();
    } else if (allowed.allValues && IsOption(a, "va")) {
      out->allValues = true;
    } else if (allowed.recurse && IsOption(a, "s")) {
      out->recurse = true;
    } else if (allowed.force && (IsOption(a, "f") || (allowed.file && IsOption(a, "y")))) {
      out->force = true;
    } else if (allowed.add && IsOption(a, "t")) {
      ok = next(&out->type);
    } else if (allowed.add && IsOption(a, "d")) {
      ok = next(&out->data);
      out->hasData = true;
    } else if (allowed.add && IsOption(a, "s")) {
      ok = next(&out->separator);
    } else if (a.size() > 1 && (a[0] == '/' || a[0] == '-') && a.find_first_of("/\\.", 1) == std::string::npos) {
      UsageError(command, "unknown option '%s'", a.c_str());
      return false;
    } else {
      positional.push_back(a);
    }
    if (!ok) {
      UsageError(command, "option '%s' is repeated or lacks its value", a.c_str());
      return false;
    }
  }
  // Export takes KEY and FILE. The other sub-commands take KEY alone.
  size_t want = allowed.file ? 2 : 1;
  if (positional.size() != want) {
    UsageError(command, positional.size() < want ? "missing argument" : "too many arguments");
    return false;
  }
  if (out->hasName && out->allValues) {
    UsageError(command, "/v, /ve and /va exclude each other");
    return false;
  }
  out->key = positional[0];
  if (allowed.file) out->file = positional[1];
  // Fills root and path from KEY. A bad root or path reports reg's message, and Parse returns
  // false so the caller exits with the usage code.
  if (!Platform::ParseRegKeyName(out->key, &out->root, &out->path)) {
    Error("ERROR: Invalid key name '%s'.", out->key.c_str());
    return false;
  }
  return true;
}

// The failure of a registry call, in reg's words where it has them.
int Failed() {
  // Reads the platform error left by the last failed call, so this must run directly after that
  // call.
  uint32_t code = Platform::LastError();
  if (code == Platform::ErrRegistryCorrupt)
    Error("ERROR: The registry store is damaged: %s", Platform::RegistryProblem().c_str());
  else if (code == Platform::ErrFileNotFound || code == Platform::ErrKeyDeleted)
    Error("ERROR: The system was unable to find the specified registry key or value.");
  else if (code == Platform::ErrAccessDenied)
    Error("ERROR: Access is denied.");
  else if (code == Platform::ErrInvalidParameter && !Platform::RegistryProblem().empty())
    Error("ERROR: Invalid registry key, value name or data: %s.", Platform::RegistryProblem().c_str());
  else
    Error("ERROR: The registry call failed (error %u).", unsigned(code));
  return kExitFailure;
}

// Asks on the terminal; only an answer starting with "y" agrees.
bool Confirm(const std::string& question) {
  fprintf(stderr, "%s (Yes/No)? ", question.c_str());
  fflush(stderr);
  // At most 15 characters are read. End of input or a read error counts as no.
  char answer[16] = "";
  if (!fgets(answer, sizeof answer, stdin)) return false;
  return answer[0] == 'y' || answer[0] == 'Y';
}

const char* TypeName(uint32_t type) {
  switch (type) {
    case Platform::RegNone: return "REG_NONE";
    case Platform::RegSz: return "REG_SZ";
    case Platform::RegExpandSz: return "REG_EXPAND_SZ";
    case Platform::RegBinary: return "REG_BINARY";
    case Platform::RegDword: return "REG_DWORD";
    case Platform::RegMultiSz: return "REG_MULTI_SZ";
    default: return "REG_UNKNOWN";
  }
}

std::string DataText(const RegValue& v) {
  switch (v.type) {
    case Platform::RegSz:
    case Platform::RegExpandSz: return v.data;
    case Platform::RegDword: {
      char buf[16];
      // A DWORD prints in lowercase hex. For example, 31 prints as "0x1f".
      snprintf(buf, sizeof buf, "0x%x", unsigned(v.Number()));
      return buf;
    }
    case Platform::RegMultiSz: {
      std::string out;
      // Texts are joined with the two characters backslash and zero, the same form reg add takes
      // with the default /s.
      for (const std::string& t : v.Texts()) out += (out.empty() ? "" : "\\0") + t;
      return out;
    }
    default: {
      std::string out;
      // Other types print as uppercase hex pairs. For example, bytes 0x0A 0xFF give "0AFF".
      for (unsigned char c : v.data) {
        char buf[4];
        snprintf(buf, sizeof buf, "%02X", c);
        out += buf;
      }
      return out;
    }
  }
}

void PrintValue(const std::string& name, const RegValue& v) {
  // Prints four blanks, the name, four blanks, the type, four blanks, the data. An empty name
  // prints as (Default).
  printf("    %s    %s    %s\n", name.empty() ? "(Default)" : name.c_str(), TypeName(v.type), DataText(v).c_str());
}

// One key: its line and its values (all, or the one asked for).
bool PrintKey(const RegKey& key, const std::string& fullName, const RegArgs& a, int* matches) {
  // With /v or /ve, only names equal under RegNamesEqual are printed. The key line appears just
  // before the first match.
  std::vector<std::string> names;
  if (!key.ValueNames(&names)) return false;
  bool shown = false;
  for (const std::string& n : names) {
    if (a.hasName && !Platform::RegNamesEqual(n, a.name)) continue;
    RegValue v;
    if (!key.GetValue(n, &v)) return false;
    if (!shown) printf("%s\n", fullName.c_str());
    shown = true;
    PrintValue(n, v);
    // Counts every printed value, summed over all keys when QueryTree walks a tree.
    ++*matches;
  }
  // A key with no matching value prints nothing under /v. Without /v, the key line and the blank
  // line are printed even when the key has no values.
  if (shown || !a.hasName) {
    if (!shown) printf("%s\n", fullName.c_str());
    printf("\n");
  }
  return true;
}

// Depth first: a key is printed before its subkeys. Path is relative to root, while fullName is
// the displayed name. The first failure ends the whole walk.
bool QueryTree(RegRoot root, const std::string& path, const std::string& fullName, const RegArgs& a, int* matches) {
  RegKey key;
  if (!key.Open(root, path)) return false;
  if (!PrintKey(key, fullName, a, matches)) return false;
  std::vector<std::string> subkeys;
  if (!key.Subkeys(&subkeys)) return false;
  for (const std::string& s : subkeys) {
    std::string sub = path.empty() ? s : path + "\\" + s;
    if (!QueryTree(root, sub, fullName + "\\" + s, a, matches)) return false;
  }
  return true;
}

// An empty path gives just the root name, with no trailing backslash.
std::string FullName(const RegArgs& a) {
  return std::string(Platform::RegRootName(a.root)) + (a.path.empty() ? "" : "\\" + a.path);
}

int Query(const RegArgs& a) {
  printf("\n");
  int matches = 0;
  if (a.recurse) {
    if (!QueryTree(a.root, a.path, FullName(a), a, &matches)) return Failed();
    // The match count is printed only for a named search. Finding no match is a failure exit.
    if (a.hasName) printf("End of search: %d match(es) found.\n", matches);
    return a.hasName && matches == 0 ? kExitFailure : kExitOk;
  }
  RegKey key;
  if (!key.Open(a.root, a.path)) return Failed();
  if (a.hasName) {
    RegValue v;
    // A single named value must exist. The lookup failure is reported through Failed.
    if (!key.GetValue(a.name, &v)) return Failed();
    printf("%s\n", FullName(a).c_str());
    PrintValue(a.name, v);
    printf("\n");
    return kExitOk;
  }
  if (!PrintKey(key, FullName(a), a, &matches)) return Failed();
  std::vector<std::string> subkeys;
  if (!key.Subkeys(&subkeys)) return Failed();
  // Without /s, subkeys are listed by full name only, not with their values.
  for (const std::string& s : subkeys) printf("%s\\%s\n", FullName(a).c_str(), s.c_str());
  return kExitOk;
}

// The value /t and /d describe, as reg reads them.
bool MakeValue(const RegArgs& a, RegValue* v) {
  const std::string type = Platform::UpperAscii(a.type);
  if (type == "REG_SZ" || type == "REG_EXPAND_SZ") {
    *v = RegValue::Text(a.data, type == "REG_SZ" ? Platform::RegSz : Platform::RegExpandSz);
  } else if (type == "REG_DWORD") {
    char* end = nullptr;
    // Without /d, a DWORD is 0. strtoull with base 0 takes decimal or 0x hex. For example, "0x10"
    // gives 16.
    const std::string& d = a.hasData ? a.data : "0";
    unsigned long long n = strtoull(d.c_str(), &end, 0);
    // Rejects empty text, trailing characters, a leading minus, and values above 0xffffffff.
    if (d.empty() || *end || d[0] == '-' || n > 0xffffffffull) return false;
    *v = RegValue::Dword(uint32_t(n));
  } else if (type == "REG_BINARY" || type == "REG_NONE") {
    // Hex data must have an even number of digits. For example, "0A1b" gives bytes 0x0A and 0x1B.
    if (a.data.size() % 2) return false;
    std::string bytes;
    for (size_t i = 0; i < a.data.size(); i += 2) {
      char* end = nullptr;
      std::string pair = a.data.substr(i, 2);
      long b = strtol(pair.c_str(), &end, 16);
      // strtol alone would accept a sign or leading blank, so these first characters are refused
      // explicitly.
      if (*end || pair[0] == '-' || pair[0] == '+' || pair[0] == ' ') return false;
      bytes += char(b);
    }
    *v = RegValue::Binary(bytes, type == "REG_BINARY" ? Platform::RegBinary : Platform::RegNone);
  } else if (type == "REG_MULTI_SZ") {
    std::vector<std::string> texts;
    if (a.separator.empty()) return false;
    // Empty data gives an empty list. For example, "a\0" gives "a" and "": after the first
    // separator, pos points past it and the rest is the empty text.
    for (size_t pos = 0; !a.data.empty();) {
      size_t end = a.data.find(a.separator, pos);
      texts.push_back(a.data.substr(pos, end == std::string::npos ? std::string::npos : end - pos));
      if (end == std::string::npos) break;
      pos = end + a.separator.size();
    }
    *v = RegValue::MultiText(texts);
  } else {
    return false;
  }
  return true;
}

int Add(const RegArgs& a) {
  RegValue value;
  // Data is checked only when a value is named. A plain reg add KEY just creates the key.
  if (a.hasName && !MakeValue(a, &value)) {
    Error("ERROR: Invalid data '%s' for type %s.", a.data.c_str(), a.type.c_str());
    return kExitFailure;
  }
  RegKey key;
  if (!key.Create(a.root, a.path)) return Failed();
  if (a.hasName) {
    RegValue old;
    // Asks only when the value already exists and /f was not given. A declined or unreadable
    // answer cancels with a failure exit.
    if (!a.force && key.GetValue(a.name, &old) &&
        !Confirm("Value " + (a.name.empty() ? std::string("(Default)") : a.name) + " exists, overwrite")) {
      Error("The operation was canceled by the user.");
      return kExitFailure;
    }
    if (!key.SetValue(a.name, value)) return Failed();
  }
  printf("The operation completed successfully.\n");
  return kExitOk;
}

int Delete(const RegArgs& a) {
  if (!a.hasName && !a.allValues) {
    RegKey key;
    // Opens the key first so a missing key is reported before any question is asked. It then
    // closes it so this handle is not open while DeleteRegTree runs.
    if (!key.Open(a.root, a.path)) return Failed();
    key.Close();
    if (!a.force && !Confirm("Permanently delete the registry key " + FullName(a))) {
      Error("The operation was canceled by the user.");
      return kExitFailure;
    }
    if (!Platform::DeleteRegTree(a.root, a.path)) return Failed();
  } else {
    RegKey key;
    if (!key.Open(a.root, a.path, true)) return Failed();
    std::vector<std::string> names;
    if (a.allValues && !key.ValueNames(&names)) return Failed();
    // For /v or /ve, the list is just the one named value.
    if (!a.allValues) names.push_back(a.name);
    std::string what = a.allValues ? "all values under " + FullName(a)
                                   : "the registry value " + (a.name.empty() ? std::string("(Default)") : a.name);
    if (!a.force && !Confirm("Delete " + what)) {
      Error("The operation was canceled by the user.");
      return kExitFailure;
    }
    // Stops at the first value that fails. Values deleted before it stay deleted.
    for (const std::string& n : names)
      if (!key.DeleteValue(n)) return Failed();
  }
  printf("The operation completed successfully.\n");
  return kExitOk;
}

bool ExportTree(RegRoot root, const std::string& path, const std::string& fullName, std::string* out) {
  RegKey key;
  std::vector<std::string> names, subkeys;
  if (!key.Open(root, path) || !key.ValueNames(&names) || !key.Subkeys(&subkeys)) return false;
  // All values of a key are read before its section is appended. Subkey sections follow, depth
  // first.
  std::vector<std::pair<std::string, RegValue>> values;
  for (const std::string& n : names) {
    RegValue v;
    if (!key.GetValue(n, &v)) return false;
    values.emplace_back(n, v);
  }
  Platform::AppendRegSection(out, fullName, 0, values);
  for (const std::string& s : subkeys)
    if (!ExportTree(root, path.empty() ? s : path + "\\" + s, fullName + "\\" + s, out)) return false;
  return true;
}

int Export(const RegArgs& a) {
  // The whole file text is built in memory first, so a registry failure leaves FILE untouched.
  std::string text = std::string(Platform::kRegTextHeader) + "\n";
  if (!ExportTree(a.root, a.path, FullName(a), &text)) return Failed();
  text += "\n";
  // The overwrite question comes only after the registry was read, and only when FILE exists and
  // /y was not given.
  if (!a.force && Platform::FileExists(a.file.c_str()) && !Confirm("File " + a.file + " already exists. Overwrite")) {
    Error("The operation was canceled by the user.");
    return kExitFailure;
  }
  if (!Platform::WriteFileAtomic(a.file.c_str(), text.data(), text.size())) {
    Error("ERROR: Cannot write '%s' (error %u).", a.file.c_str(), unsigned(Platform::LastError()));
    return kExitFailure;
  }
  printf("The operation completed successfully.\n");
  return kExitOk;
}

int RunQuery(const std::vector<std::string>& args);
int RunAdd(const std::vector<std::string>& args);
int RunDelete(const std::vector<std::string>& args);
int RunExport(const std::vector<std::string>& args);

#define REG_KEY_HELP                                                                       \
  "\nKEY is ROOT\\PATH with ROOT one of HKLM, HKCU, HKCR (or their long names).\n"         \
  "Windows: the system registry (64-bit view). Linux: the store of the machine\n"         \
  "in GK_MACHINE_ROOT (default $XDG_DATA_HOME/gamekit), one .reg file per hive.\n"        \
  "Options start with / (or -) and ignore case.\n"

const Command kQuery{"reg query", "KEY [/v NAME | /ve] [/s]", "Show a registry key's values and subkeys.",
                     "Output as Windows' reg: the key's full name, then one line per value: four\n"
                     "blanks, the name ((Default) for the default value), four blanks, the type,\n"
                     "four blanks, the data; then the subkeys' full names. /v shows one value,\n"
                     "/ve the default value, /s every key below too (with /v: each key that holds\n"
                     "the value, then the number found).\n" REG_KEY_HELP,
                     RunQuery};
const Command kAdd{"reg add", "KEY [/v NAME | /ve] [/t TYPE] [/d DATA] [/s SEP] [/f]",
                   "Create a registry key, or set a value in it.",
                   "TYPE: REG_SZ (the default), REG_EXPAND_SZ, REG_DWORD (decimal or 0x hex),\n"
                   "REG_BINARY (hex digits), REG_MULTI_SZ (texts separated by SEP, default \\0),\n"
                   "REG_NONE. Without /f an existing value is replaced only when confirmed.\n" REG_KEY_HELP,
                   RunAdd};
const Command kDelete{"reg delete", "KEY [/v NAME | /ve | /va] [/f]",
                      "Delete a registry key with everything below it, or values.",
                      "/v deletes one value, /ve the default value, /va every value of the key.\n"
                      "Without /f the deletion must be confirmed.\n" REG_KEY_HELP,
                      RunDelete};
const Command kExport{"reg export", "KEY FILE [/y]", "Write a key and everything below it as a .reg file.",
                      "The file is in the registry editor's format (\"Windows Registry Editor Version\n"
                      "5.00\", UTF-8), which regedit imports. /y replaces an existing file unasked.\n" REG_KEY_HELP,
                      RunExport};
SetupkitCommand registerQuery(kQuery);
SetupkitCommand registerAdd(kAdd);
SetupkitCommand registerDelete(kDelete);
SetupkitCommand registerExport(kExport);

int RunQuery(const std::vector<std::string>& args) {
  RegArgs a;
  // Query allows /v, /ve and /s.
  if (!Parse(kQuery, args, {true, false, true, false, false, false}, &a)) return kExitUsage;
  return Query(a);
}

int RunAdd(const std::vector<std::string>& args) {
  RegArgs a;
  // Add allows /v, /ve, /f, /t, /d and /s as the separator.
  if (!Parse(kAdd, args, {true, false, false, true, true, false}, &a)) return kExitUsage;
  return Add(a);
}

int RunDelete(const std::vector<std::string>& args) {
  RegArgs a;
  // Delete allows /v, /ve, /va and /f.
  if (!Parse(kDelete, args, {true, true, false, true, false, false}, &a)) return kExitUsage;
  return Delete(a);
}

int RunExport(const std::vector<std::string>& args) {
  RegArgs a;
  // Export allows /f or /y, and a FILE operand after KEY.
  if (!Parse(kExport, args, {false, false, false, true, false, true}, &a)) return kExitUsage;
  return Export(a);
}

}  // namespace
}  // namespace setupkit
