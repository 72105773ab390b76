// CSV string tables of localized texts: one row per key, one column per
// language. A program names its language, loads tables (run through the
// preprocessor hook first) and asks for texts by key.
#pragma once

#include "El/PreprocC/PreprocessorFunctions.h"
#include "Es/AutoArray.h"
#include "Es/MapStringToClass.h"
#include "Es/RString.h"
#include "Platform/ServiceHook.h"

class QFBank;
class QIStream;

// One text of a table, or one registered string.
struct LocalizedString {
  RString _name;
  RString _text;
  const char* GetKey() const { return _name.Data(); }
};

class Stringtable {
 public:
  Stringtable(const char* name, float priority) : _name(name), _priority(priority) {}
  Stringtable(const Stringtable&) = delete;
  Stringtable& operator=(const Stringtable&) = delete;

  const RString& GetName() const { return _name; }
  float GetPriority() const { return _priority; }
  // Adds a text; a key the table has already keeps its first text
  // ("Item %s listed twice").
  void Add(const RString& key, const RString& text);
  const LocalizedString* Find(const char* key) const { return _strings.Find(key); }
  int Size() const { return _strings.NItems(); }
  void Clear() { _strings.Clear(); }
  template <class Function>
  void ForEach(Function&& f) const {
    _strings.ForEach(f);
  }

 private:
  RString _name;
  float _priority;
  MapStringToClass<LocalizedString, MapCaseInsensitive> _strings;
};

// The language whose column is read; set it before loading tables.
void SetLanguage(const RString& language);
const RString& GetLanguage();
// The language name for a Windows language id (its low 10 bits are the
// primary language); "English" for languages without a name of their own.
const char* LanguageNameFromLangId(unsigned langId);

// Parses CSV text into `table`, taking the column of `language`; the number
// of data rows read (a UTF-8 byte-order mark at the start is skipped).
// An empty cell takes the first language's text unless `emptyFallsBack` is
// false (a check that wants to see the gaps of a translation).
int ParseStringtable(QIStream& in, Stringtable& table, const RString& language, bool emptyFallsBack = true);

// Loads a table file into the table `name`; false when the file is missing
// or preprocessing fails.
bool LoadStringtable(const char* name, const char* filename, float priority = 0, bool clear = false,
                     const PreprocessorContext* context = nullptr);
// The same for the entry `entry` of a bank.
bool LoadStringtable(const char* name, QFBank& bank, const char* entry, float priority = 0, bool clear = false,
                     const PreprocessorContext* context = nullptr);

// The loaded table of that name (any case), or null.
Stringtable* FindStringtable(const char* name);
void RemoveStringtable(const char* name);
// Removes every table and every registered string.
void ClearStringtables();

// The text of `key` from the first table that has it; "!!! MISSING STRING"
// and a report when none has it.
RString LocalizeString(const char* key);
// The same search without a report: false when no table has the key.
bool FindLocalizedString(const char* key, RString& text);
// The text, or an empty string when no table has the key.
RString LocalizeStringIfFound(const char* key);
// Registers the "Global" table's text for `key`; the id, or -1.
int RegisterString(const char* key);
RString LocalizeString(int id);

// A text starting with "@" names another key; any other text is itself.
RString LocalizeReference(const char* text);
// items[0] is the format, the rest its arguments (each resolved as a
// reference); "%s" takes the next argument, "%%" is one "%".
RString LocalizeFormat(const AutoArray<RString>& items);

// Lets a program read table files of its own kind. The default declines.
class StringtableExtParserFunctions {
 public:
  virtual ~StringtableExtParserFunctions() = default;
  // Whether this hook reads the file itself (no preprocessing then).
  virtual bool Accepts(const char* filename) { return false; }
  // Fills the table from the raw file; false when `language` is not there.
  virtual bool Parse(QIStream& in, Stringtable& table, const RString& language) { return false; }
};
// The declining default (never destroyed), the hook, and the object in force
// with a way to install another (null restores the default).
StringtableExtParserFunctions& DefaultStringtableExtParserFunctions();
using StringtableExtParserFunctionsHook =
    Platform::ServiceHook<StringtableExtParserFunctions, DefaultStringtableExtParserFunctions>;
StringtableExtParserFunctionsHook& GStringtableExtParserFunctionsHook();
inline StringtableExtParserFunctions* GStringtableExtParserFunctions() {
  return &GStringtableExtParserFunctionsHook().Get();
}
inline void SetStringtableExtParserFunctions(StringtableExtParserFunctions* functions) {
  GStringtableExtParserFunctionsHook().Set(functions);
}
