// The registry values an installation writes, with what was there before,
// so that a rollback puts the machine back as it found it: values it
// replaced come back, values it added go, and keys it created are removed
// while keys that existed before stay.
#pragma once

#include <string>
#include <vector>

#include "Platform/Registry.h"

class RegistryJournal {
 public:
  // Creates the key where needed and sets a text value; false when the key
  // cannot be created or the value not set.
  bool SetText(Platform::RegRoot root, const std::string& key, const std::string& name, const std::string& text);
  // Whether removing the whole key takes nothing from anyone else: this
  // run created it, or it has no subkeys and only values this run wrote.
  bool OwnsKey(Platform::RegRoot root, const std::string& key) const;
  // Puts every value back, last first, then removes the keys this run
  // created, deepest first, where nothing else has been put below them.
  void Undo();
  // Keeps everything as it is (the installation succeeded).
  void Clear();

 private:
  struct Value {
    Platform::RegRoot root = Platform::RegRoot::LocalMachine;
    std::string key, name;
    bool existed = false;
    Platform::RegValue old;
  };
  struct Key {
    Platform::RegRoot root;
    std::string path;
  };
  void NoteCreatedKeys(Platform::RegRoot root, const std::string& key);
  bool Created(Platform::RegRoot root, const std::string& key) const;
  bool Written(Platform::RegRoot root, const std::string& key, const std::string& name) const;

  std::vector<Value> _values;
  std::vector<Key> _createdKeys;  // parents before children
};
