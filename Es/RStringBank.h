// Interning tables: one string block per distinct text. Strings nobody else
// holds leave the bank when their last outside holder lets go (RStringB).
#pragma once

#include <utility>

#include "Es/MapStringToClass.h"
#include "Es/RString.h"
#include "Platform/Sync.h"

template <class Traits>
class RStringBankT {
 public:
  RStringBankT() = default;
  RStringBankT(const RStringBankT&) = delete;
  RStringBankT& operator=(const RStringBankT&) = delete;
  ~RStringBankT();

  // The banked string for this text, created when absent (empty -> null).
  RString Intern(const char* text);
  // Lets go of a banked string; when only the bank and this holder have it,
  // it leaves the bank first.
  void Release(RString& s);
  int Count() const { return _map.NItems(); }

 private:
  struct Item {
    RString s;
    const char* GetKey() const { return s.Data(); }
  };
  MapStringToClass<Item, Traits> _map;
  Platform::Mutex _lock;
};

using RStringBank = RStringBankT<MapCaseSensitive>;
using RStringBankI = RStringBankT<MapCaseInsensitive>;

// The two process-wide banks: exact text and ASCII-case-insensitive.
RStringBank& GlobalRStringBank();
RStringBankI& GlobalRStringBankI();

// A string held through a bank.
template <class Bank, Bank& (*GetBank)()>
class RStringBT {
 public:
  RStringBT() = default;
  RStringBT(const char* text) : _s(GetBank().Intern(text)) {}  // NOLINT
  RStringBT(const RString& text) : _s(GetBank().Intern(text.Data())) {}  // NOLINT
  RStringBT(const RStringBT& o) = default;
  RStringBT(RStringBT&& o) noexcept = default;
  RStringBT& operator=(const RStringBT& o) {
    if (this != &o) {
      RString keep = o._s;
      GetBank().Release(_s);
      _s = keep;
    }
    return *this;
  }
  RStringBT& operator=(RStringBT&& o) noexcept {
    if (this != &o) {
      GetBank().Release(_s);
      _s = std::move(o._s);
    }
    return *this;
  }
  RStringBT& operator=(const char* text) { return *this = RStringBT(text); }
  // A name whose characters live in an arena (RString::Borrowed), held
  // outside the bank and without a use count: for objects in that arena.
  // Such names still compare equal to banked ones by their text.
  static RStringBT InArena(const RString& borrowed) {
    RStringBT b;
    b._s = RString::Alias(borrowed);
    return b;
  }
  // Another holder of `o` for an object in the same arena (see InArena).
  static RStringBT Alias(const RStringBT& o) { return InArena(o._s); }
  // Only a string the bank and this holder alone share concerns the bank.
  ~RStringBT() {
    if (_s.GetRefCount() == 2) GetBank().Release(_s);
  }

  const RString& GetRString() const { return _s; }
  operator const RString&() const { return _s; }  // NOLINT
  operator const char*() const { return _s.Data(); }  // NOLINT
  const char* Data() const { return _s.Data(); }
  int Length() const { return _s.Length(); }
  bool IsEmpty() const { return _s.IsEmpty(); }
  // Banked strings with equal text share a block.
  bool operator==(const RStringBT& o) const { return _s.Data() == o._s.Data() || _s == o._s; }
  bool operator!=(const RStringBT& o) const { return !(*this == o); }

 private:
  RString _s;
};

using RStringB = RStringBT<RStringBank, GlobalRStringBank>;
using RStringBI = RStringBT<RStringBankI, GlobalRStringBankI>;
