/*
 * Keeps a crash journal in the destination folder while a setup run changes things, and on a later
 * start undoes what an interrupted run left behind. InstallJournal appends escaped, tab-separated
 * lines: a header, then B, F, D, V and K records, and C once the run is done; Finish deletes the
 * journal. RecoverInterruptedRun reads only whole lines and walks them newest first, handing each
 * to Recovery, which checks it against the JournalScope's folders and registry keys before acting.
 * Refused lines and failures go into JournalRecovery. A finished run only has its backups dropped;
 * an unfinished one is rolled back. The journal and the recorded folders are removed only when
 * nothing failed.
 */
#include "El/Install/InstallJournal.h"

#include <algorithm>
#include <cstdlib>

#include "El/Install/SafePath.h"
#include "Es/RString.h"

namespace {

// One record a line, fields apart by tabs; a line without its end was cut
// short by the kill, and its change never began.
constexpr char kHeader[] = "setup journal 1";

// Control characters (tabs and line ends among them) and "%" as "%hh";
// everything else, "\\" included, as it is.
std::string Escape(const std::string& text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : text) {
    // Example: a tab becomes "%09" and "%" becomes "%25", so fields never contain the tab or
    // newline that separate them.
    if (c < 0x20 || c == 0x7f || c == '%') {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

bool Unescape(const std::string& text, std::string* out) {
  out->clear();
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '%') {
      *out += text[i];
      continue;
    }
    // A "%" needs two characters after it, so a trailing "%4" fails.
    if (i + 2 >= text.size()) return false;
    const int high = HexDigit(text[i + 1]), low = HexDigit(text[i + 2]);
    if (high < 0 || low < 0) return false;
    *out += char(high * 16 + low);
    i += 2;
  }
  return true;
}

std::vector<std::string> SplitFields(const std::string& line) {
  std::vector<std::string> fields;
  size_t start = 0;
  for (;;) {
    const size_t tab = line.find('\t', start);
    // An empty line gives one empty field, and a trailing tab gives an empty last field.
    fields.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return fields;
    start = tab + 1;
  }
}

const char* RootCode(Platform::RegRoot root) {
  switch (root) {
    case Platform::RegRoot::LocalMachine: return "HKLM";
    case Platform::RegRoot::CurrentUser: return "HKCU";
    // Any root other than these two is written as HKCR.
    default: return "HKCR";
  }
}

bool IsAncestorOf(const std::string& folder, const std::string& of) {
  // True when `folder` lies inside `of`, so Folder calls it with the scope's folder to accept
  // folders above it.
  return PathIsInside(of, folder);
}

class Recovery {
 public:
  Recovery(const JournalScope& scope, JournalRecovery* out) : _scope(scope), _out(out) {}

  // The root a path lies in, empty when outside every one.
  std::string RootOf(const std::string& path) const {
    // The destination is checked before the other folders.
    if (PathIsInside(path, _scope.folder)) return _scope.folder;
    for (const std::string& other : _scope.otherFolders)
      if (!other.empty() && PathIsInside(path, other)) return other;
    return std::string();
  }

  void Refuse(const std::string& line) { _out->refused.push_back(line); }
  void Failed(const std::string& line) { _out->failures.push_back(line); }

  void File(const std::string& line, const std::string& path) {
    const std::string root = RootOf(path);
    // A path outside every root, or the root itself, is refused.
    if (root.empty() || NormalPath(path) == NormalPath(root)) return Refuse(line);
    Platform::FileInfo info;
    if (!Platform::GetFileInfo(path.c_str(), &info) && !Platform::IsLink(path.c_str())) return;  // never made
    // A real folder under an F record is refused rather than deleted.
    if (info.isFolder && !info.isLink) return Refuse(line);
    // A failed delete goes to failures, which keeps the journal for the next run.
    if (!Platform::DeleteNoFollow(root.c_str(), path.c_str(), false)) Failed(line);
  }

  void Backup(const std::string& line, const std::string& original, const std::string& backup, bool done) {
    const std::string root = RootOf(original);
    // A backup is always the original's name with a suffix, beside it.
    const std::string prefix = original + ".setup-backup";
    // Example: for original "X\\a.cfg" the backup must start with "X\\a.cfg.setup-backup", have no
    // separator after that, and lie in the same root.
    if (root.empty() || root != RootOf(backup) || backup.size() < prefix.size() ||
        backup.compare(0, prefix.size(), prefix) != 0 || backup.find_first_of("\\/", prefix.size()) != std::string::npos)
      return Refuse(line);
    if (!Platform::FileExists(backup.c_str()) || Platform::LinkOnTheWay(root.c_str(), backup.c_str())) return;
    if (done) {  // the run finished: the player's old file is no longer wanted
      // The backup is deleted only while the original exists, so a player's file is never lost
      // entirely.
      if (Platform::FileExists(original.c_str()) && !Platform::DeleteNoFollow(root.c_str(), backup.c_str(), false))
        Failed(line);
      return;
    }
    // Rollback removes what the run put in the original's place, then renames the backup back.
    if ((Platform::FileExists(original.c_str()) || Platform::IsLink(original.c_str())) &&
        !Platform::DeleteNoFollow(root.c_str(), original.c_str(), false))
      return Failed(line);
    if (!Platform::Files().Rename(backup.c_str(), original.c_str())) Failed(line);
  }

  void Folder(const std::string& line, const std::string& path) {
    // Folders made on the way to the destination or a shortcut folder count too.
    bool allowed = !RootOf(path).empty() || IsAncestorOf(path, _scope.folder);
    for (const std::string& other : _scope.otherFolders) allowed |= !other.empty() && IsAncestorOf(path, other);
    if (!allowed) return Refuse(line);
    if (!Platform::FolderExists(path.c_str()) || Platform::IsLink(path.c_str())) return;
    std::vector<std::string> names;
    // Something else was put in it since: it stays.
    if (Platform::ListFolder(path.c_str(), &names) && names.empty()) Platform::Files().RemoveFolder(path.c_str());
  }

  void Value(const std::string& line, Platform::RegRoot root, const std::string& key, const std::string& name,
             bool existed, const Platform::RegValue& old) {
    // V records need an exact allowed key; K records also accept keys above one (onTheWay).
    if (!KeyInScope(root, key, false)) return Refuse(line);
    Platform::RegKey k;
    if (!k.Open(root, key, true)) return;
    Platform::RegValue now;
    if (existed) {
      if (!k.SetValue(name, old)) Failed(line);
    } else if (k.GetValue(name, &now) && !k.DeleteValue(name)) {
      Failed(line);
    }
  }

  void Key(const std::string& line, Platform::RegRoot root, const std::string& key) {
    if (!KeyInScope(root, key, true)) return Refuse(line);
    Platform::RegKey k;
    std::vector<std::string> subkeys, names;
    if (!k.Open(root, key) || !k.Subkeys(&subkeys) || !k.ValueNames(&names)) return;
    k.Close();
    // Only a key with no subkeys and no values is deleted.
    if (subkeys.empty() && names.empty() && !Platform::DeleteRegKey(root, key)) Failed(line);
  }

 private:
  bool KeyInScope(Platform::RegRoot root, const std::string& key, bool onTheWay) const {
    const std::string lower = LowerAscii(key);
    if (lower.empty()) return false;
    for (const auto& allowed : _scope.registryKeys) {
      if (allowed.first != root) continue;
      const std::string other = LowerAscii(allowed.second);
      // Example: with allowed "Software\\A\\B", the key "software\\a" matches on the way, but
      // "software\\ab" does not, because the next character must be a backslash.
      if (other == lower || (onTheWay && other.size() > lower.size() && other.compare(0, lower.size(), lower) == 0 &&
                             other[lower.size()] == '\\'))
        return true;
    }
    return false;
  }

  const JournalScope& _scope;
  JournalRecovery* _out;
};

}  // namespace

bool InstallJournal::Begin(const std::string& folder) {
  // Any earlier journal is closed first; the path is the folder plus kFileName.
  Close();
  _path = folder;
  if (!_path.empty() && _path.back() != '\\' && _path.back() != '/') _path += Platform::Separator();
  _path += kFileName;
  _file = Platform::Files().OpenWrite(_path.c_str(), false);
  if (!IsOpen()) return false;
  // The header is synced, so it reaches the disk before any change is made.
  return Write(kHeader, true);
}

bool InstallJournal::Write(const std::string& line, bool sync) {
  if (!IsOpen()) return false;
  const std::string text = line + "\n";
  const Platform::FileFunctions& f = Platform::Files();
  // A short write counts as failure.
  if (f.Write(_file, text.data(), text.size()) != int64_t(text.size())) return false;
  return !sync || f.Sync(_file);
}

bool InstallJournal::NoteBackup(const std::string& original, const std::string& backup) {
  // B, V, K and C lines are synced; F and D lines are not.
  return Write("B\t" + Escape(original) + "\t" + Escape(backup), true);
}

bool InstallJournal::NoteFile(const std::string& path) { return Write("F\t" + Escape(path), false); }

bool InstallJournal::NoteFolder(const std::string& path) { return Write("D\t" + Escape(path), false); }

bool InstallJournal::NoteValue(Platform::RegRoot root, const std::string& key, const std::string& name, bool existed,
                               const Platform::RegValue& old) {
  // Seven fields, the count RecoverInterruptedRun checks for V lines.
  return Write(std::string("V\t") + RootCode(root) + "\t" + Escape(key) + "\t" + Escape(name) + "\t" +
                   (existed ? "1" : "0") + "\t" + std::to_string(int(old.type)) + "\t" + Escape(old.data),
               true);
}

bool InstallJournal::NoteKey(Platform::RegRoot root, const std::string& key) {
  return Write(std::string("K\t") + RootCode(root) + "\t" + Escape(key), true);
}

bool InstallJournal::MarkDone() { return Write("C", true); }

void InstallJournal::Finish() {
  // Does nothing when the journal was never begun or is already finished.
  if (_path.empty()) return;
  Close();
  Platform::DeleteFile(_path.c_str());
  _path.clear();
}

void InstallJournal::Close() {
  if (IsOpen()) Platform::Files().Close(_file);
  _file = Platform::InvalidFile;
}

JournalRecovery RecoverInterruptedRun(const JournalScope& scope) {
  JournalRecovery out;
  if (scope.folder.empty()) return out;
  std::string path = scope.folder;
  // Built the same way as in Begin, so it finds the journal Begin wrote.
  if (path.back() != '\\' && path.back() != '/') path += Platform::Separator();
  path += InstallJournal::kFileName;
  // A journal that is a link is not read.
  if (!Platform::FileExists(path.c_str()) || Platform::IsLink(path.c_str())) return out;
  out.found = true;
  std::string text;
  if (!Platform::ReadWholeFile(path.c_str(), &text)) {
    out.failures.push_back(path);
    return out;
  }
  std::vector<std::string> lines;
  for (size_t start = 0;;) {
    const size_t end = text.find('\n', start);
    if (end == std::string::npos) break;  // cut short: its change never began
    lines.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  // Killed before its first line was whole: the header goes to the disc
  // before any change is made, so the run changed nothing.
  const std::string header = std::string(kHeader) + "\n";
  // Example: a file holding only "setup jo", or nothing at all, is a prefix of the header, so it
  // is deleted with nothing to undo.
  if (lines.empty() && text.size() < header.size() && header.compare(0, text.size(), text) == 0) {
    if (!Platform::DeleteFile(path.c_str())) out.failures.push_back(path);
    return out;
  }
  if (lines.empty() || lines[0] != kHeader) {
    out.failures.push_back(path);
    return out;
  }
  // A C line anywhere marks the run as finished.
  const bool done = std::find(lines.begin(), lines.end(), "C") != lines.end();
  Recovery recovery(scope, &out);
  std::vector<std::pair<std::string, std::string>> folders;
  // Lines are walked from the last down to index 1, so changes are undone newest first and the
  // header is skipped.
  for (size_t i = lines.size(); i-- > 1;) {
    const std::string& line = lines[i];
    std::vector<std::string> raw = SplitFields(line), fields;
    for (const std::string& field : raw) {
      std::string value;
      // A bad escape stops the loop; the size check below then refuses the line.
      if (!Unescape(field, &value)) break;
      fields.push_back(value);
    }
    if (fields.size() != raw.size() || fields.empty()) {
      recovery.Refuse(line);
      continue;
    }
    const std::string& kind = fields[0];
    Platform::RegRoot root = Platform::RegRoot::LocalMachine;
    const bool rooted = fields.size() >= 3 && Platform::ParseRegRoot(fields[1], &root);
    // Backups are handled whether or not the run finished.
    if (kind == "B" && fields.size() == 3) {
      recovery.Backup(line, fields[1], fields[2], done);
    } else if (done || kind == "C") {
      continue;  // a finished run keeps what it made
    } else if (kind == "F" && fields.size() == 2) {
      recovery.File(line, fields[1]);
    } else if (kind == "D" && fields.size() == 2) {
      // Deferred because the journal itself lies in the destination and would keep it from being
      // empty; they keep the newest-first order.
      folders.emplace_back(line, fields[1]);  // once the journal is gone from the destination
    } else if (kind == "V" && fields.size() == 7 && rooted && (fields[4] == "0" || fields[4] == "1")) {
      Platform::RegValue old;
      old.type = Platform::RegType(std::atoi(fields[5].c_str()));
      old.data = fields[6];
      recovery.Value(line, root, fields[2], fields[3], fields[4] == "1", old);
    } else if (kind == "K" && fields.size() == 3 && rooted) {
      recovery.Key(line, root, fields[2]);
    } else {
      recovery.Refuse(line);
    }
  }
  out.rolledBack = !done;
  // What could not be undone is tried again by the next run.
  if (!out.failures.empty()) return out;
  // The journal goes before the folders, so the destination can be empty when its turn comes.
  Platform::DeleteFile(path.c_str());
  for (const auto& folder : folders) recovery.Folder(folder.first, folder.second);
  return out;
}
