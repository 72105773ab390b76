// The user's language; the mapping from locale names is shared.
#include "Platform/Locale.h"

#include <cstring>

namespace Platform {

// 8-bit text of the ANSI code page as UTF-8 (each system's own).
std::string Utf8FromAnsi(const std::string& text);

uint16_t LanguageIdFromLocaleName(const char* name) {
  // Primary languages of the Windows language ids, sub-language "default".
  static const struct {
    const char* code;
    uint16_t primary;
  } kLanguages[] = {
      {"ar", 0x01}, {"bg", 0x02}, {"ca", 0x03}, {"zh", 0x04}, {"cs", 0x05}, {"da", 0x06}, {"de", 0x07},
      {"el", 0x08}, {"en", 0x09}, {"es", 0x0A}, {"fi", 0x0B}, {"fr", 0x0C}, {"he", 0x0D}, {"hu", 0x0E},
      {"is", 0x0F}, {"it", 0x10}, {"ja", 0x11}, {"ko", 0x12}, {"nl", 0x13}, {"nb", 0x14}, {"no", 0x14},
      {"pl", 0x15}, {"pt", 0x16}, {"ro", 0x18}, {"ru", 0x19}, {"hr", 0x1A}, {"sk", 0x1B}, {"sq", 0x1C},
      {"sv", 0x1D}, {"th", 0x1E}, {"tr", 0x1F}, {"id", 0x21}, {"uk", 0x22}, {"sl", 0x24}, {"et", 0x25},
      {"lv", 0x26}, {"lt", 0x27}, {"vi", 0x2A}, {"hi", 0x39},
  };
  // Where the language of a territory has its own id, and Spanish, whose
  // id with the default sub-language is the traditional sort that Windows
  // no longer gives Spain's users: Spain's id is that of the modern sort.
  static const struct {
    const char* code;
    const char* territory;  // "" when none is given
    uint16_t id;
  } kTerritories[] = {
      {"es", "", 0x0C0A}, {"es", "ES", 0x0C0A}, {"es", "MX", 0x080A}, {"es", "AR", 0x2C0A}, {"de", "CH", 0x0807},
      {"de", "AT", 0x0C07}, {"fr", "BE", 0x080C}, {"fr", "CA", 0x0C0C}, {"fr", "CH", 0x100C}, {"it", "CH", 0x0810},
      {"pt", "PT", 0x0816}, {"en", "GB", 0x0809}, {"en", "AU", 0x0C09}, {"en", "CA", 0x1009}, {"nl", "BE", 0x0813},
  };
  if (!name) return 0;
  size_t n = 0;
  while (name[n] >= 'a' && name[n] <= 'z') ++n;
  if (n != 2 || (name[2] != 0 && name[2] != '_' && name[2] != '.' && name[2] != '@' && name[2] != '-')) return 0;
  char territory[3] = {};
  if ((name[2] == '_' || name[2] == '-') && name[3] >= 'A' && name[3] <= 'Z' && name[4] >= 'A' && name[4] <= 'Z') {
    territory[0] = name[3];
    territory[1] = name[4];
  }
  for (const auto& t : kTerritories)
    if (strncmp(t.code, name, 2) == 0 && strcmp(t.territory, territory) == 0) return t.id;
  for (const auto& l : kLanguages)
    if (strncmp(l.code, name, 2) == 0) return uint16_t(0x400 | l.primary);
  return 0;
}

bool IsUtf8(const std::string& text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  for (size_t i = 0; i < n;) {
    const unsigned c = p[i];
    size_t more;
    uint32_t code, least;
    if (c < 0x80) {
      ++i;
      continue;
    } else if ((c & 0xE0) == 0xC0) {
      more = 1, code = c & 0x1F, least = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      more = 2, code = c & 0x0F, least = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      more = 3, code = c & 0x07, least = 0x10000;
    } else {
      return false;
    }
    if (n - i <= more) return false;
    for (size_t k = 1; k <= more; ++k) {
      if ((p[i + k] & 0xC0) != 0x80) return false;
      code = (code << 6) | (p[i + k] & 0x3F);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
    i += more + 1;
  }
  return true;
}

std::string Utf8FromAnsiOrUtf8(const std::string& text) {
  return IsUtf8(text) ? text : Utf8FromAnsi(text);
}

}  // namespace Platform

#ifdef _WIN32
#include "Win32/Locale.inc"
#else
#include "Posix/Locale.inc"
#endif
