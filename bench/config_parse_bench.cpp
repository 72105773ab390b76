// Parse time of a large config (tens of thousands of classes and values),
// in binary and in text form, each against reading the same bytes from
// memory with no parsing, measured in the same run. After the usual table a
// summary gives MB/s and the ratio of parse time to plain reading.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "Es/AppFrame.h"

namespace {

class Quiet : public AppFrameFunctions {
 protected:
  void Output(const char*) override {}
};

struct Forms {
  std::string binary;
  std::string text;
};

// 20000 classes in 200 groups, each with values of every kind and arrays,
// half of them deriving from a base.
const Forms& Config() {
  static Forms forms = [] {
    ParamFile f;
    f.Add("version", 8);
    ParamClass* base = f.AddClass("Base");
    base->Add("shared", 1);
    for (int g = 0; g < 200; ++g) {
      ParamClass* group = f.AddClass(RStringB(RString::Format("Group%d", g)));
      for (int c = 0; c < 100; ++c) {
        ParamClass* cls = group->AddClass(RStringB(RString::Format("Item%d", c)));
        if (c % 2) cls->SetBaseByName("Base");
        cls->Add("id", g * 100 + c);
        cls->Add("weight", float(c) * 0.25f);
        cls->Add("name", RString::Format("Item %d of group %d", c, g).Data());
        cls->Add("file", RString::Format("data\\group%d\\item%d.bin", g, c).Data());
        ParamArray* a = cls->AddArray("pos");
        a->AddValue(float(c));
        a->AddValue(float(g));
        a->AddValue(0.5f);
        ParamArray* t = cls->AddArray("tags");
        t->AddValue("alpha");
        t->AddValue(c);
      }
    }
    Forms out;
    QOStrStream bin;
    f.SaveBin(bin);
    out.binary.assign(bin.Str(), size_t(bin.PCount()));
    QOStrStream text;
    f.SaveText(text, "\r\n");
    out.text.assign(text.Str(), size_t(text.PCount()));
    return out;
  }();
  return forms;
}

// The reference: the same bytes pulled through a memory stream into a buffer.
void BmRead(benchmark::State& state, const std::string* data) {
  std::vector<char> sink(65536);
  for (auto _ : state) {
    QIStrStream in(data->data(), QFileSize(data->size()));
    while (in.Read(sink.data(), QFileSize(sink.size())) > 0) benchmark::ClobberMemory();
    benchmark::DoNotOptimize(sink.data());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data->size()));
}

void BmParseBin(benchmark::State& state) {
  const std::string& data = Config().binary;
  for (auto _ : state) {
    ParamFile f;
    QIStrStream in(data.data(), QFileSize(data.size()));
    if (!f.ParseBin(in)) state.SkipWithError("binary config did not load");
    benchmark::DoNotOptimize(f.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

void BmParseText(benchmark::State& state) {
  const std::string& data = Config().text;
  for (auto _ : state) {
    ParamFile f;
    QIStrStream in(data.data(), QFileSize(data.size()));
    if (f.Parse(in, "bench.cpp") != LSOK) state.SkipWithError("text config did not load");
    benchmark::DoNotOptimize(f.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.size()));
}

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      auto it = run.counters.find("bytes_per_second");
      if (it != run.counters.end()) _rates[run.run_name.function_name].push_back(it->second.value);
    }
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    std::printf("\nconfig: %zu bytes binary, %zu bytes text\n", Config().binary.size(), Config().text.size());
    std::printf("%-12s %12s %12s %14s\n", "form", "read MB/s", "parse MB/s", "parse/read");
    Line("binary", Median("read/binary"), Median("parse/binary"));
    Line("text", Median("read/text"), Median("parse/text"));
  }

 private:
  static void Line(const char* form, double read, double parse) {
    // Parse time over read time of the same bytes: how many times slower.
    std::printf("%-12s %12.1f %12.1f %14.1f\n", form, read / 1e6, parse / 1e6, parse > 0 ? read / parse : 0.0);
  }
  double Median(const std::string& name) const {
    auto it = _rates.find(name);
    if (it == _rates.end() || it->second.empty()) return 0;
    std::vector<double> v = it->second;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  }
  std::map<std::string, std::vector<double>> _rates;
};

}  // namespace

int main(int argc, char** argv) {
  SetAppFrameFunctions(new Quiet);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Config();
  benchmark::RegisterBenchmark("read/binary", BmRead, &Config().binary)->UseRealTime();
  benchmark::RegisterBenchmark("parse/binary", BmParseBin)->UseRealTime()->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("read/text", BmRead, &Config().text)->UseRealTime();
  benchmark::RegisterBenchmark("parse/text", BmParseText)->UseRealTime()->Unit(benchmark::kMillisecond);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
