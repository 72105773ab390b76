// Merging a config of 100,000 values into one of 100,000 values of the same
// names, against loading the target config from its binary form in the
// same run: the merge should cost about as much as a load, not grow with
// the square of the class size.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "bench/config_bench_common.h"

namespace {

constexpr int kValues = 100000;

std::string Values(int sign) {
  ParamFile f;
  f.ReserveEntries(kValues);
  for (int i = 0; i < kValues; ++i) f.Add(RStringB(RString::Format("value%d", i)), sign * i);
  QOStrStream out;
  f.SaveBin(out);
  return std::string(out.Str(), size_t(out.PCount()));
}

const std::string& Target() {
  static std::string bytes = Values(1);
  return bytes;
}
const std::string& Update() {
  static std::string bytes = Values(-1);
  return bytes;
}

void Load(ParamFile& f, const std::string& bytes) {
  QIStrStream in(bytes.data(), QFileSize(bytes.size()));
  f.ParseBin(in);
}

// Both count the target's bytes, so the ratio is merge speed over load speed.
void BmLoad(benchmark::State& state) {
  for (auto _ : state) {
    ParamFile f;
    Load(f, Target());
    benchmark::DoNotOptimize(f.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Target().size()));
}

void BmMerge(benchmark::State& state) {
  ParamFile update;
  Load(update, Update());
  for (auto _ : state) {
    state.PauseTiming();
    auto* target = new ParamFile;
    Load(*target, Target());
    state.ResumeTiming();
    if (!target->Update(update)) state.SkipWithError("merge failed");
    state.PauseTiming();
    delete target;
    state.ResumeTiming();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(Target().size()));
}

void Summary() {
  std::printf("\nmerge of %d values into %d against loading the target (goal: speed about 1, not falling as classes grow)\n",
              kValues, kValues);
}

}  // namespace

int main(int argc, char** argv) {
  SetAppFrameFunctions(new QuietReports);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Target();
  Update();
  benchmark::RegisterBenchmark("load", BmLoad)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("merge", BmMerge)->Unit(benchmark::kMillisecond);
  ConfigReporter reporter(RatioReporter::Against("load"), Summary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
