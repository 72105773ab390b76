// Linux registry store: changes per second (a value set, durably), against
// the floor of the same work, a flushed atomic replacement of a file of the
// hive's size, in the same run. Runs in a private machine under TMPDIR.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <map>
#include <string>

#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Registry.h"
#include "Platform/System.h"

namespace {

std::string g_hive;  // the store file's bytes once filled

// Fifty 60-character text values give the store file a realistic size before main captures its
// bytes for the floor benchmark.
void Fill() {
  Platform::RegKey key;
  key.Create(Platform::RegRoot::CurrentUser, "Software\\Bench\\Game");
  for (int i = 0; i < 50; ++i) key.SetText("value" + std::to_string(i), std::string(60, 'v'));
}

void BM_StoreSetValue(benchmark::State& state) {
  Platform::RegKey key;
  if (!key.Open(Platform::RegRoot::CurrentUser, "Software\\Bench\\Game", true)) state.SkipWithError("no key");
  // The counter goes up on every write, so each write stores a different value.
  uint32_t n = 0;
  for (auto _ : state)
    if (!key.SetDword("counter", n++)) state.SkipWithError("write failed");
  // kIsRate divides the iteration count by the elapsed time, giving writes per second.
  state.counters["writes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_AtomicFileWrite(benchmark::State& state) {
  std::string path = Platform::MachineTempFolder() + "/floor.reg";
  for (auto _ : state)
    if (!Platform::WriteFileAtomic(path.c_str(), g_hive.data(), g_hive.size())) state.SkipWithError("write failed");
  state.counters["writes/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_StoreSetValue)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_AtomicFileWrite)->Unit(benchmark::kMicrosecond)->UseRealTime();

class RatioReporter : public benchmark::ConsoleReporter {
 public:
  // Keeps each run's real time per iteration, in the run's microsecond unit, under its full name,
  // which carries a "/real_time" suffix because of UseRealTime.
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& r : runs) times[r.benchmark_name()] = r.GetAdjustedRealTime();
    ConsoleReporter::ReportRuns(runs);
  }
  std::map<std::string, double> times;
};

}  // namespace

int main(int argc, char** argv) {
  std::string root = Platform::MakeTempFolder("gk-regbench-");
  // Set before Fill, so every registry call of this process uses the store under the temporary
  // root.
  Platform::SetEnv("GK_MACHINE_ROOT", root.c_str());
  Fill();
  // If the store file cannot be opened, g_hive stays empty and the floor benchmark writes zero
  // bytes.
  FILE* f = fopen(Platform::RegistryStoreFile(Platform::RegRoot::CurrentUser).c_str(), "rb");
  if (f) {
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) g_hive.append(buf, n);
    fclose(f);
  }
  benchmark::Initialize(&argc, argv);
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // With times in microseconds, 1e6 / store is writes per second: 250 µs gives 4000, and against a
  // 100 µs floor the ratio prints 2.50. A missing run reads as 0, and then no line is printed.
  double store = reporter.times["BM_StoreSetValue/real_time"], floor = reporter.times["BM_AtomicFileWrite/real_time"];
  if (store > 0 && floor > 0)
    printf("store: %.0f writes/s; time per change / flushed file replacement = %.2f (hive %zu bytes)\n",
           1e6 / store, store / floor, g_hive.size());
  Platform::SetEnv("GK_MACHINE_ROOT", nullptr);
  Platform::RemoveTree(root.c_str());
  return 0;
}
