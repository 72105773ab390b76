// Test helper: collects everything reported through AppFrameFunctions.
#pragma once

#include <string>
#include <vector>

#include "Es/AppFrame.h"

class CaptureReports : public AppFrameFunctions {
 public:
  CaptureReports() = default;

  std::vector<std::string> lines;
  bool Contains(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 protected:
  void Output(const char* line) override { lines.emplace_back(line); }

 private:
  // What was in force before comes back when the capture ends.
  Platform::ScopedServiceOverride<AppFrameFunctionsHook> _override{GAppFrameFunctionsHook(), this};
};
