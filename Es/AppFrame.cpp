/*
 * Provides the default reporting object and the free functions that send each report to whichever
 * object the hook currently holds. Every default report method formats into a fixed buffer through
 * Write, adds a line end when it fits, and passes the line to the platform debug output; the level
 * argument of ReportErrorLevel is ignored. FormatReport instead measures first and builds a string
 * of exact length. The main-thread check passes on any thread until SetMainThread has recorded
 * one.
 */
#include "Es/AppFrame.h"

#include <cstdio>
#include <cstring>

#include "Platform/System.h"

void AppFrameFunctions::Output(const char* line) { Platform::DebugOutput(line); }

void AppFrameFunctions::Write(const char* format, va_list args) {
  char line[512];
  int n = vsnprintf(line, sizeof line, format, args);
  if (n < 0) return;
  size_t len = strlen(line);  // at most 511 characters were kept
  // A line cut to 511 characters leaves no room: 511 + 1 is not below 512, so it goes out without
  // a line end.
  if (len + 1 < sizeof line) {
    line[len] = '\n';
    line[len + 1] = 0;
  }
  Output(line);
}

std::string FormatReport(const char* format, va_list args) {
  va_list copy;
  va_copy(copy, args);
  // Measures on a copy, because a va_list that has been read once cannot be read again. The second
  // call writes n characters plus the terminator, which std::string's buffer holds one past
  // size().
  int n = vsnprintf(nullptr, 0, format, copy);
  va_end(copy);
  std::string text(n > 0 ? size_t(n) : 0, '\0');
  if (n > 0) vsnprintf(text.data(), text.size() + 1, format, args);
  while (!text.empty() && text.back() == '\n') text.pop_back();
  return text;
}

void AppFrameFunctions::LogLine(const char* format, va_list args) { Write(format, args); }
void AppFrameFunctions::ReportError(const char* format, va_list args) { Write(format, args); }
void AppFrameFunctions::ReportFailure(const char* format, va_list args) { Write(format, args); }
void AppFrameFunctions::ReportWarning(const char* format, va_list args) { Write(format, args); }
void AppFrameFunctions::ReportErrorLevel(int, const char* format, va_list args) { Write(format, args); }

void AppFrameFunctions::SetMainThread() {
  _mainThread = Platform::CurrentThreadId();
  _mainThreadSet = true;
}

bool AppFrameFunctions::IsMainThread() const {
  return !_mainThreadSet || _mainThread == Platform::CurrentThreadId();
}

AppFrameFunctions& DefaultAppFrameFunctions() {
  static AppFrameFunctions* frame = new AppFrameFunctions;
  return *frame;
}

namespace {
// With constinit the hook is set up at compile time, so a report made from another unit's static
// constructor already finds it.
constinit AppFrameFunctionsHook gAppFrame;
}  // namespace

AppFrameFunctionsHook& GAppFrameFunctionsHook() { return gAppFrame; }

#define GK_FORWARD(method)                                   \
  void method(const char* format, ...) {                     \
    va_list args;                                            \
    va_start(args, format);                                  \
    CurrentAppFrameFunctions()->method(format, args);        \
    va_end(args);                                            \
  }
GK_FORWARD(LogLine)
GK_FORWARD(ReportError)
GK_FORWARD(ReportFailure)
GK_FORWARD(ReportWarning)
#undef GK_FORWARD

void ReportErrorLevel(int level, const char* format, ...) {
  va_list args;
  va_start(args, format);
  CurrentAppFrameFunctions()->ReportErrorLevel(level, format, args);
  va_end(args);
}
