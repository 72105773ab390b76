/*
 * Keeps one string block per distinct text behind a mutex, and drops an entry when a holder lets
 * go while only it and the bank share the block. Both key traits are instantiated here.
 */
#include "Es/RStringBank.h"

#include "Es/AppFrame.h"

template <class Traits>
RStringBankT<Traits>::~RStringBankT() {
  LogLine("RStringBank destruct");
  _map.ForEach([](const Item& item) {
    int count = item.s.GetRefCount();
    // A count above one at teardown means a holder outside the bank still has the string.
    if (count > 1) LogLine("Error: String %s late release (%d)", item.s.Data(), count);
  });
}

template <class Traits>
RString RStringBankT<Traits>::Intern(const char* text) {
  if (!text || !*text) return RString();
  Platform::MutexLock lock(_lock);
  if (const Item* found = _map.Find(text)) return found->s;
  return _map.Add(Item{RString(text)}).s;
}

template <class Traits>
void RStringBankT<Traits>::Release(RString& s) {
  if (s.GetRefCount() == 2) {
    Platform::MutexLock lock(_lock);
    const Item* found = _map.Find(s.Data());
    // The count is checked again under the lock, and the entry must be this very block, because
    // another thread may have interned a copy in the meantime.
    if (found && found->s.Data() == s.Data() && s.GetRefCount() == 2) _map.Remove(s.Data());
  }
  s = RString();
}

template class RStringBankT<MapCaseSensitive>;
template class RStringBankT<MapCaseInsensitive>;

RStringBank& GlobalRStringBank() {
  static RStringBank bank;
  return bank;
}

RStringBankI& GlobalRStringBankI() {
  static RStringBankI bank;
  return bank;
}
