// The shell: special folders, shortcuts, and opening documents.
//
// Linux maps the special folders to the machine (see Machine.h): with
// GK_MACHINE_ROOT set, all of them lie in the machine's folder; without it
// the menu folders are $XDG_DATA_HOME/applications and the desktop is the
// one of user-dirs.dirs. Shortcuts are ".desktop" files there.
#pragma once

#include <string>

namespace Platform {

enum class SpecialFolder {
  ProgramFiles,
  Programs,        // the user's Start menu programs
  CommonPrograms,  // the Start menu programs of all users
  Desktop,         // the user's desktop folder
  CommonDesktop,
  SendTo,
  AppData,         // the user's application data
  Temp,
  System,          // the system folder
};

// The folder (no trailing separator), created with its parents when
// `create` is set and it is missing; empty when there is none.
std::string GetSpecialFolder(SpecialFolder folder, bool create = false);

struct Shortcut {
  std::string target;         // the program or document
  std::string arguments;      // one command-line text
  std::string workingFolder;
  std::string description;
  std::string iconPath;       // empty: the target's own icon
  int iconIndex = 0;
};

// The file a shortcut named `linkPath` ("...\Name.lnk") is kept in: the
// same on Windows, Linux puts "Name.desktop" in its place.
std::string ShortcutFile(const std::string& linkPath);
// Creates (or replaces) the shortcut; its folder must exist.
bool CreateShortcut(const std::string& linkPath, const Shortcut& shortcut);
bool RemoveShortcut(const std::string& linkPath);

// Opens a document with the program the machine associates with its type
// (Linux: the file types in HKEY_CLASSES_ROOT, else xdg-open), in `folder`.
// True when that program was started.
bool OpenDocument(const std::string& path, const std::string& folder = std::string());

}  // namespace Platform
