// The text form's parser.
#include <cctype>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"
#include "Es/MapStringToClass.h"

namespace {

// Deeper nesting of classes or arrays is refused rather than recursed into.
constexpr int kMaxDepth = 1000;

// Names already in the class being parsed: a hash set, so that the
// duplicate check stays cheap in classes with many entries.
struct SeenName {
  // Keyed on this name, compared without case, so "Foo" and "foo" count as the same member.
  RString name;
  const char* GetKey() const { return name; }
};
using SeenNames = MapStringToClass<SeenName, MapCaseInsensitive>;

// End of data (-1) is never blank and never part of an identifier.
bool IsBlank(int c) { return c >= 0 && isspace(c); }
bool IsIdentChar(int c) { return c >= 0 && (isalnum(c) || c == '_'); }
// Control characters are shown as a space in messages.
char Shown(int c) { return c >= 32 ? char(c) : ' '; }

// A recursive-descent parser over one text held as a view. It tracks the position, the line and
// the file name given by line markers, and creates every entry in the root file's arena.
class TextParser {
 public:
  TextParser(ParamFile& root, std::string_view data, const char* fileName)
      : _root(root), _arena(&root.GetArena()), _data(data), _file(fileName) {}

  // The result is the first error code, or LSOK. If the root was closed by a stray '}', anything
  // after it other than blanks is an error; reaching the end of data without that '}' is fine for
  // the root.
  LSError Run() {
    bool ok = ParseBody(_root, true);
    if (ok && _rootClosed) {
      SkipBlanks();
      if (_pos < _data.size()) {
        Error(RString::Format("Config %s: some input after EndOfFile.", _root.GetName().Data()));
      }
    }
    return _result;
  }

 private:
  // Bytes are read as unsigned so that high characters never equal the end marker -1; the line
  // count follows every '\n' consumed.
  int Get() {
    if (_pos >= _data.size()) return -1;
    int c = static_cast<unsigned char>(_data[_pos++]);
    if (c == '\n') ++_line;
    return c;
  }
  // Steps back one byte and undoes its line count; ungetting the end marker does nothing.
  void Unget(int c) {
    if (c < 0 || _pos == 0) return;
    --_pos;
    if (_data[_pos] == '\n') --_line;
  }
  int Peek() const { return _pos < _data.size() ? static_cast<unsigned char>(_data[_pos]) : -1; }
  void SkipBlanks() {
    while (IsBlank(Peek())) Get();
  }
  // A statement may be followed by any number of ';'.
  void SkipBlanksAndSemicolons() {
    for (int c = Peek(); IsBlank(c) || c == ';'; c = Peek()) Get();
  }
  // Identifiers and unquoted tokens are slices of the data.
  std::string_view ReadIdentifier() {
    // The slice is empty when the next character cannot start an identifier.
    SkipBlanks();
    size_t start = _pos;
    while (IsIdentChar(Peek())) Get();
    return _data.substr(start, _pos - start);
  }
  // Names go through the shared bank once per spelling and parse.
  const RStringB& Name(std::string_view spelling) { return _names.Get(spelling); }
  // A value's text, kept in the file's arena.
  RString Text(std::string_view text) { return _arena->Text(text.data(), int(text.size())); }
  static RString AsText(std::string_view text) { return RString(text.data(), int(text.size())); }

  // Only reports; parsing goes on.
  void Report(const RString& message) {
    ReportError("File %s, line %d: %s", _file.Data(), _line, message.Data());
  }
  // Reports and stops the parse with a syntax error.
  bool Error(const RString& message) {
    Report(message);
    // Only the first error sets the code.
    if (_result == LSOK) _result = LSStructure;
    return false;
  }

  // "#" seen: "line N rest-of-line".
  bool LineMarker() {
    std::string_view word = ReadIdentifier();
    if (word != "line") return false;
    while (Peek() == ' ' || Peek() == '\t') Get();
    if (!isdigit(Peek())) return false;
    long n = 0;
    while (isdigit(Peek())) {
      n = n * 10 + (Get() - '0');
      // Capped so that long digit runs cannot overflow.
      if (n > 100000000) n = 100000000;
    }
    std::string rest;
    for (int c = Get(); c >= 0 && c != '\n'; c = Get()) rest += char(c);
    size_t b = 0, e = rest.size();
    while (b < e && isspace(static_cast<unsigned char>(rest[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(rest[e - 1]))) --e;
    // One pair of surrounding quotes is removed.
    if (e - b >= 2 && rest[b] == '"' && rest[e - 1] == '"') ++b, --e;
    // An empty rest keeps the current file name.
    if (e > b) _file = RString(rest.data() + b, int(e - b));
    _line = int(n);
    return true;
  }

  // A value token; `lineEnds` says whether a line end terminates it. An
  // unquoted token is a slice of the data; a quoted one is collected (its
  // quotes doubled and line ends written out) in a buffer kept for the next.
  bool ReadToken(const char* terminators, bool lineEnds, std::string_view& token, bool& quoted) {
    SkipBlanks();
    quoted = Peek() == '"';
    if (quoted) {
      Get();
      std::string& text = _quoted;
      text.clear();
      for (;;) {
        int c = Get();
        // A quoted text with no closing quote is fatal.
        if (c < 0) return Error(RString::Format("Config: End of file encountered after %s", text.c_str()));
        if (c == '"') {
          // A doubled quote stands for one quote character.
          if (Peek() == '"') {
            Get();
            text += '"';
            continue;
          }
          // A closing quote followed by \n and a new quote continues the same text: `"a" \n "b"`
          // reads as a, a line end, then b.
          SkipBlanks();
          if (Peek() != '\\') break;
          Get();
          int e = Get();
          if (e != 'n') return Error(RString::Format("Config: Unsupported escape sequence \\%c after %s", Shown(e), text.c_str()));
          SkipBlanks();
          if (Get() != '"') return Error(RString::Format("Config: '\"' expected after %s", text.c_str()));
          text += '\n';
          continue;
        }
        // A raw line end inside quotes is reported but kept in the text.
        if (c == '\n') Report(RString::Format("Config: End of line encountered after %s", text.c_str()));
        text += char(c);
      }
      // The view points into _quoted, so it stays valid only until the next quoted token.
      token = text;
      return true;
    }
    size_t start = _pos, end = _pos;
    // A line marker inside the token splits it: the pieces are joined here.
    bool joined = false;
    std::string& pieces = _joined;
    for (;;) {
      int c = Peek();
      // The c != 0 test stops strchr from matching the terminators' ending zero, so a NUL byte
      // goes into the token instead of ending it.
      if (c < 0 || (c != 0 && strchr(terminators, c))) break;
      if (c == '\n') {
        // A value ends at the line end; array elements may run across lines.
        if (lineEnds) break;
        Get();
        SkipBlanks();
        c = Peek();
        // A line marker inside a multi-line token: the part read so far is saved, and reading
        // resumes after the marker.
        if (c == '#') {
          if (!joined) pieces.clear();
          pieces.append(_data.substr(start, end - start));
          joined = true;
          Get();
          if (!LineMarker()) return Error("Config: Wrong # directive");
          start = end = _pos;
          continue;
        }
        // A terminator on the next line ends the token normally. Any other character is reported,
        // and the token ends at the line end, leaving that character for the caller.
        if (c < 0 || (c != 0 && strchr(terminators, c))) break;
        std::string sofar = joined ? pieces : std::string();
        sofar.append(_data.substr(start, end - start));
        Report(RString::Format("Config: '%c' after %s", Shown(c), sofar.c_str()));
        break;
      }
      Get();
      end = _pos;
    }
    if (joined) {
      pieces.append(_data.substr(start, end - start));
      // This view points into _joined, so it is valid only until the next joined token.
      token = pieces;
    } else {
      token = _data.substr(start, end - start);
    }
    while (!token.empty() && isspace(static_cast<unsigned char>(token.back()))) token.remove_suffix(1);
    return true;
  }

  // Unquoted tokens become integers, floats or texts.
  template <class MakeInt, class MakeFloat, class MakeText>
  void Classify(std::string_view token, MakeInt makeInt, MakeFloat makeFloat, MakeText makeText) {
    // Zero-ended for the number scanners, in a buffer kept for the next.
    std::string& text = _number;
    text.assign(token);
    // For a token starting with "__EVAL", the rest goes to the file's evaluator, and the text it
    // returns is what gets classified.
    if (strncmp(text.c_str(), "__EVAL", 6) == 0) text = _root.GetEvaluator()->EvaluateText(text.c_str() + 6).Data();
    int i;
    float f;
    // The integer form wins over the float form, which wins over plain text: "12" and "0x10"
    // become ints, "1.5" a float, and "abc" text.
    if (ParamScanInt(text.c_str(), i)) makeInt(i);
    else if (ParamScanFloat(text.c_str(), f, true)) makeFloat(f);
    else makeText(std::string_view(text.c_str()));
  }

  bool AddMember(ParamClass& cls, ParamEntry* entry) {
    // This reference makes sure an entry that is rejected here is still released.
    Ref<ParamEntry> keep(entry);
    SeenNames& seen = *_seen.back();
    // A duplicate is only reported; the caller still goes on parsing after it.
    if (seen.Find(entry->GetName())) {
      Report(RString::Format("%s: Member already defined.", cls.ContextPath(entry->GetName()).Data()));
      return false;
    }
    seen.Add(SeenName{entry->GetName().GetRString()});
    cls.AppendEntry(entry);
    return true;
  }

  bool ParseBody(ParamClass& cls, bool root) {
    if (++_depth > kMaxDepth) return Error(RString::Format("%s: Classes nested too deeply", cls.ContextPath().Data()));
    bool ok = ParseStatements(cls, root);
    --_depth;
    return ok;
  }

  bool ParseStatements(ParamClass& cls, bool root) {
    SeenNames seen;
    // Entries the class already has count as seen.
    for (int i = 0; i < cls.GetEntryCount(); ++i) seen.Add(SeenName{cls.EntryAt(i)->GetName().GetRString()});
    // AddMember checks against the innermost set, which is the last one pushed.
    _seen.push_back(&seen);
    bool ok = ParseStatementList(cls, root);
    _seen.pop_back();
    return ok;
  }

  bool ParseStatementList(ParamClass& cls, bool root) {
    for (;;) {
      SkipBlanks();
      int c = Get();
      // Only the root may end at the end of data.
      if (c < 0) {
        if (root) return true;
        return Error(RString::Format("%s: Missing '}'", cls.ContextPath().Data()));
      }
      if (c == '#') {
        if (!LineMarker()) return Error(RString::Format("%s: Wrong # directive", cls.ContextPath().Data()));
        continue;
      }
      // A '}' closes the class; Compact and the access mode are settled only at that point. For
      // the root, this '}' means end of file.
      if (c == '}') {
        SkipBlanksAndSemicolons();
        cls.Compact();
        cls.ResolveAccessMode();
        if (root) _rootClosed = true;
        return true;
      }
      // The first character goes back so that ReadIdentifier sees the whole name.
      Unget(c);
      std::string_view id = ReadIdentifier();
      bool ok;
      if (id == "delete") ok = ParseDelete(cls);
      else if (id == "class") ok = ParseClass(cls);
      else if (id == "enum") ok = ParseEnum(cls);
      else if (id == "__EXEC") ok = ParseExec(cls);
      else if (Peek() == '[') ok = ParseArray(cls, id);
      else ok = ParseValue(cls, id);
      if (!ok) return false;
    }
  }

  bool ParseDelete(ParamClass& cls) {
    std::string_view name = ReadIdentifier();
    SkipBlanks();
    int c = Get();
    if (c != ';') return Error(RString::Format("%s: '%c' encountered instead of ';'", cls.ContextPath().Data(), Shown(c)));
    // `delete X;` adds a delete marker as a member of the class.
    Ref<ParamClass> marker = ParamNew<ParamClassDelete>(_arena, Name(name));
    marker->SetParent(&cls);
    AddMember(cls, marker.GetRef());
    return true;
  }

  bool ParseClass(ParamClass& cls) {
    std::string_view name = ReadIdentifier();
    SkipBlanks();
    int c = Get();
    // `class X;` adds only a declaration.
    if (c == ';') {
      Ref<ParamClass> decl = ParamNew<ParamClassDecl>(_arena, Name(name));
      decl->SetParent(&cls);
      AddMember(cls, decl.GetRef());
      return true;
    }
    Ref<ParamClass> sub = ParamNew<ParamClass>(_arena, Name(name));
    sub->SetParent(&cls);
    // `class X : Base {` looks the base up through the enclosing class, and it must be a class.
    if (c == ':') {
      RString base = AsText(ReadIdentifier());
      ParamEntryPtr found = cls.Find(base, true, true);
      if (!found) {
        // On both base errors the new class is detached from its parent before it is dropped.
        sub->SetParent(nullptr);
        return Error(RString::Format("%s: Undefined base class '%s'", cls.ContextPath().Data(), base.Data()));
      }
      if (!found->IsClass() || !found->GetClassInterface()) {
        sub->SetParent(nullptr);
        return Error(RString::Format("%s: '%s' is not class", cls.ContextPath().Data(), base.Data()));
      }
      sub->SetBase(found->GetClassInterface());
      SkipBlanks();
      c = Get();
    }
    if (c != '{') {
      sub->CutLoose();
      return Error(RString::Format("%s: '%c' encountered instead of '{'", cls.ContextPath().Data(), Shown(c)));
    }
    // A class that is a duplicate still has its body parsed, so the parse can continue, and it is
    // cut loose afterwards because it is not kept.
    bool added = AddMember(cls, sub.GetRef());
    bool ok = ParseBody(*sub, false);
    if (!added) sub->CutLoose();
    return ok;
  }

  bool ParseEnum(ParamClass& cls) {
    SkipBlanks();
    int c = Get();
    if (c != '{') return Error(RString::Format("%s: '%c' encountered instead of '{'", cls.ContextPath().Data(), Shown(c)));
    Evaluator* eval = _root.GetEvaluator();
    // A plain int counter could overflow here after a large assigned value.
    int64_t counter = 0;  // wide: "= 2147483647" followed by more names must not overflow
    for (;;) {
      RString name = AsText(ReadIdentifier());
      SkipBlanks();
      c = Get();
      if (c == '=') {
        std::string expr;
        while (Peek() >= 0 && Peek() != ',' && Peek() != '}') expr += char(Get());
        // `= expr` resets the counter to the rounded value and later names count on from there:
        // `enum { A, B = 5, C }` gives A=0, B=5 and C=6.
        counter = ParamRoundToInt(eval->EvaluateFloat(expr.c_str()));
        // This reads the ',' or '}' at which the expression stopped.
        c = Get();
      }
      // An empty name, as after a trailing comma, uses no number.
      if (!name.IsEmpty()) {
        // Enum names become evaluator constants, not entries.
        eval->SetConstant(name, float(counter));
        ++counter;
      }
      if (c == ',') continue;
      if (c == '}') break;
      return Error(RString::Format("%s: '%c' encountered instead of '}'", cls.ContextPath().Data(), Shown(c)));
    }
    SkipBlanksAndSemicolons();
    return true;
  }

  bool ParseExec(ParamClass& cls) {
    SkipBlanks();
    int c = Get();
    if (c != '(') return Error(RString::Format("%s: '%c' encountered instead of '('", cls.ContextPath().Data(), Shown(c)));
    std::string expr;
    int nesting = 0;
    bool inString = false;
    for (;;) {
      c = Get();
      if (c < 0) return Error(RString::Format("%s: '%c' encountered instead of ')'", cls.ContextPath().Data(), ' '));
      // Parentheses inside quotes are ignored, and only the ')' matching the opening '(' ends the
      // call: `__EXEC(a = (1+2))` runs "a = (1+2)".
      if (c == '"') inString = !inString;
      if (!inString && c == '(') ++nesting;
      if (!inString && c == ')' && nesting-- == 0) break;
      expr += char(c);
    }
    // This runs during parsing, so it affects only the evaluations that come after it in the text.
    _root.GetEvaluator()->Execute(expr.c_str());
    SkipBlanksAndSemicolons();
    return true;
  }

  bool ParseValue(ParamClass& cls, std::string_view spelling) {
    SkipBlanks();
    int c = Get();
    // The rest of the line, up to ';', is added to the message as context.
    if (c != '=') {
      std::string context;
      if (c >= 0) context += char(c);
      while (Peek() >= 0 && Peek() != ';' && Peek() != '\n') context += char(Get());
      Report(RString::Format("Error context %s", context.c_str()));
      return Error(RString::Format("'%s': '%c' encountered instead of '='", AsText(spelling).Data(), Shown(c)));
    }
    SkipBlanks();
    // A leading '@' marks the value as an expression.
    bool expression = Peek() == '@';
    if (expression) Get();
    std::string_view token;
    bool quoted;
    // A value ends at ';', at '}' or at the line end.
    if (!ReadToken(";}\n", true, token, quoted)) return false;
    const RStringB& key = Name(spelling);
    const char* name = key.Data();
    Ref<ParamEntry> entry;
    if (expression) {
      entry = ParamNew<ParamValueExpression>(_arena, key, Text(token));
    } else if (quoted) {
      entry = ParamNew<ParamValueText>(_arena, key, Text(token));
    } else {
      Classify(
          token, [&](int i) { entry = ParamNew<ParamValueInt>(_arena, key, i); },
          [&](float f) { entry = ParamNew<ParamValueFloat>(_arena, key, f); },
          [&](std::string_view t) { entry = ParamNew<ParamValueText>(_arena, key, Text(t)); });
    }
    c = Peek();
    // A missing ';' before '}' or at the line end is only reported. After a quoted value any other
    // character is only reported too; after other values it is fatal.
    if (c == ';') {
      Get();
    } else if (c == '}') {
      Report(RString::Format("'%s': Missing ';' prior '}'", name));
    } else if (c < 0 || c == '\n' || quoted) {
      Report(RString::Format("'%s': Missing ';' at the end of line", name));
    } else {
      return Error(RString::Format("'%s': '%c' encountered instead of ';'", name, Shown(c)));
    }
    // The entry is bound to the root file before it is added.
    entry->SetFile(&_root);
    // An `access = N` member sets the class's access mode, but only when it was not a duplicate.
    if (AddMember(cls, entry.GetRef()) && strcmp(name, "access") == 0) cls.SetAccessMode(entry->GetInt());
    return true;
  }

  bool ParseArrayBody(ParamRawArray& array) {
    // Arrays share _depth with classes, so both kinds of nesting add up toward kMaxDepth.
    if (++_depth > kMaxDepth) return Error("Config: Arrays nested too deeply");
    bool ok = ParseElements(array);
    --_depth;
    return ok;
  }

  bool ParseElements(ParamRawArray& array) {
    SkipBlanks();
    int c = Get();
    if (c != '{') return Error(RString::Format("Config: '%c' encountered instead of '{'", Shown(c)));
    for (;;) {
      SkipBlanks();
      c = Peek();
      if (c < 0) return Error("EOF encountered.");
      if (c == '}') {
        Get();
        return true;
      }
      if (c == '#') {
        Get();
        if (!LineMarker()) return Error("Config: Wrong # directive");
        continue;
      }
      if (c == '{') {
        Ref<ParamArrayValueArray> nested = ParamNew<ParamArrayValueArray>(_arena);
        if (!ParseArrayBody(*nested)) return false;
        array.AddRawValue(nested.GetRef());
      } else {
        bool expression = c == '@';
        if (expression) Get();
        std::string_view token;
        bool quoted;
        // An element ends at ',', ';' or '}'; line ends do not end it.
        if (!ReadToken(",;}", false, token, quoted)) return false;
        if (expression) {
          array.AddRawValue(ParamNew<ParamArrayValueSpec<ParamRawValueExpression>>(_arena, Text(token)));
        } else if (quoted) {
          array.AddRawValue(ParamNew<ParamArrayValueSpec<ParamRawValue>>(_arena, Text(token)));
        } else {
          Classify(
              token, [&](int i) { array.AddRawValue(ParamNew<ParamArrayValueSpec<ParamRawValueInt>>(_arena, i)); },
              [&](float f) { array.AddRawValue(ParamNew<ParamArrayValueSpec<ParamRawValueFloat>>(_arena, f)); },
              [&](std::string_view t) { array.AddRawValue(ParamNew<ParamArrayValueSpec<ParamRawValue>>(_arena, Text(t))); });
        }
      }
      SkipBlanks();
      c = Get();
      if (c == ',') continue;
      // A ';' separator is reported but accepted: `{1; 2}` still yields two elements.
      if (c == ';') {
        Report("Config: ';' used as a separator in the array");
        continue;
      }
      if (c == '}') return true;
      if (c < 0) return Error("EOF encountered.");
      return Error(RString::Format("Config: '%c' encountered instead of ','", Shown(c)));
    }
  }

  bool ParseArray(ParamClass& cls, std::string_view spelling) {
    RString name = AsText(spelling);
    // This consumes the '[' that Peek found.
    Get();  // "["
    SkipBlanks();
    int c = Get();
    if (c != ']') return Error(RString::Format("Config: %s: '%c' encountered instead of ']'", name.Data(), Shown(c)));
    SkipBlanks();
    c = Get();
    if (c != '=') return Error(RString::Format("Config: %s: '%c' encountered instead of '='", name.Data(), Shown(c)));
    // The array is created only after the `[] =` header has been checked.
    Ref<ParamArray> array = ParamNew<ParamArray>(_arena, Name(spelling));
    if (!ParseArrayBody(*array)) return false;
    SkipBlanks();
    c = Get();
    if (c != ';') return Error(RString::Format("%s: '%c' encountered instead of ';'", cls.ContextPath(name).Data(), Shown(c)));
    array->SetFile(&_root);
    // A duplicate array is reported, and the entry is dropped when the Ref goes.
    AddMember(cls, array.GetRef());
    return true;
  }

  ParamFile& _root;
  ParamArena* _arena;
  std::string_view _data;
  ParamLoadNames _names;
  // ReadToken and Classify return views into these buffers, so each view is valid only until the
  // next token.
  std::string _quoted, _joined, _number;  // token buffers, kept for the next
  size_t _pos = 0;
  RString _file;
  int _line = 1;
  int _depth = 0;
  std::vector<SeenNames*> _seen;
  // Set when the root meets a '}'; Run then requires that only blanks follow.
  bool _rootClosed = false;
  LSError _result = LSOK;
};

}  // namespace

LSError ParamFile::Parse(QIStream& in, const char* fileName) {
  // Clearing first means a failed read leaves an empty config.
  Clear();
  _name = fileName ? fileName : "";
  // The text is parsed where it lies when the stream holds it in one piece
  // (a preprocessed text in memory); otherwise it is collected first.
  std::string collected;
  std::string_view data;
  const char* chunk;
  QFileSize n = in.Peek(chunk);
  // The text is parsed in place only when the first chunk covers everything left in the stream.
  const bool inPlace = n > 0 && n == in.Rest();
  if (inPlace) {
    data = std::string_view(chunk, size_t(n));
  } else {
    for (; n > 0; n = in.Peek(chunk)) {
      collected.append(chunk, size_t(n));
      in.Consume(n);
    }
    data = collected;
  }
  if (in.Fail()) {
    ReportError("%s: File read error", ContextPath().Data());
    // A read error returns before parsing and does not set _source.
    return LSBadFile;
  }
  Ref<IParamClassSource> source = new ParamClassOwnerNoUnload(fileName ? fileName : "", this);
  _source = source;
  TextParser parser(*this, data, fileName ? fileName : "");
  LSError result = parser.Run();
  // The in-place data is consumed only after the parse, because the parser has been reading the
  // stream's own buffer.
  if (inPlace) in.Consume(n);
  // Runs after the parse whatever its result, so a partly parsed tree is also bound to this file.
  SetFile(this);
  return result;
}
