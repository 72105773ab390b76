// Parse speed and memory of a large config (tens of thousands of classes
// and values) in binary and in text form, against JSON parsers reading a
// JSON document of the same entries, measured in the same run: binary
// against RapidJSON, text against nlohmann::json. Each form of the document
// has its own size, so every rate is counted in bytes of the JSON form: the
// ratios (our speed over the reference's: above 1, the config parser is
// faster) are then ratios of the time each takes for the same entries. The
// summary also gives the time per document and the bytes of memory a loaded
// config holds per byte of its binary file.
#include <benchmark/benchmark.h>
#include <rapidjson/document.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <new>
#include <nlohmann/json.hpp>
#include <string>

#include "El/ParamFile/ParamFile.h"
#include "El/QStream/QStream.h"
#include "bench/config_bench_common.h"

// Live heap bytes, for the memory figure: every allocation carries its size.
namespace {
std::atomic<int64_t> gLiveBytes{0};
constexpr size_t kHeader = alignof(std::max_align_t);
}  // namespace

void* operator new(size_t size) {
  auto* p = static_cast<char*>(std::malloc(size + kHeader));
  if (!p) throw std::bad_alloc();
  *reinterpret_cast<size_t*>(p) = size;
  gLiveBytes += int64_t(size);
  return p + kHeader;
}
void operator delete(void* mem) noexcept {
  if (!mem) return;
  char* p = static_cast<char*>(mem) - kHeader;
  gLiveBytes -= int64_t(*reinterpret_cast<size_t*>(p));
  std::free(p);
}
void operator delete(void* mem, size_t) noexcept { operator delete(mem); }
void* operator new[](size_t size) { return operator new(size); }
void operator delete[](void* mem) noexcept { operator delete(mem); }
void operator delete[](void* mem, size_t) noexcept { operator delete(mem); }
// Aligned blocks (a loaded config's chunks) carry their size just before them.
namespace {
size_t AlignOf(std::align_val_t align) { return size_t(align) > kHeader ? size_t(align) : kHeader; }
}  // namespace
void* operator new(size_t size, std::align_val_t align) {
  const size_t a = AlignOf(align);
  auto* p = static_cast<char*>(std::aligned_alloc(a, a + (size + a - 1) / a * a));
  if (!p) throw std::bad_alloc();
  reinterpret_cast<size_t*>(p + a)[-1] = size;
  gLiveBytes += int64_t(size);
  return p + a;
}
void* operator new(size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
  try {
    return operator new(size, align);
  } catch (...) {
    return nullptr;
  }
}
void operator delete(void* mem, std::align_val_t align) noexcept {
  if (!mem) return;
  char* user = static_cast<char*>(mem);
  gLiveBytes -= int64_t(reinterpret_cast<size_t*>(user)[-1]);
  std::free(user - AlignOf(align));
}
void operator delete(void* mem, size_t, std::align_val_t align) noexcept { operator delete(mem, align); }

namespace {

// The engine's own allocations go through the memory functions.
class CountedMem : public MemFunctions {
 public:
  void* New(size_t size) override { return operator new(size); }
  void Delete(void* mem) override { operator delete(mem); }
  void* Realloc(void* mem, size_t size) override {
    void* fresh = operator new(size);
    if (mem) {
      size_t old = *reinterpret_cast<size_t*>(static_cast<char*>(mem) - kHeader);
      memcpy(fresh, mem, old < size ? old : size);
      operator delete(mem);
    }
    return fresh;
  }
};

struct Forms {
  std::string binary;
  std::string text;
  std::string json;
};

void JsonString(std::string& out, const char* text) {
  out += '"';
  for (const char* p = text; *p; ++p) {
    if (*p == '"' || *p == '\\') out += '\\';
    out += *p;
  }
  out += '"';
}

void JsonElement(std::string& out, const IParamArrayValue& v) {
  char buf[32];
  if (v.IsArray()) {
    out += '[';
    for (int i = 0; i < v.GetItemCount(); ++i) {
      if (i) out += ',';
      JsonElement(out, v.GetItem(i));
    }
    out += ']';
  } else if (v.IsIntValue()) {
    snprintf(buf, sizeof buf, "%d", v.GetInt());
    out += buf;
  } else if (v.IsFloatValue()) {
    snprintf(buf, sizeof buf, "%.8g", double(v.GetFloat()));
    out += buf;
  } else {
    JsonString(out, v.GetValueRaw());
  }
}

// The same entries as a JSON document: classes as objects, values and
// arrays as JSON values.
void JsonClass(std::string& out, ParamClass& cls) {
  out += '{';
  for (int i = 0; i < cls.GetEntryCount(); ++i) {
    if (i) out += ',';
    ParamEntry* e = cls.GetEntry(i).GetPointer();
    JsonString(out, e->GetName());
    out += ':';
    char buf[32];
    if (ParamClass* c = e->GetClassInterface()) {
      JsonClass(out, *c);
    } else if (e->IsArray()) {
      out += '[';
      for (int k = 0; k < e->Size(); ++k) {
        if (k) out += ',';
        JsonElement(out, e->GetItem(k));
      }
      out += ']';
    } else if (e->IsIntValue()) {
      snprintf(buf, sizeof buf, "%d", e->GetInt());
      out += buf;
    } else if (e->IsFloatValue()) {
      snprintf(buf, sizeof buf, "%.8g", double(e->GetFloat()));
      out += buf;
    } else {
      JsonString(out, e->GetValueRaw());
    }
  }
  out += '}';
}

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
    JsonClass(out.json, f);
    return out;
  }();
  return forms;
}

// The bytes every benchmark is credited with per document: the JSON form's,
// whatever form it reads.
int64_t DocumentBytes() { return int64_t(Config().json.size()); }

bool LoadBinary(ParamFile& f) {
  const std::string& data = Config().binary;
  QIStrStream in(data.data(), QFileSize(data.size()));
  return f.ParseBin(in);
}

void BmParseBin(benchmark::State& state) {
  for (auto _ : state) {
    ParamFile f;
    if (!LoadBinary(f)) state.SkipWithError("binary config did not load");
    benchmark::DoNotOptimize(f.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DocumentBytes());
}

void BmParseText(benchmark::State& state) {
  const std::string& data = Config().text;
  for (auto _ : state) {
    ParamFile f;
    QIStrStream in(data.data(), QFileSize(data.size()));
    if (f.Parse(in, "bench.cpp") != LSOK) state.SkipWithError("text config did not load");
    benchmark::DoNotOptimize(f.GetEntryCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DocumentBytes());
}

void BmRapidJson(benchmark::State& state) {
  const std::string& data = Config().json;
  for (auto _ : state) {
    rapidjson::Document d;
    d.Parse(data.c_str(), data.size());
    if (d.HasParseError()) state.SkipWithError("JSON did not parse");
    benchmark::DoNotOptimize(d.MemberCount());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DocumentBytes());
}

void BmNlohmann(benchmark::State& state) {
  const std::string& data = Config().json;
  for (auto _ : state) {
    nlohmann::json j = nlohmann::json::parse(data, nullptr, false);
    if (j.is_discarded()) state.SkipWithError("JSON did not parse");
    benchmark::DoNotOptimize(j.size());
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * DocumentBytes());
}

// Heap bytes a loaded binary config holds.
int64_t LoadedBytes() {
  int64_t before = gLiveBytes;
  auto* f = new ParamFile;
  LoadBinary(*f);
  int64_t held = gLiveBytes - before;
  delete f;
  return held;
}

// What a ratio cannot show: the sizes, and the memory a loaded config holds.
void Summary() {
  const Forms& forms = Config();
  std::printf("\nconfig: %zu bytes binary, %zu bytes text, %zu bytes JSON\n", forms.binary.size(), forms.text.size(),
              forms.json.size());
  std::printf("rates in MB of the JSON form per second: speed is the ratio of times per document\n");
  std::printf("goal: parse/binary and parse/text at least as fast as their references (speed >= 1)\n");
  std::printf("memory   %.2f bytes per byte of binary file (every element its own counted object: about 4 at least)\n",
              double(LoadedBytes()) / double(forms.binary.size()));
}

// Binary against RapidJSON, text against nlohmann::json.
std::string ReferenceOf(const std::string& name) {
  if (name == "parse/binary") return "json/rapidjson";
  if (name == "parse/text") return "json/nlohmann";
  return std::string();
}

}  // namespace

int main(int argc, char** argv) {
  SetAppFrameFunctions(new QuietReports);
  SetMemFunctions(new CountedMem);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  Config();
  benchmark::RegisterBenchmark("parse/binary", BmParseBin)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("json/rapidjson", BmRapidJson)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("parse/text", BmParseText)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("json/nlohmann", BmNlohmann)->Unit(benchmark::kMillisecond);
  ConfigReporter reporter(ReferenceOf, Summary);
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}
