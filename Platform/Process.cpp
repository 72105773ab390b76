// Programs: command-line words (shared), then the system's part.
#include "Platform/Process.h"

#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/System.h"

#ifdef _WIN32
#include "Win32/Process.inc"
#else
#include "Posix/Process.inc"
#endif

namespace Platform {

// Blanks end a word only outside quotes, and quote marks toggle quoting without being kept: a"b
// c"d is the one word ab cd.
std::vector<std::string> SplitCommandLine(const std::string& line) {
  std::vector<std::string> words;
  size_t i = 0, n = line.size();
  for (;;) {
    while (i < n && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i >= n) break;
    std::string word;
    bool quoted = false;
    while (i < n && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      if (line[i] == '\\') {
        size_t slashes = 0;
        while (i < n && line[i] == '\\') ++slashes, ++i;
        // Backslashes count only before a quote: 2n of them give n backslashes and the quote then
        // toggles quoting, while 2n+1 give n and a literal quote, so \\\" yields \".
        if (i < n && line[i] == '"') {
          word.append(slashes / 2, '\\');
          if (slashes % 2) {
            word += '"';
            ++i;
          }
        } else {
          word.append(slashes, '\\');
        }
      } else if (line[i] == '"') {
        // Inside quotes, "" gives one literal quote and quoting stays on.
        if (quoted && i + 1 < n && line[i + 1] == '"') {
          word += '"';  // "" inside quotes
          i += 2;
        } else {
          quoted = !quoted;
          ++i;
        }
      } else {
        word += line[i++];
      }
    }
    // A word that is only "" still comes out, as an empty word.
    words.push_back(word);
  }
  return words;
}

std::string QuoteArgument(const std::string& word) {
  // A word with no blank or quote passes unchanged, but an empty one needs quotes to survive as
  // "".
  if (!word.empty() && word.find_first_of(" \t\"") == std::string::npos) return word;
  std::string out = "\"";
  size_t slashes = 0;
  for (char c : word) {
    if (c == '\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == '"' ? slashes * 2 + 1 : slashes, '\\');
    slashes = 0;
    out += c;
  }
  out.append(slashes * 2, '\\');  // before the closing quote
  return out + "\"";
}

}  // namespace Platform
