// The bank reader on arbitrary bytes: load, look up, read every entry whole
// and through windows, and extract into a folder: nothing may appear outside
// it, whatever the names say.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "El/Install/BankExtractor.h"
#include "El/QStream/QFBank.h"
#include "QuietReports.h"
#include "Platform/File.h"

namespace {

struct Sandbox {
  std::string root, out, cwd, home;
  Sandbox() {
    root = Platform::MakeTempFolder("bankfuzz");
    out = root + "/out";
    cwd = root + "/cwd";
    home = Platform::CurrentFolder();
    Platform::CreateFolders(cwd.c_str());
  }
};

// Plain-file overrides are looked for below the current folder: an empty
// one while an input runs, libFuzzer's own between inputs (its paths are
// relative to it).
struct InSandbox {
  explicit InSandbox(const Sandbox& box) : _home(box.home) { Platform::SetCurrentFolder(box.cwd.c_str()); }
  ~InSandbox() { Platform::SetCurrentFolder(_home.c_str()); }
  std::string _home;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  static Sandbox* box = new Sandbox;
  InSandbox inside(*box);
  QFBank bank;
  if (!bank.OpenBuffer(new FileBufferFromMemory(data, QFileSize(size)))) return 0;
  if (!bank.Load()) return 0;
  std::vector<const FileInfo*> entries;
  bank.ForEachFile([](const FileInfo& info, void* v) { static_cast<std::vector<const FileInfo*>*>(v)->push_back(&info); },
                   &entries);
  if (int(entries.size()) != bank.NFiles()) abort();
  Platform::CreateFolders(box->out.c_str());
  BankExtractor extractor(bank, box->out);
  size_t extracted = 0;
  for (const FileInfo* info : entries) {
    if (bank.Find(info->name) != info) abort();
    Ref<IFileBuffer> whole = bank.Read(info->name);
    if (whole) {
      if (whole->GetSize() > info->DecodedSize()) abort();
      std::vector<char> bytes(size_t(whole->GetSize()));
      if (whole->Read(bytes.data(), 0, whole->GetSize()) != whole->GetSize()) abort();
      Ref<IFileBuffer> part = bank.Read(info->name, 3, 5);
      if (!part || part->GetSize() > 5) abort();
    }
    if (extracted++ < 8) {
      std::string error;
      extractor.Extract(*info, &error);
    }
  }
  // Only the two folders of the sandbox, and nothing new in the current one.
  std::vector<std::string> names;
  Platform::ListFolder(box->root.c_str(), &names);
  if (names.size() != 2 || names[0] != "cwd" || names[1] != "out") abort();
  Platform::ListFolder(box->cwd.c_str(), &names);
  if (!names.empty()) abort();
  Platform::RemoveTree(box->out.c_str());
  return 0;
}
