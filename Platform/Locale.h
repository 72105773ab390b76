// The user's language, as a Windows language id (primary language in the
// low 10 bits, sub-language above).
#pragma once

#include <cstdint>

namespace Platform {

// The user's default language id. Outside Windows it is derived from
// LC_ALL, LC_MESSAGES or LANG (the first one set); English (0x409) when
// none names a known language.
uint16_t UserDefaultLanguageId();

// The language id for an ISO 639 code such as "de" or "pt_BR.UTF-8"; 0
// when the code is not known.
uint16_t LanguageIdFromLocaleName(const char* name);

}  // namespace Platform
