// The lines of a setup script as the installer reads them and the toolkit
// checks them: byte-order marks skipped, lines ended by CR LF or by a lone
// LF (what Linux editors write; a lone CR stays part of the line), empty
// lines dropped, each line cut at the installer's limit.
#pragma once

#include <string>
#include <vector>

namespace SetupScript {

constexpr size_t kMaxLineBytes = 999;

struct Line {
  std::string text;
  int number = 0;  // 1 for the first line, counting the empty ones
};

std::vector<Line> SplitLines(const std::string& bytes);

// A line's fields, split at every ":" (an empty line is one empty field).
using Fields = std::vector<std::string>;
Fields SplitFields(const std::string& line);
// Fields n, n+1, ... joined again with ":".
std::string Rest(const Fields& fields, size_t n);

}  // namespace SetupScript
