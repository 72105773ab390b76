// Stream read throughput: QIFStream against plain reads of the same file,
// reported as ratios measured in this run (file in the page cache).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "El/QStream/QStream.h"
#include "Platform/File.h"
#include "Platform/System.h"

namespace {
// 256 MiB, written as 256 copies of one 1 MiB block.
constexpr size_t kFileSize = 256u << 20;
std::string gPath;

void MakeFile() {
  std::string dir = Platform::MakeTempFolder("streambench");
  gPath = dir + Platform::Separator() + "data.bin";
  std::vector<char> block(1 << 20);
  uint32_t seed = 1;
  // Each byte is the top 8 bits of a linear congruential step modulo 2^32.
  for (char& c : block) c = char((seed = seed * 1664525u + 1013904223u) >> 24);
  Platform::FileHandle h = Platform::Files().OpenWrite(gPath.c_str(), false);
  for (size_t done = 0; done < kFileSize; done += block.size()) Platform::Files().Write(h, block.data(), block.size());
  Platform::Files().Close(h);
}

uint64_t PlainRead(size_t block) {
  std::vector<char> buf(block);
  Platform::FileHandle h = Platform::Files().OpenRead(gPath.c_str());
  uint64_t sum = 0;
  // Adding the count and each block's first byte makes the result depend on the data read, so the
  // loop cannot be dropped. A full read in 64 KiB blocks adds 268,435,456 plus 4096 first bytes.
  for (int64_t n; (n = Platform::Files().Read(h, buf.data(), buf.size())) > 0;) sum += uint64_t(n) + uint8_t(buf[0]);
  Platform::Files().Close(h);
  return sum;
}

uint64_t StreamRead(size_t block) {
  std::vector<char> buf(block);
  QIFStream in;
  in.Open(gPath.c_str());
  uint64_t sum = 0;
  // Same accumulation as PlainRead, so the two differ only in how the bytes are read.
  for (QFileSize n; (n = in.Read(buf.data(), QFileSize(buf.size()))) > 0;) sum += uint64_t(n) + uint8_t(buf[0]);
  return sum;
}

uint64_t StreamGet() {
  QIFStream in;
  in.Open(gPath.c_str());
  uint64_t sum = 0;
  // A negative value from Get ends the loop; every byte before it is summed.
  for (int c; (c = in.Get()) >= 0;) sum += uint64_t(c);
  return sum;
}

void BM_PlainRead64K(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(PlainRead(65536));
  // Each iteration reads the whole file, so bytes processed is iterations times kFileSize.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
void BM_StreamRead64K(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StreamRead(65536));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
void BM_StreamRead4K(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StreamRead(4096));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
void BM_StreamGet(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(StreamGet());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(kFileSize));
}
BENCHMARK(BM_PlainRead64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead64K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamRead4K)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamGet)->Unit(benchmark::kMillisecond);

template <class F>
double BestSeconds(F f, int runs) {
  // Starts above any real duration, so the first run sets the minimum.
  double best = 1e30;
  for (int i = 0; i < runs; ++i) {
    uint64_t t0 = Platform::MonotonicNanoseconds();
    benchmark::DoNotOptimize(f());
    // Keeping the fastest run reduces the effect of other work on the machine.
    best = std::min(best, double(Platform::MonotonicNanoseconds() - t0) * 1e-9);
  }
  return best;
}
}  // namespace

int main(int argc, char** argv) {
  MakeFile();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  // Ratios: stream speed / plain read() speed, best of several alternating runs.
  double plain = BestSeconds([] { return PlainRead(65536); }, 7);
  double read64 = BestSeconds([] { return StreamRead(65536); }, 7);
  double read4 = BestSeconds([] { return StreamRead(4096); }, 7);
  // Fewer runs for Get, which reads byte by byte.
  double get = BestSeconds([] { return StreamGet(); }, 3);
  // 268,435,456 bytes in 0.05 s print 5.37 GB/s.
  printf("\nplain read() 64 KiB: %.2f GB/s\n", kFileSize / plain / 1e9);
  // A time ratio inverted gives a speed ratio: plain at 0.05 s and stream at 0.10 s print 0.50,
  // the stream at half the plain speed.
  printf("ratio QIFStream::Read 64 KiB / plain read: %.2f\n", plain / read64);
  printf("ratio QIFStream::Read 4 KiB  / plain read: %.2f\n", plain / read4);
  printf("ratio QIFStream::Get         / plain read: %.2f\n", plain / get);
  // The folder is gPath up to its last separator, the one MakeFile created.
  std::string dir = gPath.substr(0, gPath.find_last_of(Platform::Separator()));
  Platform::RemoveTree(dir.c_str());
  benchmark::Shutdown();
  return 0;
}
