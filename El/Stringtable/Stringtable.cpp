/*
 * Loads CSV stringtables into a global list ordered by priority, and answers lookups of localized
 * text. A load either hands the file to an installed extension parser, or preprocesses it into
 * memory and parses it with the CSV reader here. The CSV reader picks the column of the current
 * language and falls back to the first language column. Lookups search the tables from highest to
 * lowest priority, so the first table that holds a key wins. Registered strings copy their text at
 * registration and are later looked up by index.
 */
#include "El/Stringtable/Stringtable.h"

#include <cstring>
#include <string>
#include <vector>

#include "El/QStream/QFBank.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"
#include "Platform/File.h"

namespace {

// Longer fields are still read to their end, but only their first 4095 characters are kept.
constexpr int kMaxField = 4095;

// Every loaded table, highest priority first, and the registered strings.
struct Tables {
  // Owned pointers, kept sorted by descending priority. Clear() deletes them.
  std::vector<Stringtable*> list;
  // Indexed by the ids returned from RegisterString.
  AutoArray<LocalizedString> registered;
  // Column name searched for in the header row of each CSV table loaded later.
  RString language;
  ~Tables() { Clear(); }
  void Clear() {
    for (Stringtable* t : list) delete t;
    list.clear();
    registered.Clear();
  }
};

// A function-local static, so the tables exist on first use regardless of initialization order
// between files.
Tables& G() {
  static Tables tables;
  return tables;
}

// ---------------------------------------------------------------------------
// CSV fields

enum FieldEnd { kComma, kLineEnd, kEnd };

// After a CR, a LF belongs to the same line end.
FieldEnd LineEnd(QIStream& in, int c) {
  // A CR followed directly by LF consumes the LF, so CR LF ends one line and not two.
  if (c == '\r') {
    const char* data;
    if (in.Peek(data) > 0 && data[0] == '\n') in.Consume(1);
  }
  return kLineEnd;
}

// Only these blanks are skipped before a field. Trailing blanks of an unquoted field are kept.
inline bool IsFieldSpace(int c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; }

// Reads one field into `field` (at most kMaxField characters are kept) and
// tells what ended it.
FieldEnd ReadField(QIStream& in, std::string& field) {
  // Example: `  "a""b" x,` gives the field `a"b` and returns kComma. The doubled quote is one
  // quote, and ` x` after the closing quote is dropped.
  field.clear();
  int c = in.Get();
  while (IsFieldSpace(c)) c = in.Get();
  if (c == '"') {
    for (;;) {
      c = in.Get();
      // A quote left open until the end returns kEnd with the text collected so far.
      if (c < 0) return kEnd;
      if (c == '"') {
        const char* data;
        if (in.Peek(data) > 0 && data[0] == '"') {
          in.Consume(1);
        } else {
          break;
        }
      }
      if (field.size() < size_t(kMaxField)) field.push_back(char(c));
    }
    // Whatever follows the closing quote up to the field's end is dropped.
    for (;;) {
      c = in.Get();
      if (c < 0) return kEnd;
      if (c == ',') return kComma;
      if (c == '\n' || c == '\r') return LineEnd(in, c);
    }
  }
  for (;;) {
    if (c < 0) return kEnd;
    if (c == ',') return kComma;
    if (c == '\n' || c == '\r') return LineEnd(in, c);
    if (field.size() < size_t(kMaxField)) field.push_back(char(c));
    c = in.Get();
  }
}

// Reads and discards the fields left in the current row. It returns the end of the row, or kEnd.
FieldEnd SkipLine(QIStream& in, FieldEnd end, std::string& scratch) {
  while (end == kComma) end = ReadField(in, scratch);
  return end;
}

// Header names, the language name and the COMMENT key all compare without case.
bool EqualsI(const std::string& a, const char* b) { return RStringCompareI(a.c_str(), b) == 0; }

// Spreadsheets write a UTF-8 byte-order mark at the start of "CSV UTF-8".
void SkipByteOrderMark(QIStream& in) {
  const char* data;
  if (in.Peek(data) >= 3 && memcmp(data, "\xEF\xBB\xBF", 3) == 0) in.Consume(3);
}

}  // namespace

// ---------------------------------------------------------------------------
// Tables

void Stringtable::Add(const RString& key, const RString& text) {
  // For a duplicate key, the first text stays and the later one is reported and dropped.
  if (_strings.Find(key)) {
    ReportError("Item %s listed twice", key.Data());
    return;
  }
  _strings.Add(LocalizedString{key, text});
}

void SetLanguage(const RString& language) { G().language = language; }
const RString& GetLanguage() { return G().language; }

// Only the low 10 bits of the id select the language. Any id not listed maps to "English".
const char* LanguageNameFromLangId(unsigned langId) {
  switch (langId & 0x3FF) {
    case 5: return "Czech";
    case 7: return "German";
    case 10: return "Spanish";
    case 12: return "French";
    case 16: return "Italian";
    case 21: return "Polish";
    case 25: return "Russian";
    default: return "English";
  }
}

// Returns the number of data rows read. Rows whose key is already present are still counted even
// though Add drops them.
int ParseStringtable(QIStream& in, Stringtable& table, const RString& language, bool emptyFallsBack) {
  std::string field, fallback, scratch;
  SkipByteOrderMark(in);
  // Rows before the header are ignored.
  FieldEnd end;
  // The header row is the first row whose first field is LANGUAGE. With no header at all, 0 is
  // returned.
  for (;;) {
    end = ReadField(in, field);
    if (EqualsI(field, "LANGUAGE")) break;
    end = SkipLine(in, end, scratch);
    if (end == kEnd) return 0;
  }
  // Columns are counted after the LANGUAGE column, so column 0 is the first language. The search
  // stops at an empty header cell.
  int column = -1;
  for (int i = 0; end == kComma; ++i) {
    end = ReadField(in, field);
    if (field.empty()) break;
    if (EqualsI(field, language)) {
      column = i;
      break;
    }
  }
  // An unknown language is reported and then loaded from the first language column.
  if (column < 0) {
    ReportError("Unsupported language %s in stringtable", language.Data());
    column = 0;
  }
  end = SkipLine(in, end, scratch);
  int rows = 0;
  while (end != kEnd) {
    end = ReadField(in, field);
    // Texts are C strings: a key cut empty by a NUL byte counts as empty.
    RString key(field.c_str());
    // Rows with an empty key and rows keyed COMMENT are skipped whole.
    if (key.IsEmpty() || RStringCompareI(key, "COMMENT") == 0) {
      end = SkipLine(in, end, scratch);
      continue;
    }
    // A cell left empty in a partial translation falls back to the first
    // language's text, as a language the header lacks does.
    std::string& first = column > 0 ? fallback : field;
    // Example: header "LANGUAGE,English,German" with German gives column 1. The row "K,Hello,"
    // puts "Hello" in fallback and "" in field. With emptyFallsBack set, K gets "Hello". For
    // column 0 the first text is read straight into field.
    if (end == kComma) end = ReadField(in, first);
    else first.clear();
    // Skips the language columns between the first one and the wanted one.
    for (int i = 1; i < column && end == kComma; ++i) end = ReadField(in, scratch);
    if (column > 0) {
      if (end == kComma) end = ReadField(in, field);
      else field.clear();
      if (field.empty() && emptyFallsBack) field = fallback;
    }
    RString text(field.c_str());
    table.Add(key, text);
    ++rows;
    end = SkipLine(in, end, scratch);
  }
  return rows;
}

// Tables are searched in priority order with case-insensitive names, and the first match is
// returned.
Stringtable* FindStringtable(const char* name) {
  for (Stringtable* t : G().list)
    if (RStringCompareI(t->GetName(), name) == 0) return t;
  return nullptr;
}

namespace {

// Step 4 of loading: the table to fill, created in priority order.
Stringtable& TableForLoad(const char* name, float priority, bool clear) {
  // Reloading an existing name reuses its table, and the priority is expected to match. With clear
  // unset, new rows add to the old ones, and keys already present keep their old text.
  if (Stringtable* found = FindStringtable(name)) {
    Stringtable& table = *found;
    GK_ASSERT(table.GetPriority() == priority);
    if (clear) table.Clear();
    return table;
  }
  auto* table = new Stringtable(name, priority);
  std::vector<Stringtable*>& list = G().list;
  auto it = list.begin();
  while (it != list.end() && (*it)->GetPriority() >= priority) ++it;
  list.insert(it, table);
  return *table;
}

bool ParseWithExtension(StringtableExtParserFunctions* ext, QIStream& in, const char* name, float priority,
                        bool clear) {
  // The table is only created or cleared once the source has opened, so a failed open leaves the
  // tables as they were.
  Stringtable& table = TableForLoad(name, priority, clear);
  if (!ext->Parse(in, table, G().language))
    ReportError("Unsupported language %s in stringtable", G().language.Data());
  return true;
}

bool ParsePreprocessed(const QOStrStream& out, const char* name, const char* filename, float priority,
                       bool clear) {
  Stringtable& table = TableForLoad(name, priority, clear);
  // The preprocessed text in out is read back through an input stream over the same block.
  QIStrStream in;
  in.Init(out);
  // A file that loads nothing is almost always a wrong format, not an empty table.
  if (ParseStringtable(in, table, G().language) == 0) ReportWarning("Stringtable %s: no rows loaded", filename);
  return true;
}

}  // namespace

bool LoadStringtable(const char* name, const char* filename, float priority, bool clear,
                     const PreprocessorContext* context) {
  // An extension parser that accepts the name reads the file directly, without the preprocessor.
  StringtableExtParserFunctions* ext = GStringtableExtParserFunctions();
  if (ext->Accepts(filename)) {
    QIFStream in;
    in.Open(filename);
    if (in.Fail()) return false;
    return ParseWithExtension(ext, in, name, priority, clear);
  }
  // A missing file returns false before any table is touched. A preprocessor failure does the
  // same, after a failure report.
  if (!Platform::FileExists(filename)) return false;
  QOStrStream out;
  if (!GPreprocessorFunctions()->Preprocess(out, filename, context)) {
    GK_FAIL(RString::Format("Stringtable %s: preprocessor error", filename).Data());
    return false;
  }
  return ParsePreprocessed(out, name, filename, priority, clear);
}

bool LoadStringtable(const char* name, QFBank& bank, const char* entry, float priority, bool clear,
                     const PreprocessorContext* context) {
  StringtableExtParserFunctions* ext = GStringtableExtParserFunctions();
  if (ext->Accepts(entry)) {
    QIFStreamB in;
    in.OpenInBank(bank, entry);
    if (in.Fail()) return false;
    return ParseWithExtension(ext, in, name, priority, clear);
  }
  // Same path as the file version, but the entry is opened and preprocessed from the bank.
  if (!bank.FileExists(entry)) return false;
  QOStrStream out;
  if (!GPreprocessorFunctions()->Preprocess(out, bank, entry, context)) {
    GK_FAIL(RString::Format("Stringtable %s: preprocessor error", entry).Data());
    return false;
  }
  return ParsePreprocessed(out, name, entry, priority, clear);
}

void RemoveStringtable(const char* name) {
  std::vector<Stringtable*>& list = G().list;
  // Only the first case-insensitive match is deleted. Returning right after erase keeps the loop
  // from using the invalidated iterator.
  for (auto it = list.begin(); it != list.end(); ++it) {
    if (RStringCompareI((*it)->GetName(), name) == 0) {
      delete *it;
      list.erase(it);
      return;
    }
  }
}

void ClearStringtables() { G().Clear(); }

bool FindLocalizedString(const char* key, RString& text) {
  // The first table in priority order that holds the key supplies the text. The text is left
  // untouched when no table holds the key.
  for (const Stringtable* t : G().list) {
    if (const LocalizedString* s = t->Find(key)) {
      text = s->_text;
      return true;
    }
  }
  return false;
}

// A missing key gives an empty string and no report.
RString LocalizeStringIfFound(const char* key) {
  RString text;
  FindLocalizedString(key, text);
  return text;
}

// A missing key is reported and replaced by a visible marker text.
RString LocalizeString(const char* key) {
  RString text;
  if (FindLocalizedString(key, text)) return text;
  ReportError("String %s not found", key);
  return RString("!!! MISSING STRING");
}

int RegisterString(const char* key) {
  // Registration needs a loaded table named "Global". Without it, -1 is returned and nothing is
  // added.
  Stringtable* global = FindStringtable("Global");
  if (!global) {
    ReportError("Cannot register string %s - global stringtable not found", key);
    return -1;
  }
  // The text is copied now, so later reloads of Global do not change strings already registered.
  LocalizedString entry;
  entry._name = key;
  if (const LocalizedString* s = global->Find(key)) {
    entry._text = s->_text;
  } else {
    ReportError("Cannot register unknown string %s", key);
    entry._text = RString::Concat("Missing string ", key);
  }
  // Unknown keys are still registered, with a "Missing string" text, so the returned id stays
  // usable.
  return G().registered.Add(entry);
}

RString LocalizeString(int id) {
  // Ids outside 0..Size()-1, including the -1 from a failed registration, are reported and give a
  // marker text.
  if (id < 0 || id >= G().registered.Size()) {
    ReportError("String id %d is not registered", id);
    return RString("!!! UNREGISTERED STRING");
  }
  return G().registered[id]._text;
}

// A leading '@' marks a key to look up. Any other text is returned as it stands.
RString LocalizeReference(const char* text) {
  if (text[0] == '@') return LocalizeString(text + 1);
  return RString(text);
}

// items[0] is the format, and each "%s" takes the next item in order. Example: items {"@F", "@A",
// "x"} with F = "%s and %s (100%%)" gives "<text of A> and x (100%)". A "%s" with no item left
// gives nothing.
RString LocalizeFormat(const AutoArray<RString>& items) {
  if (items.Size() == 0) {
    GK_FAIL("No localization format string");
    return RString();
  }
  RString format = LocalizeReference(items[0]);
  std::string out;
  int next = 1;
  for (const char* p = format.Data(); *p; ++p) {
    if (*p != '%') {
      out.push_back(*p);
      continue;
    }
    if (p[1] == '%') {
      out.push_back('%');
      ++p;
    } else if (p[1] == 's') {
      if (next < items.Size()) out += LocalizeReference(items[next++]).Data();
      ++p;
    }
    // Any other "%" gives nothing; scanning goes on with the next character.
  }
  return RString(out.c_str());
}

// Allocated once and never freed, so the reference stays valid through the end of the program.
StringtableExtParserFunctions& DefaultStringtableExtParserFunctions() {
  static StringtableExtParserFunctions* declining = new StringtableExtParserFunctions;
  return *declining;
}

namespace {
// constinit forces the hook to be initialized statically, before any dynamic initializer in
// another file can reach it through the accessor below.
constinit StringtableExtParserFunctionsHook gExtParser;
}  // namespace

StringtableExtParserFunctionsHook& GStringtableExtParserFunctionsHook() { return gExtParser; }
