// Test helper: silences the engine's reports for the whole process (fuzz
// targets, where only crashes and sanitizer findings may reach the output),
// keeping the last line for checks.
#pragma once

#include <string>

#include "Es/AppFrame.h"

class QuietReports : public AppFrameFunctions {
 public:
  std::string last;

 protected:
  void Output(const char* line) override { last = line; }
};

// Installs the quiet reporter on first use; it is never destroyed, since
// reports may come while the process exits.
inline QuietReports& SilenceReports() {
  static QuietReports* quiet = [] {
    auto* q = new QuietReports;
    SetAppFrameFunctions(q);
    return q;
  }();
  return *quiet;
}
