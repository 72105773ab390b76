/*
 * Keeps two in-memory lists, the values this run wrote with what they held before and the keys it
 * created, all searched linearly with case-insensitive names. SetValue records a value only on its
 * first write; when an open journal is set, it notes the missing parent keys and the value's prior
 * state there before anything is written. OwnsKey and MadeKey compare the live key with those
 * records. Undo restores values newest first, then deletes created keys deepest first where they
 * are empty, and finally clears both lists.
 */
#include "Setup/RegistryJournal.h"

#include "Setup/SetupNames.h"

using Platform::RegRoot;

bool RegistryJournal::Created(RegRoot root, const std::string& key) const {
  for (const Key& k : _createdKeys)
    if (k.root == root && EqualIgnoringCase(k.path, key)) return true;
  return false;
}

const RegistryJournal::Value* RegistryJournal::Find(RegRoot root, const std::string& key, const std::string& name) const {
  for (const Value& v : _values)
    if (v.root == root && EqualIgnoringCase(v.key, key) && EqualIgnoringCase(v.name, name)) return &v;
  return nullptr;
}

// Every missing key on the way down is made by the Create that follows.
bool RegistryJournal::NoteCreatedKeys(RegRoot root, const std::string& key) {
  // Each prefix that ends before a backslash is visited, then the whole key: "Software\A\B" gives
  // "Software", "Software\A" and "Software\A\B". A prefix already noted, or one that opens, is
  // skipped; the journal note comes before the list entry, so a failed note leaves no entry.
  for (size_t end = 0; end != std::string::npos;) {
    end = key.find('\\', end + 1);
    const std::string path = key.substr(0, end);
    Platform::RegKey existing;
    if (!path.empty() && !Created(root, path) && !existing.Open(root, path)) {
      if (_journal && _journal->IsOpen() && !_journal->NoteKey(root, path)) return false;
      _createdKeys.push_back({root, path});
    }
  }
  return true;
}

bool RegistryJournal::SetValue(RegRoot root, const std::string& key, const std::string& name,
                               const Platform::RegValue& data) {
  // Only the first write records the prior state, so later writes to the same value still undo to
  // what was there before the run.
  if (!Written(root, key, name)) {
    Value value;
    value.root = root;
    value.key = key;
    value.name = name;
    Platform::RegKey existing;
    // A value counts as existing only when its key opens and the value can be read.
    value.existed = existing.Open(root, key) && existing.GetValue(name, &value.old);
    // Keys first, then the value, both on disc before the write below, so a killed run has every
    // change noted.
    if (!NoteCreatedKeys(root, key)) return false;
    if (_journal && _journal->IsOpen() && !_journal->NoteValue(root, key, name, value.existed, value.old)) return false;
    _values.push_back(value);
  }
  Platform::RegKey target;
  return target.Create(root, key) && target.SetValue(name, data);
}

template <typename Ours>
bool RegistryJournal::HoldsOnly(RegRoot root, const std::string& key, Ours ours) const {
  Platform::RegKey existing;
  std::vector<std::string> subkeys, names;
  if (!existing.Open(root, key) || !existing.Subkeys(&subkeys) || !subkeys.empty() || !existing.ValueNames(&names))
    return false;
  for (const std::string& name : names) {
    Platform::RegValue now;
    const Value* value = Find(root, key, name);
    if (!value || !existing.GetValue(name, &now) || !ours(*value, now)) return false;
  }
  return true;
}

bool RegistryJournal::OwnsKey(RegRoot root, const std::string& key) const {
  // Any recorded value passes, whatever it holds now.
  return Created(root, key) || HoldsOnly(root, key, [](const Value&, const Platform::RegValue&) { return true; });
}

bool RegistryJournal::MadeKey(RegRoot root, const std::string& key) const {
  // Each value must have existed before the run and must now hold exactly what it held then.
  return Created(root, key) ||
         HoldsOnly(root, key, [](const Value& value, const Platform::RegValue& now) { return value.existed && value.old == now; });
}

bool RegistryJournal::Before(RegRoot root, const std::string& key, const std::string& name, bool* existed,
                             Platform::RegValue* old) const {
  const Value* value = Find(root, key, name);
  if (!value) return false;
  *existed = value->existed;
  *old = value->old;
  return true;
}

void RegistryJournal::Undo() {
  // Newest first; a key that cannot be opened is skipped and write failures are ignored.
  for (auto it = _values.rbegin(); it != _values.rend(); ++it) {
    Platform::RegKey key;
    if (!key.Open(it->root, it->key, true)) continue;
    if (it->existed) key.SetValue(it->name, it->old);
    else key.DeleteValue(it->name);
  }
  // Reversing the parents-first list deletes children first, so a parent created by this run can
  // be empty by the time it is checked.
  for (auto it = _createdKeys.rbegin(); it != _createdKeys.rend(); ++it) {
    std::vector<std::string> subkeys, names;
    Platform::RegKey key;
    if (!key.Open(it->root, it->path) || !key.Subkeys(&subkeys) || !key.ValueNames(&names)) continue;
    // Closed before the delete, so this handle no longer holds the key open.
    key.Close();
    // Someone else's values or keys in it since: it stays.
    if (subkeys.empty() && names.empty()) Platform::DeleteRegKey(it->root, it->path);
  }
  Clear();
}

// Drops the records only; the registry and the on-disc journal are left as they are.
void RegistryJournal::Clear() {
  _values.clear();
  _createdKeys.clear();
}
