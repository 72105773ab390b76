// LZSS decoding throughput (bytes of output per second) against memcpy of
// the decoded size, measured in the same run. The inputs are made by the
// toolkit's encoder from generated data resembling game files: text
// (scripts, configs), structured binary records, and a mix with noise.
#include <benchmark/benchmark.h>

#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "El/QStream/QStream.h"
#include "El/QStream/SSCompress.h"
#include "Tools/PackageKit/LzssEncoder.h"
#include "bench/RatioReporter.h"

namespace {

// Each corpus is 16 MiB of plain bytes (16 << 20 = 16,777,216), so every kind decodes to the same
// size and memcpy copies the same amount.
constexpr size_t kSize = size_t(16) << 20;

// One linear congruential step: the product wraps modulo 2^32 in uint32_t, and the low 8 bits are
// dropped, leaving a 24-bit value.
uint32_t Next(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

// The fixed seed makes each kind byte-identical in every run. For "mixed", a piece is text when
// the first draw is divisible by 3, otherwise a record when the next draw is even, otherwise 16
// noise bytes: about a third each. "text" and "binary" short-circuit before drawing, so they never
// change branch.
std::vector<unsigned char> Make(const std::string& kind) {
  std::vector<unsigned char> out;
  uint32_t seed = 42;
  static const char* const kWords[] = {"class ",   "CfgVehicles", " {\n",  "};\n",  "displayName = ", "\"$STR_",
                                       "model",    " = 0.5;\n",   "scope", "weapons[] = {", "magazines", "\t"};
  while (out.size() < kSize) {
    if (kind == "text" || (kind == "mixed" && Next(seed) % 3 == 0)) {
      const char* w = kWords[Next(seed) % 12];
      out.insert(out.end(), w, w + strlen(w));
      if (Next(seed) % 5 == 0) out.push_back(static_cast<unsigned char>('a' + Next(seed) % 26));
    } else if (kind == "binary" || (kind == "mixed" && Next(seed) % 2 == 0)) {
      // A vertex-like record: an index, a few slowly changing floats, flags.
      uint32_t record[8] = {uint32_t(out.size() / 32), 0x3F800000u + (Next(seed) & 0xFF), 0x40000000u,
                            0x3F000000u + (Next(seed) & 0x0F), 0, 0xFFFFFFFFu, uint32_t(Next(seed) % 4), 0};
      const auto* p = reinterpret_cast<const unsigned char*>(record);
      out.insert(out.end(), p, p + sizeof record);
    } else {
      for (int i = 0; i < 16; ++i) out.push_back(static_cast<unsigned char>(Next(seed)));
    }
  }
  // The last piece can run past kSize; trimming keeps every corpus exactly kSize.
  out.resize(kSize);
  return out;
}

struct Corpus {
  std::vector<unsigned char> plain;
  std::vector<unsigned char> packed;
};

// Builds each kind on first request and caches it in the static map. A non-empty plain vector
// marks a finished entry, which holds because kSize is not zero. Encoding happens here, outside
// any timed loop.
const Corpus& Get(const std::string& kind) {
  static std::map<std::string, Corpus> corpora;
  Corpus& c = corpora[kind];
  if (c.plain.empty()) {
    c.plain = Make(kind);
    PackageKit::LzssEncoder().Encode(c.plain.data(), c.plain.size(), c.packed);
  }
  return c;
}

void BmDecode(benchmark::State& state, std::string kind) {
  const Corpus& c = Get(kind);
  std::vector<char> out(c.plain.size());
  for (auto _ : state) {
    // A fresh stream each iteration, since decoding reads it forward from its start.
    QIStrStream in(c.packed.data(), QFileSize(c.packed.size()));
    if (!SSCompress().Decode(out.data(), QFileSize(out.size()), in)) state.SkipWithError("decoding failed");
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  // Only the output of the last iteration is compared.
  if (memcmp(out.data(), c.plain.data(), out.size()) != 0) state.SkipWithError("decoded bytes differ");
  // Counts decoded bytes, the same measure memcpy reports, so the throughputs compare directly.
  state.SetBytesProcessed(int64_t(state.iterations() * c.plain.size()));
  // Packed size over plain size: for example, 4 MiB packed from 16 MiB gives 0.25.
  state.counters["ratio"] = double(c.packed.size()) / double(c.plain.size());
}

void BmMemcpy(benchmark::State& state) {
  // The text corpus is used only for its size, which equals every other kind's.
  const Corpus& c = Get("text");
  std::vector<unsigned char> out(c.plain.size(), 1);
  for (auto _ : state) {
    memcpy(out.data(), c.plain.data(), out.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(int64_t(state.iterations() * c.plain.size()));
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RegisterBenchmark("memcpy", BmMemcpy)->UseRealTime();
  for (const char* kind : {"text", "binary", "mixed"})
    benchmark::RegisterBenchmark((std::string("lzss_decode_") + kind).c_str(), BmDecode, std::string(kind))
        ->UseRealTime();
  RatioReporter reporter(RatioReporter::Against("memcpy"));
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
