// Finding one resource among 100,000 in a program against reading that
// resource's bytes (256 KiB, a typical payload file), in the same run: the
// lookup must cost less than the read. The program is an ELF file written
// by the resource writer; 100 large resources and 99,900 small ones.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "Platform/File.h"
#include "Platform/Resource.h"
#include "Tools/PackageKit/ResourceWriter.h"

namespace {

// The first kLarge of the kCount entries are kLargeSize bytes each; the rest hold "small".
constexpr int kCount = 100000;
constexpr int kLarge = 100;
constexpr size_t kLargeSize = 256 * 1024;

// Spreads the names over 500 folders: 1234 gives DFF\DATA\FOLDER234\FILE001234.PAK.
std::string Name(int i) {
  char buf[64];
  snprintf(buf, sizeof buf, "DFF\\DATA\\FOLDER%03d\\FILE%06d.PAK", i % 500, i);
  return buf;
}

struct Program {
  std::string folder, path;
  Platform::ResourceModule module;

  Program() {
    folder = Platform::MakeTempFolder("resbench");
    path = folder + "/program";
    // The smallest ELF the writer takes: a header and a section name table.
    std::string elf(64, '\0');
    const std::string names("\0.shstrtab\0", 11);
    // Writes v into n bytes at offset at, least significant byte first.
    auto put = [](std::string& s, size_t at, uint64_t v, int n) {
      for (int i = 0; i < n; ++i) s[at + size_t(i)] = char(v >> (8 * i));
    };
    memcpy(elf.data(), "\x7f" "ELF\2\1\1", 7);
    put(elf, 16, 2, 2), put(elf, 18, 62, 2), put(elf, 20, 1, 4), put(elf, 40, 80, 8);
    put(elf, 52, 64, 2), put(elf, 58, 64, 2), put(elf, 60, 2, 2), put(elf, 62, 1, 2);
    // The 11 name bytes and five zeros bring the file to 80 bytes, the value put at offset 40, and
    // the 128-byte table is appended there.
    elf += names + std::string(5, '\0');
    std::string table(128, '\0');
    // These values go in the table's second 64-byte entry: 64 and names.size() match where the
    // name bytes start in the file and their length.
    put(table, 64, 1, 4), put(table, 68, 3, 4), put(table, 88, 64, 8), put(table, 96, names.size(), 8);
    Platform::WriteFileAtomic(path.c_str(), (elf + table).data(), elf.size() + table.size());
    PackageKit::ResourceWriter writer;
    std::string error, large(kLargeSize, 'x');
    bool ok = writer.Open(path, &error);
    // Stops adding at the first failure; ok carries it into the check below, which exits the
    // process with the writer's message.
    for (int i = 0; ok && i < kCount; ++i) ok = writer.AddData(Name(i), i < kLarge ? large : "small", &error);
    if (!ok || !writer.Write(path, &error) || !module.Open(path.c_str())) {
      fprintf(stderr, "cannot build the program: %s\n", error.c_str());
      exit(1);
    }
  }
  // The folder, and the program in it, are removed when the static instance is destroyed at exit.
  ~Program() { Platform::RemoveTree(folder.c_str()); }
};

Program& TheProgram() {
  // Built once on first use and shared by both benchmarks, so its cost falls outside their timed
  // loops.
  static Program program;
  return program;
}

void BmFind(benchmark::State& state) {
  Program& p = TheProgram();
  std::vector<std::string> names;
  // Lookups cycle through the large entries' names, the same entries BmReadBytes copies.
  for (int i = 0; i < kLarge; ++i) names.push_back(Name(i));
  size_t i = 0;
  for (auto _ : state) {
    Platform::ByteRange bytes;
    benchmark::DoNotOptimize(p.module.Find(names[i++ % names.size()].c_str(), &bytes));
    benchmark::DoNotOptimize(bytes);
  }
}

void BmReadBytes(benchmark::State& state) {
  Program& p = TheProgram();
  std::vector<Platform::ByteRange> found(kLarge);
  // Ranges are resolved before timing, so the loop measures only the copy of 256 KiB.
  for (int i = 0; i < kLarge; ++i) p.module.Find(Name(i).c_str(), &found[size_t(i)]);
  std::vector<unsigned char> buffer(kLargeSize);
  size_t i = 0;
  for (auto _ : state) {
    const Platform::ByteRange& r = found[i++ % found.size()];
    memcpy(buffer.data(), r.data, r.size);
    benchmark::DoNotOptimize(buffer.data());
  }
}

BENCHMARK(BmFind)->UseRealTime();
BENCHMARK(BmReadBytes)->UseRealTime();

// The usual output, then the ratio of the two times per iteration.
class RatioReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    // Aggregate rows and failed runs are skipped; a later run of the same function overwrites an
    // earlier one.
    for (const Run& run : runs)
      if (!run.error_occurred && run.run_type == Run::RT_Iteration)
        _times[run.run_name.function_name] = run.GetAdjustedRealTime();
  }
  void Finalize() override {
    ConsoleReporter::Finalize();
    // Entries absent from the map read as 0, so nothing is printed unless BmFind ran. Example:
    // find at 2 µs and read at 20 µs print 10.0.
    double find = _times["BmFind"], read = _times["BmReadBytes"];
    if (find > 0) printf("\nread 256 KiB / find among %d: %.1f (above 1: finding is faster)\n", kCount, read / find);
  }

 private:
  std::map<std::string, double> _times;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
