// The config preprocessor: copies its input to an output stream while it
// strips comments, joins continued lines, includes other inputs, defines and
// expands macros and keeps or drops #ifdef/#ifndef blocks. Where the inputs
// come from (disk files, bank entries) is left to the derived classes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "El/PreprocC/PreprocessorFunctions.h"
#include "Es/AutoArray.h"
#include "Es/MapStringToClass.h"
#include "Es/RString.h"

class QOStream;

// Why processing stopped. 0 with a failed run is the end of the data inside
// an #ifdef/#ifndef block.
enum PreprocError {
  PPErrNone = 0,
  PPErrIncludeNotFound = 1,  // also an include cycle or nesting too deep
  PPErrIncludeSyntax = 2,
  PPErrParamList = 4,
  PPErrNoBlock = 6,
  PPErrUnknownDirective = 7,
  PPErrArgsEnd = 8,
  PPErrTooManyArgs = 9,
  PPErrTooFewArgs = 10,
  PPErrNoName = 11,
  PPErrElseNotClosed = 12,
  // Macros nested too deeply, or more output than the work limit allows.
  PPErrTooMuch = 13,
};

// What an error number means, for people; a general text for numbers
// outside the list.
const char* PreprocErrorText(int error);

// One macro of the table.
struct DefineSymb {
  RString _name;
  RString _body;
  bool _hasParams = false;
  AutoArray<RString> _params;
  int _inUse = 0;  // > 0 while its body is being expanded

  const char* GetKey() const { return _name.Data(); }
};

class Preproc {
 public:
  explicit Preproc(const PreprocessorContext* context = nullptr);
  virtual ~Preproc();
  Preproc(const Preproc&) = delete;
  Preproc& operator=(const Preproc&) = delete;

  // Preprocesses the top-level input `name` into `out`. A failure is
  // reported ("Preprocessor failed on file ...") and answers false.
  bool Process(QOStream& out, const char* name);

  int GetError() const { return _error; }
  bool Failed() const { return _failed; }
  bool IsDefined(const char* name) const { return _macros.Find(name) != nullptr; }

  // Caps the bytes produced (output and macro arguments) and read through
  // includes, so hostile input cannot expand without bound.
  void SetWorkLimit(size_t bytes) { _workLimit = bytes; }
  static constexpr size_t kDefaultWorkLimit = size_t(1) << 30;
  static constexpr int kMaxIncludeDepth = 64;
  static constexpr int kMaxMacroDepth = 200;

 protected:
  // Reads the whole input `name` (already resolved) into `data`; false when
  // it cannot be opened.
  virtual bool ReadInput(const char* name, std::string& data) = 0;
  // The name an #include refers to, seen from the input `including`: "\\x" stays as it is, a leading "\" or "/" is
  // dropped (relative to the current folder), anything else is relative to
  // the including input's folder.
  virtual RString ResolveName(const char* name, const char* including) const;

 private:
  enum Tok {
    TEnd, TIdent, TLParen, TRParen, TComma, THash, THashHash,
    TLineComment, TBlockComment, TLineEnd, TQuote, TLess, TGreater, TChar
  };
  struct Source {
    const char* p;
    const char* end;
  };
  struct OpenFile {
    RString resolved;  // as opened
    RString written;   // as named by the caller or the #include (__FILE__)
  };
  // Parameter bindings of a macro being expanded.
  struct MacTableList {
    const DefineSymb* macro;
    std::vector<std::string> args;
  };

  int GetChar();
  int PeekChar();
  Tok Next();
  void SkipBlanks();
  void SkipLineComment();
  void SkipBlockComment(bool linesPending);

  void Put(char c) {
    if (!_out) return;
    _out->push_back(c);
    if (++_work > _workLimit) WorkExceeded();
  }
  void Write(const char* text, size_t length);
  void Write(const std::string& text) { Write(text.data(), text.size()); }
  void WriteToken(Tok t);
  void FlushPending();
  // Line ends of the main output, written whether or not a block is kept.
  void PutLineEnds(size_t n);
  void FlushOutput();
  void WorkExceeded();
  void Fail(int code);

  bool RunFile(const RString& resolved, const RString& written, const std::string& data);
  bool Include(const char* written);
  // Directive after a "#" at a line start. `output` tells whether the
  // current block is being kept.
  enum DirectiveResult { kDirOk, kDirElse, kDirEndif, kDirFailed };
  DirectiveResult Directive(bool output, std::vector<unsigned char>& blocks);
  void Define();
  void Expand(const std::string& name);
  // __FILE__ and __LINE__; false for any other name.
  bool ExpandBuiltin(const std::string& name);
  // Reads a call's arguments up to its ")" (the "(" already read) into
  // `args`, which holds one empty text to start with.
  bool ReadArguments(std::vector<std::string>& args);
  bool CheckArgumentCount(const DefineSymb& macro, const std::vector<std::string>& args);
  void ExpandBody(const DefineSymb& macro);
  const std::string* FindArgument(const std::string& name) const;

  const PreprocessorContext* _context;
  MapStringToClass<DefineSymb, MapCaseSensitive> _macros;
  std::vector<OpenFile> _files;
  std::vector<MacTableList> _bindings;
  Source* _src = nullptr;
  std::string _tok;
  char _tokChar = 0;
  bool _inString = false;
  int _line = 0;          // line ends read so far in the current file
  int _pendingLines = 0;  // joined line ends still to be written
  int _macroDepth = 0;

  std::string _outBuf;
  std::string* _out = nullptr;  // null while a block is skipped
  QOStream* _stream = nullptr;
  size_t _work = 0;
  size_t _workLimit = kDefaultWorkLimit;

  int _error = PPErrNone;
  bool _failed = false;
  bool _errorHasSource = false;
  RString _errorSource;
  int _errorLine = 0;
};
