// Payload lookups and extraction.
#include "Updrift/Payload.h"

#include <cstdio>
#include <cstring>

#include "Es/AppFrame.h"
#include "Platform/File.h"

namespace {
constexpr size_t kMaxName = 511;
constexpr size_t kChunk = 1048576;

char UpperAscii(char c) { return c >= 'a' && c <= 'z' ? char(c - 32) : c; }

bool StartsWithIgnoringCase(const std::string& text, const char* prefix) {
  size_t n = strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (UpperAscii(text[i]) != UpperAscii(prefix[i])) return false;
  return true;
}

std::string ParentFolder(const std::string& path) {
  size_t cut = path.find_last_of("\\/");
  return cut == std::string::npos ? std::string() : path.substr(0, cut);
}

// Writes through a temporary file beside the target, in chunks.
bool WriteChunks(const PayloadBytes& bytes, const std::string& path, Ui::IDialogs& dialogs) {
  const Platform::FileFunctions& f = Platform::Files();
  const std::string temp = path + ".extract.tmp";
  Platform::FileHandle h = f.OpenWrite(temp.c_str(), false);
  if (!Platform::IsValid(h)) return false;
  for (size_t done = 0; done < bytes.size;) {
    size_t n = bytes.size - done < kChunk ? bytes.size - done : kChunk;
    if (f.Write(h, bytes.data + done, n) != int64_t(n)) {
      uint32_t code = Platform::LastError();
      f.Close(h);
      f.Delete(temp.c_str());
      char text[1100];
      snprintf(text, sizeof text, "errno = %u (0x%x), %s", code, code, path.c_str());
      dialogs.ShowMessage("Error in write", text, Ui::MessageIcon::Information);
      return false;
    }
    done += n;
  }
  bool ok = f.Close(h) && Platform::ReplaceFile(temp.c_str(), path.c_str());
  if (!ok) f.Delete(temp.c_str());
  return ok;
}
}  // namespace

void MemoryPayload::Add(const std::string& name, std::string bytes) { _entries.emplace_back(name, std::move(bytes)); }

bool MemoryPayload::Find(const std::string& upperName, PayloadBytes* bytes) const {
  for (const auto& e : _entries)
    if (PayloadResourceName(e.first.c_str()) == upperName) {
      bytes->data = reinterpret_cast<const uint8_t*>(e.second.data());
      bytes->size = e.second.size();
      return true;
    }
  return false;
}

std::vector<std::string> MemoryPayload::Names() const {
  std::vector<std::string> names;
  for (const auto& e : _entries) names.push_back(PayloadResourceName(e.first.c_str()));
  return names;
}

std::string PayloadResourceName(const char* name) {
  std::string upper(name, strnlen(name, kMaxName));
  for (char& c : upper) c = UpperAscii(c);
  return upper;
}

bool FindPayloadResource(const IPayload& payload, const char* name, PayloadBytes* bytes) {
  return payload.Find(PayloadResourceName(name), bytes);
}

std::vector<std::string> PayloadEntries(const IPayload& payload, const char* prefix) {
  std::vector<std::string> entries;
  for (const std::string& name : payload.Names())
    if (StartsWithIgnoringCase(name, prefix)) entries.push_back(name);
  return entries;
}

bool ExtractResourceToFile(const IPayload& payload, Ui::IDialogs& dialogs, const char* name, const char* path) {
  PayloadBytes bytes;
  if (!FindPayloadResource(payload, name, &bytes)) {
    std::string text = "resource: " + std::string(name);
    LogLine("%s", text.c_str());
    dialogs.ShowMessage("Error", text.c_str(), Ui::MessageIcon::Information);
    return false;
  }
  const std::string target = path;
  std::string folder = ParentFolder(target);
  if (!folder.empty()) Platform::CreateFolders(folder.c_str());
  return WriteChunks(bytes, target, dialogs);
}
