// Shared by the config benchmarks: a quiet reporting object, and the
// project's ratio reporter with room for a few lines of its own after the
// ratios (every ratio is our speed over the reference's).
#pragma once

#include <functional>
#include <string>
#include <utility>

#include "Es/AppFrame.h"
#include "bench/RatioReporter.h"

class QuietReports : public AppFrameFunctions {
 protected:
  void Output(const char*) override {}
};

// Rates in MB/s; `after` prints what is not a speed (memory, times).
class ConfigReporter : public RatioReporter {
 public:
  ConfigReporter(ReferenceOf referenceOf, std::function<void()> after)
      : RatioReporter(std::move(referenceOf), "MB/s", 1e6), _after(std::move(after)) {}
  void Finalize() override {
    RatioReporter::Finalize();
    if (_after) _after();
  }

 private:
  std::function<void()> _after;
};
