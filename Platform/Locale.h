// The user's language, as a Windows language id (primary language in the
// low 10 bits, sub-language above).
#pragma once

#include <cstdint>
#include <string>

namespace Platform {

// The user's default language id. Outside Windows it is derived from
// LC_ALL, LC_MESSAGES or LANG (the first one set); English (0x409) when
// none names a known language.
uint16_t UserDefaultLanguageId();

// The language id for an ISO 639 code such as "de" or "pt_BR.UTF-8"; 0
// when the code is not known.
uint16_t LanguageIdFromLocaleName(const char* name);

// Whether `text` is well-formed UTF-8 (no overlong forms, no surrogates,
// nothing above U+10FFFF).
bool IsUtf8(const std::string& text);

// The ANSI code page 8-bit text of the old programs is written in: the
// system's on Windows, Windows-1252 elsewhere.
uint32_t AnsiCodePage();

// 8-bit text of either form as the UTF-8 the programs hold: text that is
// valid UTF-8 is taken as it is, any other is read in the ANSI code page.
std::string Utf8FromAnsiOrUtf8(const std::string& text);

}  // namespace Platform
