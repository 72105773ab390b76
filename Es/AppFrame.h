// The process-wide reporting object through which every library layer logs
// and reports problems. The default writes each line to the debugger output
// (standard error outside Windows); programs install their own.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <string>

#include "Es/PrintfFormat.h"
#include "Platform/ServiceHook.h"

class AppFrameFunctions {
 public:
  virtual ~AppFrameFunctions() = default;

  virtual void LogLine(const char* format, va_list args);
  virtual void ReportError(const char* format, va_list args);
  // Internal failures: "%s(%d) : %s" or "%s(%d) : Assertion failed '%s'".
  virtual void ReportFailure(const char* format, va_list args);
  virtual void ReportWarning(const char* format, va_list args);
  virtual void ReportErrorLevel(int level, const char* format, va_list args);

  // Thread checks against the thread recorded by SetMainThread.
  virtual void SetMainThread();
  virtual bool IsMainThread() const;

  // Hooks a program may use; they do nothing by default.
  virtual void ShowMessage(int timeMs, const char* text) {}
  virtual void DiagMessage(const char* text) {}

 protected:
  // Formats into a 512-byte line and hands it to Output.
  void Write(const char* format, va_list args);
  virtual void Output(const char* line);

 private:
  uint64_t _mainThread = 0;
  bool _mainThreadSet = false;
};

// Writes to the debugger output; never destroyed, since static objects
// report through it while they are destroyed.
AppFrameFunctions& DefaultAppFrameFunctions();
using AppFrameFunctionsHook = Platform::ServiceHook<AppFrameFunctions, DefaultAppFrameFunctions>;
AppFrameFunctionsHook& GAppFrameFunctionsHook();
// The object in force, and a way to install another (null restores the default).
inline AppFrameFunctions* CurrentAppFrameFunctions() { return &GAppFrameFunctionsHook().Get(); }
inline void SetAppFrameFunctions(AppFrameFunctions* functions) { GAppFrameFunctionsHook().Set(functions); }

// A report's text as one string, without its closing line ends: for
// reporting objects that keep or reword what they are told.
std::string FormatReport(const char* format, va_list args);

// Free functions forwarding to the object in force.
void LogLine(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
void ReportError(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
void ReportFailure(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
void ReportWarning(const char* format, ...) GK_PRINTF_FORMAT(1, 2);
void ReportErrorLevel(int level, const char* format, ...) GK_PRINTF_FORMAT(2, 3);

// Failure at the caller's source position; the program continues.
#define GK_FAIL(message) ::ReportFailure("%s(%d) : %s", __FILE__, __LINE__, (message))
#define GK_ASSERT(condition)                                                           \
  do {                                                                                 \
    if (!(condition)) ::ReportFailure("%s(%d) : Assertion failed '%s'", __FILE__, __LINE__, #condition); \
  } while (0)
