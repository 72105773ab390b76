/*
 * Runs a C-like preprocessor over text that a subclass supplies through ReadInput. Process
 * predefines the context's symbols and hands the named input to RunFile, which reads it token by
 * token with Next, acts on #include, #define, #undef, #ifdef, #ifndef, #else and #endif, and
 * passes identifiers to Expand. Text goes through the _out pointer, which is null while a block is
 * skipped or after a failure, into _outBuf, and _outBuf goes to the stream at large line ends and
 * at the end. Line ends always reach _outBuf, either directly or queued in _pendingLines, so the
 * output's lines match the input's. Only the first failure is kept, and bytes read and written all
 * count against _workLimit.
 */
#include "El/PreprocC/Preproc.h"

#include <cstdio>
#include <cstring>

#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"

namespace {

inline bool IsIdentStart(int c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_'; }
inline bool IsIdentChar(int c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }
// Blanks are the control characters and the space; the line end is not one.
inline bool IsBlank(int c) { return c >= 0 && c <= 32 && c != '\n'; }

// Tells F() and F( ) apart from a call with a real argument.
bool IsAllBlank(const std::string& s) {
  for (char c : s)
    if (!IsBlank((unsigned char)c)) return false;
  return true;
}

// Bytes of the line end at p: LF, CR LF or a lone CR; 0 for none.
size_t LineEndLength(const char* p, const char* end) {
  if (p >= end) return 0;
  if (*p == '\n') return 1;
  if (*p != '\r') return 0;
  return p + 1 < end && p[1] == '\n' ? 2 : 1;
}

// Two spellings of one input compare equal: case and separators are
// ignored, and "." folder steps are dropped.
std::string CycleKey(const char* name) {
  std::string key;
  const char* p = name;
  bool segmentStart = true;
  while (*p) {
    char c = *p == '/' ? '\\' : ToLowerAscii(*p);
    // A "." is a step only when it opens a segment and a separator follows: "Cfg/./A.H" gives
    // "cfg\a.h", while "..\" and "x.\" are kept.
    if (segmentStart && c == '.' && (p[1] == '\\' || p[1] == '/')) {
      p += 2;
      continue;
    }
    key.push_back(c);
    segmentStart = c == '\\';
    ++p;
  }
  return key;
}

}  // namespace

// PPErrNone is what RunFile reports for a block left open; codes not listed here get the generic
// text.
const char* PreprocErrorText(int error) {
  switch (error) {
    case PPErrNone: return "the file ends inside an #ifdef or #ifndef block";
    case PPErrIncludeNotFound: return "an included file cannot be read, includes itself, or nests too deeply";
    case PPErrIncludeSyntax: return "#include needs a \"file\" or <file> name";
    case PPErrParamList: return "a macro's parameter list is malformed";
    case PPErrNoBlock: return "#else or #endif without an #ifdef or #ifndef";
    case PPErrUnknownDirective: return "unknown directive";
    case PPErrArgsEnd: return "the file ends inside a macro's arguments";
    case PPErrTooManyArgs: return "a macro is given more arguments than it takes";
    case PPErrTooFewArgs: return "a macro is given fewer arguments than it takes";
    case PPErrNoName: return "a directive is missing its name";
    case PPErrElseNotClosed: return "a second #else in one block";
    case PPErrTooMuch: return "macros nest too deeply or the output grows too large";
    default: return "preprocessing failed";
  }
}

Preproc::Preproc(const PreprocessorContext* context) : _context(context) {}

Preproc::~Preproc() = default;

// A name that starts with two backslashes is kept whole, and one leading separator is dropped. Any
// other name joins the includer's folder, so "b.h" from "cfg\a.h" gives "cfg\b.h"; with no
// includer, or an includer without a folder, the name stays as it is.
RString Preproc::ResolveName(const char* name, const char* including) const {
  if (name[0] == '\\' && name[1] == '\\') return RString(name);
  if (name[0] == '\\' || name[0] == '/') return RString(name + 1);
  if (!including) return RString(name);
  // Backslashes are tried first, so a slash cuts the path only when it has no backslash at all.
  const char* cut = strrchr(including, '\\');
  if (!cut) cut = strrchr(including, '/');
  if (!cut) return RString(name);
  std::string path(including, size_t(cut - including + 1));
  path += name;
  return RString(path.c_str());
}

// ---------------------------------------------------------------------------
// Characters and tokens

int Preproc::GetChar() {
  // Reads from the current source, a file or a macro body, and gives CR LF and a lone CR as "\n",
  // drops backslash joins and returns -1 at the end. A join adds to _line at once and queues its
  // line end, because the logical line goes on.
  Source& s = *_src;
  while (s.p < s.end) {
    char c = *s.p++;
    if (c == '\r') {
      // CR LF is one line end; a lone CR ends a line by itself.
      if (s.p < s.end && *s.p == '\n') continue;
      return '\n';
    }
    if (c == '\\') {
      if (size_t n = LineEndLength(s.p, s.end)) {
        // The joined line end comes out at the start of the next line.
        s.p += n;
        ++_pendingLines;
        ++_line;
        continue;
      }
    }
    // Unsigned, so a byte above 127 never reads as -1.
    return (unsigned char)c;
  }
  return -1;
}

int Preproc::PeekChar() {
  Source& s = *_src;
  // The fast path returns a byte that cannot begin a line end or a join. Otherwise GetChar runs
  // and the position and both line counters are put back, so peeking never counts a line.
  if (s.p < s.end && *s.p != '\r' && *s.p != '\\') return (unsigned char)*s.p;
  const char* p = s.p;
  int pending = _pendingLines, line = _line;
  int c = GetChar();
  s.p = p;
  _pendingLines = pending;
  _line = line;
  return c;
}

Preproc::Tok Preproc::Next() {
  int c = GetChar();
  switch (c) {
    case -1: return TEnd;
    // GetChar does not count line ends; Next and SkipBlockComment count each one they consume.
    case '\n':
      ++_line;
      return TLineEnd;
    case '(': return TLParen;
    case ')': return TRParen;
    case ',': return TComma;
    case '"': return TQuote;
    case '<': return TLess;
    case '>': return TGreater;
    case '#':
      // "##" is one token only when its two characters are adjacent, or are split only by a join.
      if (PeekChar() == '#') {
        GetChar();
        return THashHash;
      }
      return THash;
    case '/': {
      int n = PeekChar();
      if (n == '/') {
        GetChar();
        return TLineComment;
      }
      if (n == '*') {
        GetChar();
        return TBlockComment;
      }
      _tokChar = '/';
      return TChar;
    }
    default: break;
  }
  // Anything else, a digit or a blank included, is a one-character token held in _tokChar.
  if (!IsIdentStart(c)) {
    _tokChar = char(c);
    return TChar;
  }
  _tok.assign(1, char(c));
  Source& s = *_src;
  for (;;) {
    const char* q = s.p;
    while (q < s.end && IsIdentChar((unsigned char)*q)) ++q;
    _tok.append(s.p, q);
    s.p = q;
    // Identifier characters are copied straight from the source; at a join GetChar takes the
    // character after it, so a name split across lines stays one token.
    if (q < s.end && (*q == '\\' || *q == '\r') && IsIdentChar(PeekChar())) {
      _tok.push_back(char(GetChar()));
      continue;
    }
    return TIdent;
  }
}

void Preproc::SkipBlanks() {
  while (IsBlank(PeekChar())) GetChar();
}

// Scans up to a possible line end or join. A join carries the comment onto the next line, while
// the line end itself is left for Next, so it is still counted and written.
void Preproc::SkipLineComment() {
  Source& s = *_src;
  for (;;) {
    const char* q = s.p;
    while (q < s.end && *q != '\n' && *q != '\\' && *q != '\r') ++q;
    s.p = q;
    int c = PeekChar();
    if (c == -1 || c == '\n') return;
    GetChar();
  }
}

// A comment that is never closed just ends with the source. With `linesPending` its line ends are
// queued rather than written, for text that is not going straight to _outBuf, such as macro
// arguments and definitions.
void Preproc::SkipBlockComment(bool linesPending) {
  int prev = 0;
  for (;;) {
    int c = GetChar();
    if (c == -1) return;
    if (c == '\n') {
      ++_line;
      if (linesPending) {
        ++_pendingLines;
      } else {
        PutLineEnds(1);
      }
    } else if (c == '/' && prev == '*') {
      return;
    }
    prev = c;
  }
}

// ---------------------------------------------------------------------------
// Output

void Preproc::Write(const char* text, size_t length) {
  // Text for detached output is dropped and is not counted as work.
  if (!_out) return;
  _out->append(text, length);
  _work += length;
  if (_work > _workLimit) WorkExceeded();
}

// Writes a token back as it was read; unlike PutLineEnds, a TLineEnd here goes through _out.
void Preproc::WriteToken(Tok t) {
  switch (t) {
    case TEnd: return;
    case TIdent: Write(_tok); return;
    case TLParen: Put('('); return;
    case TRParen: Put(')'); return;
    case TComma: Put(','); return;
    case THash: Put('#'); return;
    case THashHash: Write("##", 2); return;
    case TLineComment: Write("//", 2); return;
    case TBlockComment: Write("/*", 2); return;
    case TLineEnd: Put('\n'); return;
    case TQuote: Put('"'); return;
    case TLess: Put('<'); return;
    case TGreater: Put('>'); return;
    case TChar: Put(_tokChar); return;
  }
}

// Queued line ends go out together, so a logical line joined from three physical lines is followed
// by three line ends.
void Preproc::FlushPending() {
  if (_pendingLines > 0) PutLineEnds(size_t(_pendingLines));
  _pendingLines = 0;
}

void Preproc::PutLineEnds(size_t n) {
  // Skipped blocks keep their line ends too, so a parser's line numbers
  // after them still match the input's.
  if (_failed) return;
  // This writes to _outBuf whatever _out is. Text read into macro arguments therefore queues its
  // line ends in _pendingLines, because written here they would land ahead of the expansion.
  _outBuf.append(n, '\n');
  _work += n;
  if (_work > _workLimit) WorkExceeded();
}

// Partial output reaches the stream even after a failure, since Process flushes before it checks
// _failed.
void Preproc::FlushOutput() {
  if (!_stream || _outBuf.empty()) return;
  _stream->Write(_outBuf.data(), QFileSize(_outBuf.size()));
  _outBuf.clear();
}

void Preproc::WorkExceeded() {
  // The message is given once, and _out is detached only after the failure is recorded.
  if (_failed) return;
  ::ReportError("Preprocessor output exceeds %zu bytes.", _workLimit);
  Fail(PPErrTooMuch);
  // Nothing more is produced once processing has failed.
  _out = nullptr;
}

void Preproc::Fail(int code) {
  if (_failed) return;
  _failed = true;
  _error = code;
  _errorHasSource = !_files.empty();
  if (_errorHasSource) {
    _errorSource = _files.back().resolved;
    _errorLine = _line + 1;
  }
}

// ---------------------------------------------------------------------------
// Files, blocks and directives

bool Preproc::Process(QOStream& out, const char* name) {
  _stream = &out;
  // The array ends at the first entry with a null name, and each entry becomes a macro without
  // parameters.
  if (_context && _context->defines) {
    for (const PreprocessorDefine* d = _context->defines; d->name; ++d) {
      DefineSymb symb;
      symb._name = d->name;
      symb._body = d->value;
      _macros.Add(symb);
    }
  }
  _out = &_outBuf;
  // The caller's name is a path already.
  RString resolved(name);
  std::string data;
  if (!ReadInput(resolved, data)) {
    ::ReportError("Include file %s not found.", resolved.Data());
    ::ReportError("Cannot include file %s", name);
    Fail(PPErrIncludeNotFound);
  } else {
    // The input's size counts against the work limit as well as the output's.
    _work += data.size();
    RunFile(resolved, RString(name), data);
  }
  // Output is reattached whatever state RunFile left it in, and the buffer goes to the stream
  // whether or not processing failed.
  _out = &_outBuf;
  FlushOutput();
  _stream = nullptr;
  if (!_failed) return true;
  if (_errorHasSource) {
    ::ReportError("Preprocessor failed on file %s - error %d (source %s, line %d).", name, _error,
                  _errorSource.Data(), _errorLine);
  } else {
    ::ReportError("Preprocessor failed on file %s - error %d.", name, _error);
  }
  return false;
}

// Runs one input, then restores the includer's source, line count and string state, so an include
// resumes its includer in the middle of the #include line. The block stack is local, so an #ifdef
// opened in one file cannot be closed in another.
bool Preproc::RunFile(const RString& resolved, const RString& written, const std::string& data) {
  Source source{data.data(), data.data() + data.size()};
  Source* savedSrc = _src;
  int savedLine = _line;
  bool savedString = _inString;
  _files.push_back(OpenFile{resolved, written});
  _src = &source;
  _line = 0;
  _inString = false;
  if (_context && _context->lineMarkers) {
    Write("#line 1 \"", 9);
    Write(resolved.Data(), size_t(resolved.Length()));
    Write("\"\n", 2);
  }

  // Open blocks of this file: bit 0 the condition, bit 1 inside the #else part.
  std::vector<unsigned char> blocks;
  // For example, #ifdef of an undefined name pushes 0, which has no #else part and is skipped;
  // after #else the entry is 2 and the text is kept. #ifdef of a defined name pushes 1 and is kept
  // until #else makes it 3.
  auto keeping = [&blocks]() {
    if (blocks.empty()) return true;
    unsigned char b = blocks.back();
    return bool(b & 1) != bool(b & 2);
  };
  bool lineStart = true;
  while (!_failed) {
    // Leading blanks are dropped at each line start outside a string, so an indented "#" is still
    // a directive.
    if (lineStart && !_inString) SkipBlanks();
    Tok t = Next();
    bool first = lineStart;
    lineStart = false;
    if (t == TEnd) break;
    // Inside a string only the closing quote matters: identifiers are not expanded, "//" and "#"
    // are plain text, and a line end is written without closing anything.
    if (_inString) {
      if (t == TLineEnd) {
        FlushPending();
        PutLineEnds(1);
        continue;
      }
      if (t == TQuote) _inString = false;
      WriteToken(t);
      continue;
    }
    switch (t) {
      case TQuote:
        _inString = true;
        Put('"');
        break;
      case TLineEnd:
        FlushPending();
        PutLineEnds(1);
        lineStart = true;
        // Buffered output goes to the stream only at a line end, once it reaches 256 KiB.
        if (_outBuf.size() >= 256 * 1024) FlushOutput();
        break;
      case THash:
        // Only a "#" that is first on its line is a directive; anywhere else it is plain text.
        if (first) {
          bool output = keeping();
          DirectiveResult r = Directive(output, blocks);
          if (r == kDirFailed) break;
          // #else and #endif act even inside a skipped block, so the block can end.
          if (r == kDirElse || r == kDirEndif) {
            if (blocks.empty()) {
              Fail(PPErrNoBlock);
              break;
            }
            if (r == kDirEndif) {
              blocks.pop_back();
            } else if (blocks.back() & 2) {
              Fail(PPErrElseNotClosed);
              break;
            } else {
              blocks.back() |= 2;
            }
          }
          // After every directive, output follows the innermost open block.
          _out = keeping() ? &_outBuf : nullptr;
        } else {
          Put('#');
        }
        break;
      case TLineComment: SkipLineComment(); break;
      case TBlockComment: SkipBlockComment(false); break;
      case TIdent:
        // Identifiers in a skipped block are dropped without being expanded.
        if (_out) Expand(_tok);
        break;
      default: WriteToken(t); break;
    }
  }
  // A block still open at the end of the file fails with PPErrNone.
  if (!_failed && !blocks.empty()) Fail(PPErrNone);
  if (!_failed) FlushPending();

  // The failure already recorded where it happened.
  _files.pop_back();
  _src = savedSrc;
  _line = savedLine;
  _inString = savedString;
  return !_failed;
}

// Reads the word after "#" and hands #else and #endif back to RunFile, which owns the block stack.
// An unknown word fails even inside a skipped block.
Preproc::DirectiveResult Preproc::Directive(bool output, std::vector<unsigned char>& blocks) {
  SkipBlanks();
  Tok t = Next();
  if (t != TIdent) {
    Fail(PPErrUnknownDirective);
    return kDirFailed;
  }
  const std::string& word = _tok;
  if (word == "else") return kDirElse;
  if (word == "endif") return kDirEndif;
  bool include = word == "include", define = word == "define", undef = word == "undef";
  bool ifdef = word == "ifdef", ifndef = word == "ifndef";
  if (!(include || define || undef || ifdef || ifndef)) {
    Fail(PPErrUnknownDirective);
    return kDirFailed;
  }
  // A skipped block does not interpret them: the rest of the line is skipped text.
  if (!output) return kDirOk;

  if (include) {
    SkipBlanks();
    t = Next();
    int close;
    if (t == TQuote) {
      close = '"';
    } else if (t == TLess) {
      close = '>';
    } else {
      Fail(PPErrIncludeSyntax);
      return kDirFailed;
    }
    std::string name;
    for (;;) {
      int c = PeekChar();
      if (c == -1 || c == '\n') {
        // The name must end on its line.
        Fail(PPErrIncludeSyntax);
        return kDirFailed;
      }
      GetChar();
      if (c == close) break;
      name.push_back(char(c));
    }
    // Anything after the closing character stays on the line and is read as ordinary text.
    return Include(name.c_str()) ? kDirOk : kDirFailed;
  }
  if (define) {
    Define();
    return _failed ? kDirFailed : kDirOk;
  }
  SkipBlanks();
  if (Next() != TIdent) {
    Fail(PPErrNoName);
    return kDirFailed;
  }
  if (undef) {
    _macros.Remove(_tok.c_str());
    return kDirOk;
  }
  bool defined = _macros.Find(_tok.c_str()) != nullptr;
  // Pushes 1 when the test holds: for #ifndef X with X undefined, defined and ifdef are both
  // false, so the entry is 1 and the block is kept.
  blocks.push_back(defined == ifdef ? 1 : 0);
  return kDirOk;
}

bool Preproc::Include(const char* written) {
  // Relative names resolve against the innermost open file.
  RString resolved = ResolveName(written, _files.empty() ? nullptr : _files.back().resolved.Data());
  // Guarded inputs may include each other once; a third open of the same
  // input can only be a cycle that would never end.
  std::string key = CycleKey(resolved);
  int open = 0;
  for (const OpenFile& f : _files)
    if (CycleKey(f.resolved) == key) ++open;
  // Each input may be open at most twice: with a.h and b.h including each other, the chain a, b,
  // a, b opens and the next a, its third open, is refused. The nesting depth is also capped at
  // kMaxIncludeDepth.
  if (open >= 2 || int(_files.size()) >= kMaxIncludeDepth) {
    if (open >= 2) {
      ::ReportError("Include file %s includes itself.", resolved.Data());
    } else {
      ::ReportError("Include files nested too deeply at %s.", resolved.Data());
    }
    ::ReportError("Cannot include file %s", written);
    Fail(PPErrIncludeNotFound);
    return false;
  }
  std::string data;
  if (!ReadInput(resolved, data)) {
    ::ReportError("Include file %s not found.", resolved.Data());
    ::ReportError("Cannot include file %s", written);
    Fail(PPErrIncludeNotFound);
    return false;
  }
  // Each include also adds 64 to the work beyond its bytes, so empty files included again and
  // again still reach the limit.
  _work += data.size() + 64;
  if (_work > _workLimit) {
    WorkExceeded();
    return false;
  }
  if (!RunFile(resolved, RString(written), data)) return false;
  if (_context && _context->lineMarkers) {
    const RString& back = _files.back().resolved;
    // The marker must start a line, so a line end is added when the included text did not end with
    // one.
    if (!_outBuf.empty() && _outBuf.back() != '\n') Put('\n');
    char number[16];
    // _line is the includer's again and counts only the lines before the #include, so the marker
    // names the include's own line, where the includer resumes.
    int n = snprintf(number, sizeof number, "#line %d \"", _line + 1);
    Write(number, size_t(n));
    Write(back.Data(), size_t(back.Length()));
    Write("\"\n", 2);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Macros

void Preproc::Define() {
  SkipBlanks();
  if (Next() != TIdent) {
    Fail(PPErrNoName);
    return;
  }
  DefineSymb symb;
  symb._name = _tok.c_str();
  // Only a "(" directly after the name, with no blank between, makes a macro with parameters;
  // `#define F (x)` has none and its body is "(x)".
  if (PeekChar() == '(') {
    GetChar();
    symb._hasParams = true;
    for (;;) {
      Tok t = Next();
      if (t == TRParen) break;
      if (t == TIdent) {
        symb._params.Add(RString(_tok.c_str()));
      } else if (t != TComma && !(t == TChar && IsBlank((unsigned char)_tokChar))) {
        // Anything but names, commas and blanks fails here, a line end or the end of the source
        // included, and that also ends the loop.
        Fail(PPErrParamList);
        return;
      }
    }
  }
  SkipBlanks();
  // The body is the rest of the logical line, comments dropped.
  std::string body;
  bool inString = false;
  for (;;) {
    int c = PeekChar();
    if (c == -1 || c == '\n') break;
    GetChar();
    if (c == '"') {
      inString = !inString;
    } else if (c == '/' && !inString) {
      int n = PeekChar();
      if (n == '/') {
        SkipLineComment();
        break;
      }
      if (n == '*') {
        GetChar();
        // A block comment is dropped and the body goes on after it, even across lines, with its
        // line ends queued for the output.
        SkipBlockComment(true);
        continue;
      }
    }
    body.push_back(char(c));
  }
  symb._body = RString(body.c_str());
  _macros.Add(symb);
}

const std::string* Preproc::FindArgument(const std::string& name) const {
  // Bindings are searched from the innermost outward, so a name that is not a parameter of the
  // current macro may still be the argument of an enclosing one.
  for (size_t i = _bindings.size(); i-- > 0;) {
    const MacTableList& b = _bindings[i];
    const AutoArray<RString>& params = b.macro->_params;
    for (int j = 0; j < params.Size() && size_t(j) < b.args.size(); ++j)
      if (name == params[j].Data()) return &b.args[size_t(j)];
  }
  return nullptr;
}

namespace {

// Counts one level of macro nesting for as long as it lives.
class NestingLevel {
 public:
  // Keeps _macroDepth right on every return path of Expand, failures included.
  explicit NestingLevel(int& depth) : _depth(depth) { ++_depth; }
  ~NestingLevel() { --_depth; }
  NestingLevel(const NestingLevel&) = delete;
  NestingLevel& operator=(const NestingLevel&) = delete;

 private:
  int& _depth;
};

}  // namespace

void Preproc::Expand(const std::string& name) {
  // Builtins come first, then the arguments of the macros being expanded, then the table, so a
  // parameter hides a macro of the same name.
  if (ExpandBuiltin(name)) return;
  if (!_bindings.empty()) {
    if (const std::string* arg = FindArgument(name)) {
      Write(*arg);
      return;
    }
  }
  DefineSymb* macro = _macros.Find(name.c_str());
  // A macro that is already being expanded is written as its own name, so a macro that names
  // itself stops after one round.
  if (!macro || macro->_inUse > 0) {
    Write(name);
    return;
  }
  if (_macroDepth >= kMaxMacroDepth) {
    ::ReportError("Macro %s nested too deeply.", name.c_str());
    Fail(PPErrTooMuch);
    return;
  }
  NestingLevel level(_macroDepth);
  if (!macro->_hasParams) {
    ExpandBody(*macro);
    return;
  }
  // The "(" must follow the name at once.
  if (PeekChar() != '(') {
    Fail(PPErrTooFewArgs);
    return;
  }
  GetChar();
  // The argument list starts with one empty text, and ReadArguments adds one for each top-level
  // comma.
  MacTableList binding{macro, {std::string()}};
  // The binding is pushed only once its count matches, and it is popped as soon as the body is
  // done.
  if (!ReadArguments(binding.args) || !CheckArgumentCount(*macro, binding.args)) return;
  _bindings.push_back(std::move(binding));
  ExpandBody(*macro);
  _bindings.pop_back();
}

bool Preproc::ExpandBuiltin(const std::string& name) {
  // Every identifier passes through here, so a name that does not start with "_" is turned away at
  // once.
  if (name[0] != '_') return false;
  if (name == "__FILE__") {
    // The name as written in the #include, or as given to Process, in quotes.
    const RString& f = _files.back().written;
    Put('"');
    Write(f.Data(), size_t(f.Length()));
    Put('"');
    return true;
  }
  if (name == "__LINE__") {
    char number[16];
    int n = snprintf(number, sizeof number, "%d", _line);
    Write(number, size_t(n));
    return true;
  }
  return false;
}

bool Preproc::ReadArguments(std::vector<std::string>& args) {
  // Arguments are written, expanded, into their own texts; the output comes
  // back whatever way reading ends.
  std::string* savedOut = _out;
  int depth = 0;
  bool inString = false;
  bool done = false;
  while (!done && !_failed) {
    // Taken again each round because emplace_back may move the texts, and a pointer kept from
    // before a comma could dangle.
    _out = &args.back();
    Tok t = Next();
    if (t == TEnd) {
      Fail(PPErrArgsEnd);
      break;
    }
    // Inside a string, commas and parentheses are plain text and a line end becomes a blank.
    if (inString) {
      if (t == TQuote) inString = false;
      if (t == TLineEnd) {
        ++_pendingLines;
        Put(' ');
      } else {
        WriteToken(t);
      }
      continue;
    }
    switch (t) {
      case TQuote:
        inString = true;
        Put('"');
        break;
      // Nested parentheses are copied, so F((a,b)) has the single argument "(a,b)".
      case TLParen:
        ++depth;
        Put('(');
        break;
      case TRParen:
        if (depth == 0) {
          done = true;
        } else {
          --depth;
          Put(')');
        }
        break;
      case TComma:
        if (depth == 0) {
          args.emplace_back();
        } else {
          Put(',');
        }
        break;
      // Identifiers are expanded as they are read, so the body receives already expanded text.
      case TIdent: Expand(_tok); break;
      case TLineComment: SkipLineComment(); break;
      case TBlockComment: SkipBlockComment(true); break;
      case TLineEnd:
        // Keeps the output's line count; inside an argument it is a blank.
        ++_pendingLines;
        Put(' ');
        break;
      default: WriteToken(t); break;
    }
  }
  _out = savedOut;
  return !_failed;
}

bool Preproc::CheckArgumentCount(const DefineSymb& macro, const std::vector<std::string>& args) {
  size_t given = args.size();
  // F() and F( ) read one blank text and count as no arguments: a one-parameter macro called that
  // way fails with too few, while a macro without parameters passes.
  if (given == 1 && IsAllBlank(args[0])) given = 0;
  size_t wanted = size_t(macro._params.Size());
  if (given == wanted) return true;
  Fail(given > wanted ? PPErrTooManyArgs : PPErrTooFewArgs);
  return false;
}

void Preproc::ExpandBody(const DefineSymb& macro) {
  // The table is not changed while a body is expanded, but the body is held
  // anyway so the text cannot go away under the reader.
  RString body = macro._body;
  Source source{body.Data(), body.Data() + body.Length()};
  Source* savedSrc = _src;
  _src = &source;
  // Marked in use for as long as the body runs, so the macro's own name inside its body is written
  // rather than expanded.
  const_cast<DefineSymb&>(macro)._inUse++;
  while (!_failed) {
    Tok t = Next();
    if (t == TEnd) break;
    if (_inString) {
      if (t == TQuote) _inString = false;
      WriteToken(t);
      continue;
    }
    switch (t) {
      case TQuote:
        _inString = true;
        Put('"');
        break;
      case THash:
        // Stringizing: the identifier right after "#", or its argument.
        if (IsIdentStart(PeekChar())) {
          Next();
          const std::string* arg = _bindings.empty() ? nullptr : FindArgument(_tok);
          Put('"');
          Write(arg ? *arg : _tok);
          Put('"');
        }
        break;
      // "##" is dropped, and what stands on either side of it, blanks included, is written as it
      // is.
      case THashHash: break;
      case TIdent: Expand(_tok); break;
      default: WriteToken(t); break;
    }
  }
  const_cast<DefineSymb&>(macro)._inUse--;
  _src = savedSrc;
}
