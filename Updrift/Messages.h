// The patch program's numbered messages in six languages, with the product
// name and version put in for #APPNAME and #VERSION. Texts are UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Language ids of the tables besides the neutral (English) one.
constexpr uint16_t kLanguageCzech = 1029;
constexpr uint16_t kLanguageGerman = 1031;
constexpr uint16_t kLanguageFrench = 1036;
constexpr uint16_t kLanguageItalian = 1040;
constexpr uint16_t kLanguageSpanish = 3082;

// The texts put in for #APPNAME ("Vanterra Interactive" until set) and
// #VERSION ("9.99" until set). An empty app name keeps the current one.
void SetMessageAppName(const char* name);
void SetMessageVersion(const char* version);

// Message `id` in the user's language (the neutral table when that language
// has none) into `buffer` of `size` bytes, placeholders replaced, never more
// than size - 1 bytes and never a cut character. Returns the length; 0 and
// an empty buffer for an unknown id.
size_t LoadMessage(int id, char* buffer, size_t size);
// The same in a given language.
size_t LoadMessageIn(uint16_t language, int id, char* buffer, size_t size);

// The text compiled into the program (the table of exactly `language`,
// else the neutral one), placeholders kept; null for an unknown id. The
// program's string-table resources are made from these tables.
const char* CompiledMessage(uint16_t language, int id);

// LoadMessage into `loadSize` bytes, then printf-formatted with the
// arguments into at most `formatSize` - 1 bytes.
std::string FormatMessageText(size_t loadSize, size_t formatSize, int id, ...);
std::string FormatMessageTextV(size_t loadSize, size_t formatSize, int id, va_list args);

// The disk message 7 names for a folder: its drive ("C:") where the path
// has one, else the folder itself (a path without drives, as on Linux).
std::string DiskOfFolder(const std::string& folder);
