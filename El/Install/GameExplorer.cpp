/*
 * Converts Game Explorer GUIDs between the struct, the system's 16-byte layout and the record
 * text, and undoes a G record by calling the registering library's exports with the GUID. The byte
 * and text conversions are inverse pairs, and ParseGameExplorerGuid accepts the blank-padded
 * fields the formatter writes.
 */
#include "El/Install/GameExplorer.h"

#include <cstdio>
#include <cstring>

#include "Platform/Library.h"

// Little-endian fields, then the eight bytes.
void GameExplorerGuidToBytes(const GameExplorerGuid& guid, unsigned char bytes[16]) {
  // Example: data1 0x11223344 is stored as 44 33 22 11.
  for (int i = 0; i < 4; ++i) bytes[i] = uint8_t(guid.data1 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[4 + i] = uint8_t(guid.data2 >> (8 * i));
  for (int i = 0; i < 2; ++i) bytes[6 + i] = uint8_t(guid.data3 >> (8 * i));
  memcpy(bytes + 8, guid.data4, 8);
}

GameExplorerGuid GameExplorerGuidFromBytes(const unsigned char bytes[16]) {
  GameExplorerGuid guid;
  // Going from byte 3 down, each shift moves earlier bytes up, so byte 3 ends up as the highest.
  for (int i = 3; i >= 0; --i) guid.data1 = guid.data1 << 8 | bytes[i];
  guid.data2 = uint16_t(bytes[4] | bytes[5] << 8);
  guid.data3 = uint16_t(bytes[6] | bytes[7] << 8);
  memcpy(guid.data4, bytes + 8, 8);
  return guid;
}

std::string FormatGameExplorerGuid(const GameExplorerGuid& g) {
  char text[64];
  // The %X widths pad with blanks, so a data2 of 0x1 prints as three blanks and "1".
  snprintf(text, sizeof text, "{%8X-%4X-%4X-%2X%2X-%2X%2X%2X%2X%2X%2X}", unsigned(g.data1), unsigned(g.data2),
           unsigned(g.data3), g.data4[0], g.data4[1], g.data4[2], g.data4[3], g.data4[4], g.data4[5], g.data4[6],
           g.data4[7]);
  return text;
}

// The fields have fixed widths but are padded with blanks, not zeros: read
// by position, "%2X%2X" would take " 1" "23" as 0x12 and 0x3.
bool ParseGameExplorerGuid(const std::string& text, GameExplorerGuid* guid) {
  static const char kShape[] = "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}";
  // The length must match exactly, and every position that is not X must match its separator
  // literally.
  if (text.size() != sizeof kShape - 1) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (kShape[i] != 'X' && text[i] != kShape[i]) return false;
  auto field = [&](size_t at, size_t width, uint32_t* value) {
    *value = 0;
    bool digits = false;
    for (size_t i = at; i < at + width; ++i) {
      char c = text[i];
      int v = c >= '0' && c <= '9' ? c - '0' : c >= 'A' && c <= 'F' ? c - 'A' + 10 : c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
      // Blanks are skipped only before the first digit; a blank after a digit, or a field of
      // blanks only, fails.
      if (c == ' ' && !digits) continue;  // padding comes before the digits
      if (v < 0) return false;
      *value = *value * 16 + uint32_t(v);
      digits = true;
    }
    return digits;
  };
  uint32_t d1, d2, d3, b;
  if (!field(1, 8, &d1) || !field(10, 4, &d2) || !field(15, 4, &d3)) return false;
  guid->data1 = d1;
  guid->data2 = uint16_t(d2);
  guid->data3 = uint16_t(d3);
  // The fourth group's two bytes start at 20 and 22; the rest start at 25 through 35, after the
  // hyphen at 24.
  const size_t bytesAt[8] = {20, 22, 25, 27, 29, 31, 33, 35};
  for (int i = 0; i < 8; ++i) {
    if (!field(bytesAt[i], 2, &b)) return false;
    guid->data4[i] = uint8_t(b);
  }
  return true;
}

bool RemoveGameExplorerInstance(const std::string& recordArgument) {
  size_t colon = recordArgument.find(':');
  GameExplorerGuid guid;
  if (colon == std::string::npos || !ParseGameExplorerGuid(recordArgument.substr(0, colon), &guid)) return false;
  Platform::Library library;
  if (!library.Load(recordArgument.substr(colon + 1))) return false;
  unsigned char bytes[16];
  GameExplorerGuidToBytes(guid, bytes);
  int32_t result;
  // The result codes are not looked at.
  library.CallWithGuid("RemoveFromGameExplorer", bytes, &result);
  library.CallWithGuid("RemoveTasks", bytes, &result);
  return true;
}
