// Version texts ("1.02") and their numbers (major * 100 + minor).
#pragma once

#include <string>

// Decimal major, then after a "." a decimal minor (else 0): major * 100 +
// minor. Reading stops at the first other character; "" gives 0.
int ParseVersionNumber(const char* text);

// "%d.%02d" of a major and minor.
std::string VersionText(int major, int minor);
