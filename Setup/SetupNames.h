// The installer's name helpers: names compared ignoring ASCII case, a
// ".gz" ending, and folder separators.
#pragma once

#include <string>

// Comparison of names ignoring ASCII case, as file and entry names compare.
bool EqualNoCase(const std::string& a, const std::string& b);
bool StartsWithNoCase(const std::string& text, const std::string& prefix);
// The name with ASCII upper case folded to lower case: names equal ignoring
// case (EqualNoCase) fold to the same text, for maps keyed by name.
std::string FoldedName(const std::string& name);
// A final ".gz" (any case) removed.
std::string WithoutGz(const std::string& name);
// The path with "\" appended unless it ends in "\" or "/".
std::string WithSeparator(const std::string& path);
// One trailing "\" or "/" removed when at least 4 characters remain.
std::string TrimTrailingSeparator(const std::string& path);
