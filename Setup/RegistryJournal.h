// The registry values an installation writes, with what was there before,
// so that a rollback puts the machine back as it found it: values it
// replaced come back, values it added go, and keys it created are removed
// while keys that existed before stay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "El/Install/InstallJournal.h"
#include "Platform/Registry.h"

class RegistryJournal {
 public:
  // Creates the key where needed and sets a text value; false when the key
  // cannot be created or the value not set.
  bool SetValue(Platform::RegRoot root, const std::string& key, const std::string& name,
                const Platform::RegValue& data);
  bool SetText(Platform::RegRoot root, const std::string& key, const std::string& name, const std::string& text) {
    return SetValue(root, key, name, Platform::RegValue::Text(text));
  }
  bool SetDword(Platform::RegRoot root, const std::string& key, const std::string& name, uint32_t number) {
    return SetValue(root, key, name, Platform::RegValue::Dword(number));
  }
  // Whether removing the whole key takes nothing from anyone else: this
  // run created it, or it has no subkeys and only values this run wrote.
  bool OwnsKey(Platform::RegRoot root, const std::string& key) const;
  // This run created the key (it was not there before).
  bool CreatedKey(Platform::RegRoot root, const std::string& key) const { return Created(root, key); }
  // Stricter: this run created the key, or found it with no subkeys and
  // holding exactly what this run writes there and nothing else (what an
  // earlier installation of the same product left). Someone else's key
  // whose values this run replaced is never one.
  bool MadeKey(Platform::RegRoot root, const std::string& key) const;
  // What a value this run set held before: false when this run did not
  // set it; `existed` false when this run added it.
  bool Before(Platform::RegRoot root, const std::string& key, const std::string& name, bool* existed,
              Platform::RegValue* old) const;
  // Puts every value back, last first, then removes the keys this run
  // created, deepest first, where nothing else has been put below them.
  void Undo();
  // Keeps everything as it is (the installation succeeded).
  void Clear();
  // From now on each change is noted there before it is made, so that a
  // killed run can be undone by the next one.
  void SetJournal(InstallJournal* journal) { _journal = journal; }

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
  bool NoteCreatedKeys(Platform::RegRoot root, const std::string& key);
  bool Created(Platform::RegRoot root, const std::string& key) const;
  const Value* Find(Platform::RegRoot root, const std::string& key, const std::string& name) const;
  bool Written(Platform::RegRoot root, const std::string& key, const std::string& name) const {
    return Find(root, key, name) != nullptr;
  }
  // The key's subkeys are none and every value in it passes `ours`.
  template <typename Ours>
  bool HoldsOnly(Platform::RegRoot root, const std::string& key, Ours ours) const;

  std::vector<Value> _values;
  std::vector<Key> _createdKeys;  // parents before children
  InstallJournal* _journal = nullptr;
};
