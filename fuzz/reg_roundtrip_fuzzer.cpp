// Keys, values and data of any bytes, set as the store sets them, must
// write as whole lines of text and read back exactly.
//
// Input: records of (path length, path, name length, name, type, data
// length, data), each length one byte; a type byte of 0xff takes the next
// four bytes as the type.
#include <cstddef>
#include <cstdint>
#include <string>

#include "Platform/RegText.h"

using namespace Platform;

namespace {

struct Reader {
  const uint8_t* at;
  const uint8_t* end;
  bool Byte(uint8_t* b) {
    if (at >= end) return false;
    *b = *at++;
    return true;
  }
  bool Bytes(std::string* out) {
    uint8_t n;
    if (!Byte(&n) || size_t(end - at) < n) return false;
    out->assign(reinterpret_cast<const char*>(at), n);
    at += n;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Reader in{data, data + size};
  RegNode hive;
  hive.name = "HKEY_LOCAL_MACHINE";
  uint64_t now = 1;
  for (;;) {
    std::string path, name, bytes;
    uint8_t type;
    if (!in.Bytes(&path) || !in.Bytes(&name) || !in.Byte(&type)) break;
    uint32_t fullType = type;
    if (type == 0xff) {
      fullType = 0;
      for (int i = 0; i < 4; ++i) {
        uint8_t b = 0;
        in.Byte(&b);
        fullType = fullType << 8 | b;
      }
    }
    if (!in.Bytes(&bytes)) break;
    RegNode* key = hive.FindOrCreate(path, now++);
    if (!key) continue;  // an empty name: the store refuses such a path
    key->SetValue(name, RegValue::Binary(bytes, RegType(fullType)), now++);
  }
  std::string text, problem;
  if (!FormatRegHiveChecked(hive, "HKEY_LOCAL_MACHINE", &text, &problem)) __builtin_trap();
  for (char c : text)
    if (((unsigned char)c < 0x20 && c != '\n') || c == 0x7f) __builtin_trap();
  RegNode back;
  if (!ParseRegHive(text, "HKEY_LOCAL_MACHINE", &back, &problem) || !(back == hive)) __builtin_trap();
  return 0;
}
