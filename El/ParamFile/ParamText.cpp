// The text form's parser.
#include <cctype>
#include <cstring>
#include <string>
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
  RString name;
  const char* GetKey() const { return name; }
};
using SeenNames = MapStringToClass<SeenName, MapCaseInsensitive>;

bool IsBlank(int c) { return c >= 0 && isspace(c); }
bool IsIdentChar(int c) { return c >= 0 && (isalnum(c) || c == '_'); }
char Shown(int c) { return c >= 32 ? char(c) : ' '; }

class TextParser {
 public:
  TextParser(ParamFile& root, const std::string& data, const char* fileName)
      : _root(root), _data(data), _file(fileName) {}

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
  int Get() {
    if (_pos >= _data.size()) return -1;
    int c = static_cast<unsigned char>(_data[_pos++]);
    if (c == '\n') ++_line;
    return c;
  }
  void Unget(int c) {
    if (c < 0 || _pos == 0) return;
    --_pos;
    if (_data[_pos] == '\n') --_line;
  }
  int Peek() const { return _pos < _data.size() ? static_cast<unsigned char>(_data[_pos]) : -1; }
  void SkipBlanks() {
    while (IsBlank(Peek())) Get();
  }
  void SkipBlanksAndSemicolons() {
    for (int c = Peek(); IsBlank(c) || c == ';'; c = Peek()) Get();
  }
  RString ReadIdentifier() {
    SkipBlanks();
    size_t start = _pos;
    while (IsIdentChar(Peek())) Get();
    return RString(_data.data() + start, int(_pos - start));
  }

  void Report(const RString& message) {
    ReportError("File %s, line %d: %s", _file.Data(), _line, message.Data());
  }
  // Reports and stops the parse with a syntax error.
  bool Error(const RString& message) {
    Report(message);
    if (_result == LSOK) _result = LSStructure;
    return false;
  }

  // "#" seen: "line N rest-of-line".
  bool LineMarker() {
    RString word = ReadIdentifier();
    if (word != "line") return false;
    while (Peek() == ' ' || Peek() == '\t') Get();
    if (!isdigit(Peek())) return false;
    long n = 0;
    while (isdigit(Peek())) {
      n = n * 10 + (Get() - '0');
      if (n > 100000000) n = 100000000;
    }
    std::string rest;
    for (int c = Get(); c >= 0 && c != '\n'; c = Get()) rest += char(c);
    size_t b = 0, e = rest.size();
    while (b < e && isspace(static_cast<unsigned char>(rest[b]))) ++b;
    while (e > b && isspace(static_cast<unsigned char>(rest[e - 1]))) --e;
    if (e - b >= 2 && rest[b] == '"' && rest[e - 1] == '"') ++b, --e;
    if (e > b) _file = RString(rest.data() + b, int(e - b));
    _line = int(n);
    return true;
  }

  // A value token; `lineEnds` says whether a line end terminates it.
  bool ReadToken(const char* terminators, bool lineEnds, RString& token, bool& quoted) {
    SkipBlanks();
    std::string text;
    quoted = Peek() == '"';
    if (quoted) {
      Get();
      for (;;) {
        int c = Get();
        if (c < 0) return Error(RString::Format("Config: End of file encountered after %s", text.c_str()));
        if (c == '"') {
          if (Peek() == '"') {
            Get();
            text += '"';
            continue;
          }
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
        if (c == '\n') Report(RString::Format("Config: End of line encountered after %s", text.c_str()));
        text += char(c);
      }
      token = RString(text.c_str());
      return true;
    }
    for (;;) {
      int c = Peek();
      if (c < 0 || (c != 0 && strchr(terminators, c))) break;
      if (c == '\n') {
        if (lineEnds) break;
        Get();
        SkipBlanks();
        c = Peek();
        if (c == '#') {
          Get();
          if (!LineMarker()) return Error("Config: Wrong # directive");
          continue;
        }
        if (c < 0 || (c != 0 && strchr(terminators, c))) break;
        Report(RString::Format("Config: '%c' after %s", Shown(c), text.c_str()));
        break;
      }
      text += char(Get());
    }
    while (!text.empty() && isspace(static_cast<unsigned char>(text.back()))) text.pop_back();
    token = RString(text.c_str());
    return true;
  }

  // Unquoted tokens become integers, floats or texts.
  template <class MakeInt, class MakeFloat, class MakeText>
  void Classify(RString token, MakeInt makeInt, MakeFloat makeFloat, MakeText makeText) {
    if (strncmp(token, "__EVAL", 6) == 0) token = _root.GetEvaluator()->EvaluateText(token.Data() + 6);
    int i;
    float f;
    if (ParamScanInt(token, i)) makeInt(i);
    else if (ParamScanFloat(token, f, true)) makeFloat(f);
    else makeText(token);
  }

  bool AddMember(ParamClass& cls, ParamEntry* entry) {
    Ref<ParamEntry> keep(entry);
    SeenNames& seen = *_seen.back();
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
    for (int i = 0; i < cls.GetEntryCount(); ++i) seen.Add(SeenName{cls.EntryAt(i)->GetName().GetRString()});
    _seen.push_back(&seen);
    bool ok = ParseStatementList(cls, root);
    _seen.pop_back();
    return ok;
  }

  bool ParseStatementList(ParamClass& cls, bool root) {
    for (;;) {
      SkipBlanks();
      int c = Get();
      if (c < 0) {
        if (root) return true;
        return Error(RString::Format("%s: Missing '}'", cls.ContextPath().Data()));
      }
      if (c == '#') {
        if (!LineMarker()) return Error(RString::Format("%s: Wrong # directive", cls.ContextPath().Data()));
        continue;
      }
      if (c == '}') {
        SkipBlanksAndSemicolons();
        cls.Compact();
        cls.ResolveAccessMode();
        if (root) _rootClosed = true;
        return true;
      }
      Unget(c);
      RString id = ReadIdentifier();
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
    RString name = ReadIdentifier();
    SkipBlanks();
    int c = Get();
    if (c != ';') return Error(RString::Format("%s: '%c' encountered instead of ';'", cls.ContextPath().Data(), Shown(c)));
    Ref<ParamClass> marker = new ParamClassDelete(RStringB(name));
    marker->SetParent(&cls);
    AddMember(cls, marker.GetRef());
    return true;
  }

  bool ParseClass(ParamClass& cls) {
    RString name = ReadIdentifier();
    SkipBlanks();
    int c = Get();
    if (c == ';') {
      Ref<ParamClass> decl = new ParamClassDecl(RStringB(name));
      decl->SetParent(&cls);
      AddMember(cls, decl.GetRef());
      return true;
    }
    Ref<ParamClass> sub = new ParamClass(RStringB(name));
    sub->SetParent(&cls);
    if (c == ':') {
      RString base = ReadIdentifier();
      ParamEntryPtr found = cls.Find(base, true, true);
      if (!found) {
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
    int64_t counter = 0;  // wide: "= 2147483647" followed by more names must not overflow
    for (;;) {
      RString name = ReadIdentifier();
      SkipBlanks();
      c = Get();
      if (c == '=') {
        std::string expr;
        while (Peek() >= 0 && Peek() != ',' && Peek() != '}') expr += char(Get());
        counter = ParamRoundToInt(eval->EvaluateFloat(expr.c_str()));
        c = Get();
      }
      if (!name.IsEmpty()) {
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
      if (c == '"') inString = !inString;
      if (!inString && c == '(') ++nesting;
      if (!inString && c == ')' && nesting-- == 0) break;
      expr += char(c);
    }
    _root.GetEvaluator()->Execute(expr.c_str());
    SkipBlanksAndSemicolons();
    return true;
  }

  bool ParseValue(ParamClass& cls, const RString& name) {
    SkipBlanks();
    int c = Get();
    if (c != '=') {
      std::string context;
      if (c >= 0) context += char(c);
      while (Peek() >= 0 && Peek() != ';' && Peek() != '\n') context += char(Get());
      Report(RString::Format("Error context %s", context.c_str()));
      return Error(RString::Format("'%s': '%c' encountered instead of '='", name.Data(), Shown(c)));
    }
    SkipBlanks();
    bool expression = Peek() == '@';
    if (expression) Get();
    RString token;
    bool quoted;
    if (!ReadToken(";}\n", true, token, quoted)) return false;
    RStringB key(name);
    Ref<ParamEntry> entry;
    if (expression) {
      entry = new ParamValueExpression(key, token);
    } else if (quoted) {
      entry = new ParamValueText(key, token);
    } else {
      Classify(
          token, [&](int i) { entry = new ParamValueInt(key, i); },
          [&](float f) { entry = new ParamValueFloat(key, f); },
          [&](const RString& t) { entry = new ParamValueText(key, t); });
    }
    c = Peek();
    if (c == ';') {
      Get();
    } else if (c == '}') {
      Report(RString::Format("'%s': Missing ';' prior '}'", name.Data()));
    } else if (c < 0 || c == '\n' || quoted) {
      Report(RString::Format("'%s': Missing ';' at the end of line", name.Data()));
    } else {
      return Error(RString::Format("'%s': '%c' encountered instead of ';'", name.Data(), Shown(c)));
    }
    entry->SetFile(&_root);
    if (AddMember(cls, entry.GetRef()) && strcmp(name, "access") == 0) cls.SetAccessMode(entry->GetInt());
    return true;
  }

  bool ParseArrayBody(ParamRawArray& array) {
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
        Ref<ParamArrayValueArray> nested = new ParamArrayValueArray();
        if (!ParseArrayBody(*nested)) return false;
        array.AddRawValue(nested.GetRef());
      } else {
        bool expression = c == '@';
        if (expression) Get();
        RString token;
        bool quoted;
        if (!ReadToken(",;}", false, token, quoted)) return false;
        if (expression) {
          array.AddRawValue(new ParamArrayValueSpec<ParamRawValueExpression>(token));
        } else if (quoted) {
          array.AddRawValue(new ParamArrayValueSpec<ParamRawValue>(token));
        } else {
          Classify(
              token, [&](int i) { array.AddRawValue(new ParamArrayValueSpec<ParamRawValueInt>(i)); },
              [&](float f) { array.AddRawValue(new ParamArrayValueSpec<ParamRawValueFloat>(f)); },
              [&](const RString& t) { array.AddRawValue(new ParamArrayValueSpec<ParamRawValue>(t)); });
        }
      }
      SkipBlanks();
      c = Get();
      if (c == ',') continue;
      if (c == ';') {
        Report("Config: ';' used as a separator in the array");
        continue;
      }
      if (c == '}') return true;
      if (c < 0) return Error("EOF encountered.");
      return Error(RString::Format("Config: '%c' encountered instead of ','", Shown(c)));
    }
  }

  bool ParseArray(ParamClass& cls, const RString& name) {
    Get();  // "["
    SkipBlanks();
    int c = Get();
    if (c != ']') return Error(RString::Format("Config: %s: '%c' encountered instead of ']'", name.Data(), Shown(c)));
    SkipBlanks();
    c = Get();
    if (c != '=') return Error(RString::Format("Config: %s: '%c' encountered instead of '='", name.Data(), Shown(c)));
    Ref<ParamArray> array = new ParamArray(RStringB(name));
    if (!ParseArrayBody(*array)) return false;
    SkipBlanks();
    c = Get();
    if (c != ';') return Error(RString::Format("%s: '%c' encountered instead of ';'", cls.ContextPath(name).Data(), Shown(c)));
    array->SetFile(&_root);
    AddMember(cls, array.GetRef());
    return true;
  }

  ParamFile& _root;
  const std::string& _data;
  size_t _pos = 0;
  RString _file;
  int _line = 1;
  int _depth = 0;
  std::vector<SeenNames*> _seen;
  bool _rootClosed = false;
  LSError _result = LSOK;
};

}  // namespace

LSError ParamFile::Parse(QIStream& in, const char* fileName) {
  Clear();
  _name = fileName ? fileName : "";
  std::string data;
  const char* chunk;
  for (QFileSize n; (n = in.Peek(chunk)) > 0;) {
    data.append(chunk, size_t(n));
    in.Consume(n);
  }
  if (in.Fail()) {
    ReportError("%s: File read error", ContextPath().Data());
    return LSBadFile;
  }
  Ref<IParamClassSource> source = new ParamClassOwnerNoUnload(fileName ? fileName : "", this);
  _source = source;
  TextParser parser(*this, data, fileName ? fileName : "");
  LSError result = parser.Run();
  SetFile(this);
  return result;
}
