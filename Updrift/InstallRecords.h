// What a run created, for the game's uninstall log: "F:" + file,
// "D:" + folder, "A:" + extension + ":" + product.
#pragma once

#include <string>

#include "El/Install/UninstallLog.h"
#include "Es/AutoArray.h"
#include "Es/RString.h"
#include "Platform/Sync.h"

class InstallRecords {
 public:
  void Add(const RString& line) {
    Platform::MutexLock lock(_lock);
    _lines.Add(line);
  }
  void Add(UninstallRecordKind kind, const std::string& argument) {
    Add(RString(FormatUninstallRecord(kind, argument).c_str()));
  }
  AutoArray<RString> Lines() {
    Platform::MutexLock lock(_lock);
    return _lines;
  }

 private:
  Platform::Mutex _lock;
  AutoArray<RString> _lines;
};
