// Test helper: collects everything reported through AppFrameFunctions.
#pragma once

#include <string>
#include <vector>

#include "Es/AppFrame.h"

class CaptureReports : public AppFrameFunctions {
 public:
  CaptureReports() : _previous(CurrentAppFrameFunctions()) { SetAppFrameFunctions(this); }
  ~CaptureReports() override { SetAppFrameFunctions(_previous == this ? nullptr : _previous); }

  std::vector<std::string> lines;
  bool Contains(const std::string& part) const {
    for (const auto& l : lines)
      if (l.find(part) != std::string::npos) return true;
    return false;
  }

 protected:
  void Output(const char* line) override { lines.emplace_back(line); }

 private:
  AppFrameFunctions* _previous;
};
