// CRC-32 throughput per implementation, against memcpy of the same buffer
// in the same run. After the usual table, a summary gives GB/s (10^9 bytes)
// and the ratio to memcpy at each size.
#include "Es/Crc32.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

struct Size {
    const char* label;
    size_t bytes;
};

const Size kSizes[] = {{"256KiB", size_t{256} << 10}, {"64MiB", size_t{64} << 20}};

struct Impl {
    const char* name;
    Crc32Impl impl;
};

const Impl kImpls[] = {{"portable", Crc32Impl::Portable}, {"clmul", Crc32Impl::ClMul}, {"clmul512", Crc32Impl::ClMul512}};

const std::vector<uint8_t>& Source(size_t bytes)
{
    static std::map<size_t, std::vector<uint8_t>> buffers;
    auto& buf = buffers[bytes];
    if (buf.empty()) {
        buf.resize(bytes);
        std::mt19937_64 rng(bytes);
        for (auto& b : buf)
            b = static_cast<uint8_t>(rng());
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

// Console output as usual, then the GB/s summary with ratios to memcpy.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            if (run.error_occurred || run.run_type != Run::RT_Iteration)
                continue;
            const auto it = run.counters.find("bytes_per_second");
            if (it != run.counters.end())
                m_rates.push_back({run.benchmark_name(), it->second.value});
        }
    }

    void Finalize() override
    {
        ConsoleReporter::Finalize();
        std::printf("\n%-28s %10s %12s\n", "benchmark", "GB/s", "vs memcpy");
        for (const Size& size : kSizes) {
            double memcpyRate = 0;
            for (const auto& r : m_rates)
                if (r.name == std::string("memcpy/") + size.label)
                    memcpyRate = r.rate;
            for (const auto& r : m_rates) {
                if (r.name.size() < std::strlen(size.label) ||
                    r.name.compare(r.name.size() - std::strlen(size.label), std::string::npos, size.label) != 0)
                    continue;
                std::printf("%-28s %10.2f %12.2f\n", r.name.c_str(), r.rate / 1e9,
                            memcpyRate > 0 ? r.rate / memcpyRate : 0.0);
            }
        }
    }

private:
    struct Rate {
        std::string name;
        double rate;
    };
    std::vector<Rate> m_rates;
};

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
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}
