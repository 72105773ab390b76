// The summary every Google Benchmark program here ends with: the usual
// console table, then each benchmark's throughput and its speed relative to
// a reference measured in the same run. All ratios point one way: our speed
// over the reference's (above 1: faster than the reference). With
// --benchmark_repetitions the median of the repetitions counts.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // The name of the benchmark `name` is compared with; empty for none (the
  // references themselves).
  using ReferenceOf = std::function<std::string(const std::string& name)>;

  // `unit` and `scale` say how bytes per second are shown (GB/s: 1e9).
  explicit RatioReporter(ReferenceOf referenceOf, const char* unit = "GB/s", double scale = 1e9)
      : _referenceOf(std::move(referenceOf)), _unit(unit), _scale(scale) {}

  // Every benchmark against one reference.
  static ReferenceOf Against(const std::string& reference) {
    return [reference](const std::string& name) { return name == reference ? std::string() : reference; };
  }

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (_rates.find(name) == _rates.end()) _order.push_back(name);
      _rates[name].push_back(it->second.value);
    }
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\n%-32s %10s %-28s %8s\n", "benchmark", _unit, "reference", "speed");
    for (const std::string& name : _order) {
      std::string reference = _referenceOf(name);
      double rate = Median(name), referenceRate = reference.empty() ? 0 : Median(reference);
      if (referenceRate > 0) {
        std::printf("%-32s %10.2f %-28s %8.3f\n", name.c_str(), rate / _scale, reference.c_str(), rate / referenceRate);
      } else {
        std::printf("%-32s %10.2f\n", name.c_str(), rate / _scale);
      }
    }
  }

 private:
  double Median(const std::string& name) const {
    auto it = _rates.find(name);
    if (it == _rates.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }

  ReferenceOf _referenceOf;
  const char* _unit;
  double _scale;
  std::vector<std::string> _order;
  std::map<std::string, std::vector<double>> _rates;
};
