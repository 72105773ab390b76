// The player's machine as the programs see it: where it lives, how Windows
// paths name its files, and the volumes that hold them.
//
// On Windows the machine is the system itself. On Linux one folder holds the
// whole emulated machine (registry store, drives, special folders, temporary
// folder): GK_MACHINE_ROOT names it, so every test can run in a fresh private
// machine; without the variable it is $XDG_DATA_HOME/gamekit (or
// ~/.local/share/gamekit).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace Platform {

// The machine's folder without a trailing separator; empty on Windows.
std::string MachineRoot();

// The path the system's calls take for a path of the programs. Linux: "\"
// becomes "/", "X:\rest" becomes <root>/drive_x/rest (as in Wine prefixes),
// and, as on Windows, names that differ only in case are one name: where the
// path as given does not exist, each component is matched first exactly,
// then ignoring case, against what is on disk; components with no match keep
// the spelling given. Windows: the path unchanged.
std::string SystemPath(const char* path);

// A path as the player reads it, with one separator: Linux shows the
// folder SystemPath names ("/" between folders, "X:\" as the drive's
// folder) without looking at the disc; Windows shows "\" for "/".
std::string DisplayPath(const std::string& path);

// Tells the case matching of SystemPath that the program has just created
// this system path (a file or a folder), so that the listing it keeps of
// the folder need not be read again for the next name. Nothing on Windows.
void NoteCreatedPath(const std::string& systemPath);

// Linux with GK_MACHINE_ROOT set: the machine's temporary folder (created
// when missing), without a trailing separator. Empty otherwise, and on
// Windows, where the system's temporary folder is the machine's.
std::string MachineTempFolder();

// The root of the volume that holds `path`: "X:" on Windows and for paths
// on an emulated drive of the machine; on Linux otherwise the mount point.
// Empty when it cannot be told.
std::string VolumeRoot(const char* path);

// Free bytes available to the caller on the volume that holds `path`, which
// need not exist yet (its nearest existing folder decides); -1 on error.
int64_t VolumeFreeSpace(const char* path);

// A volume a disc of a package may be in: its root folder (with a trailing
// separator) and its label.
struct VolumeInfo {
  std::string root;
  std::string label;
};
// Every volume: Windows lists all logical drives; Linux the machine's
// drives ("X:\", labelled by the ".windows-label" file in the drive's folder,
// as Wine does) and the mounted file systems that carry a label.
std::vector<VolumeInfo> ListVolumes();

}  // namespace Platform
