// The texts of the installer: localized keys from the "global" string
// table, "$KEY" references and "%0" (the product name), "%1" (a path), and
// "%NAME%" environment references in folder names.
#pragma once

#include <string>

// The text of a key with its backslash escapes decoded, or the key followed
// by " ... not localized!".
std::string LocalizeSetupText(const std::string& key);

// The text of a key as LocalizeSetupText gives it, or `fallback` when the
// table lacks the key or leaves it empty (the program's own words).
std::string LocalizeSetupTextOr(const std::string& key, const std::string& fallback);

// Replaces every "$KEY" by its text (references inside inserted texts too)
// and, when `productName` is given, every "%0" by it. True when anything
// was replaced.
bool ExpandReferences(std::string& text, const std::string* productName);

// Every "%0" replaced by the product name.
std::string InsertProductName(const std::string& text, const std::string& productName);

// Replaces "%1" in a message template by a path.
std::string InsertPath(const std::string& templ, const std::string& path);

// Expands "%NAME%" environment references, as the system does: an unknown
// name stays as written. Where the environment lacks the Windows folder
// variables (Linux), "ProgramFiles", "ProgramFiles(x86)", "temp", "tmp" and
// "userprofile" name the machine's folders. The result has at most `limit`
// characters.
std::string ExpandEnvironment(const std::string& text, size_t limit = 260);
