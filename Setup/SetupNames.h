// The installer's name helpers: a ".gz" ending and folder separators.
// Names compare ignoring ASCII case (EqualIgnoringCase, LowerAscii: Es).
#pragma once

#include <string>

#include "Es/RString.h"  // EqualIgnoringCase, StartsWithIgnoringCase, LowerAscii

// A final ".gz" (any case) removed.
std::string WithoutGz(const std::string& name);
// The path with "\" appended unless it ends in "\" or "/".
std::string WithSeparator(const std::string& path);
// One trailing "\" or "/" removed when at least 4 characters remain.
std::string TrimTrailingSeparator(const std::string& path);
