// Banks written by the toolkit's writer (stored and LZSS entries, with and
// without a version header) read back by the engine's reader: every name
// resolves to the last entry written under it, with its exact bytes.
// Input: a flag byte, then entries as (name length, data length 16-bit,
// name, data) while bytes remain.
#include <cstdint>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "Tools/PackageKit/BankWriter.h"
#include "El/QStream/QFBank.h"
#include "QuietReports.h"

namespace {
std::string Key(std::string name) {
  for (char& c : name) {
    if (c >= 'A' && c <= 'Z') c = char(c + 32);
    if (c == '/') c = '\\';
  }
  return name;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  SilenceReports();
  if (size < 1) return 0;
  uint8_t flags = data[0];
  PackageKit::BankWriter writer;
  writer.SetCompress(flags & 1);
  if (flags & 2) writer.SetPrefix("data");
  if (flags & 4) writer.AddProperty("version", "1");
  std::map<std::string, std::string> expected;
  size_t pos = 1;
  while (pos + 3 <= size) {
    size_t nameLen = data[pos] % 40 + 1;
    size_t dataLen = size_t(data[pos + 1]) | size_t(data[pos + 2]) << 8;
    pos += 3;
    if (pos + nameLen > size) break;
    std::string name(reinterpret_cast<const char*>(data + pos), nameLen);
    pos += nameLen;
    dataLen = std::min(dataLen, size - pos);
    std::string bytes(reinterpret_cast<const char*>(data + pos), dataLen);
    pos += dataLen;
    for (char& c : name)
      if (c == 0) c = 'z';
    writer.AddData(name, bytes, 1234);
    expected[Key(name)] = bytes;
  }
  std::vector<unsigned char> bank;
  std::string error;
  if (!writer.WriteToMemory(&bank, &error)) abort();
  QFBank reader;
  if (!reader.OpenBuffer(new FileBufferFromMemory(bank.data(), QFileSize(bank.size())))) abort();
  if (!reader.Load()) abort();
  if (reader.NFiles() != int(expected.size())) abort();
  for (const auto& [name, bytes] : expected) {
    Ref<IFileBuffer> b = reader.Read(name.c_str());
    if (!b || b->GetSize() != QFileSize(bytes.size())) abort();
    std::string got(bytes.size(), '\0');
    if (b->Read(got.data(), 0, b->GetSize()) != b->GetSize() || got != bytes) abort();
  }
  return 0;
}
