// Shared by the config benchmarks: a quiet reporting object and a reporter
// that keeps each benchmark's median rate for the ratios printed at the end.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <functional>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "Es/AppFrame.h"

class QuietReports : public AppFrameFunctions {
 protected:
  void Output(const char*) override {}
};

// Collects bytes per second (or, without bytes, iterations per second) by
// benchmark name, both in CPU time (steadier than wall time on a busy
// machine; every parse here is single-threaded); `summary` prints the ratios once every run is done.
class RateReporter : public benchmark::ConsoleReporter {
 public:
  explicit RateReporter(std::function<void(const RateReporter&)> summary) : _summary(std::move(summary)) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("bytes_per_second");
      double rate = it != run.counters.end() ? it->second.value
                                             : double(run.iterations) / run.cpu_accumulated_time;
      _rates[run.run_name.function_name].push_back(rate);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    _summary(*this);
  }
  // Median rate of one benchmark, 0 when it did not run.
  double Median(const std::string& name) const {
    auto it = _rates.find(name);
    if (it == _rates.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

 private:
  std::function<void(const RateReporter&)> _summary;
  std::map<std::string, std::vector<double>> _rates;
};
