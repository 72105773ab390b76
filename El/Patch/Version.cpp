// Version texts and numbers.
#include "El/Patch/Version.h"

#include <cstdio>

namespace {
// Advances `p` past every digit; digits beyond the cap are still consumed but no longer change the
// value.
int ReadDecimal(const char*& p) {
  int value = 0;
  for (; *p >= '0' && *p <= '9'; ++p)
    if (value < 100000000) value = value * 10 + (*p - '0');  // far beyond any version; no overflow
  return value;
}
}  // namespace

int ParseVersionNumber(const char* text) {
  if (!text) return 0;
  const char* p = text;
  int major = ReadDecimal(p);
  int minor = 0;
  // The minor is a plain number, not two decimal places: "1.2" and "1.02" both give 102, while
  // "1.20" gives 120.
  if (*p == '.') minor = ReadDecimal(++p);
  return major * 100 + minor;
}

std::string VersionText(int major, int minor) {
  char text[32];
  snprintf(text, sizeof text, "%d.%02d", major, minor);
  return text;
}
