// CRC-32 throughput per implementation, against memcpy of the same buffer
// in the same run. After the usual table, a summary gives GB/s (10^9 bytes)
// and the ratio to memcpy at each size.
#include "Es/Crc32.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench/RatioReporter.h"

namespace {

struct Size {
    const char* label;
    size_t bytes;
};

// 256 KiB stays in L2. This machine's L3 is large enough to hold 64 MiB when
// it is hashed repeatedly, so 1 GiB is there to measure main memory.
const Size kSizes[] = {{"256KiB", size_t{256} << 10}, {"64MiB", size_t{64} << 20}, {"1GiB", size_t{1} << 30}};

struct Impl {
    const char* name;
    Crc32Impl impl;
};

const Impl kImpls[] = {{"portable", Crc32Impl::Portable}, {"clmul", Crc32Impl::ClMul}, {"clmul512", Crc32Impl::ClMul512},
                        {"clmul256", Crc32Impl::ClMul256}};

const std::vector<uint8_t>& Source(size_t bytes)
{
    static std::map<size_t, std::vector<uint8_t>> buffers;
    auto& buf = buffers[bytes];
    if (buf.empty()) {
        buf.resize(bytes);
        std::mt19937_64 rng(bytes);
        for (size_t i = 0; i < bytes; i += 8) {
            const uint64_t word = rng();
            std::memcpy(buf.data() + i, &word, std::min<size_t>(8, bytes - i));
        }
    }
    return buf;
}

void BmMemcpy(benchmark::State& state, size_t bytes)
{
    const auto& src = Source(bytes);
    std::vector<uint8_t> dst(bytes, 1);
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), bytes);
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}

void BmCrc(benchmark::State& state, Crc32Impl impl, size_t bytes)
{
    const auto& src = Source(bytes);
    if (!Crc32SetImpl(impl)) {
        state.SkipWithError("implementation not available");
        return;
    }
    for (auto _ : state)
        benchmark::DoNotOptimize(Crc32(src.data(), bytes));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
    Crc32SetImpl(Crc32Impl::Auto);
}

}  // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    for (const Size& size : kSizes) {
        benchmark::RegisterBenchmark((std::string("memcpy/") + size.label).c_str(), BmMemcpy, size.bytes)
            ->UseRealTime();
        for (const Impl& impl : kImpls) {
            if (!Crc32SetImpl(impl.impl))
                continue;
            benchmark::RegisterBenchmark((std::string("crc32_") + impl.name + "/" + size.label).c_str(), BmCrc,
                                         impl.impl, size.bytes)
                ->UseRealTime();
        }
    }
    Crc32SetImpl(Crc32Impl::Auto);
    // Each size against memcpy of the same size.
    RatioReporter reporter([](const std::string& name) {
        const std::string reference = "memcpy" + name.substr(name.find('/'));
        return name == reference ? std::string() : reference;
    });
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
