// The installer's texts.
#include "Setup/SetupText.h"
#include "Setup/SetupNames.h"

#include "El/Stringtable/Stringtable.h"
#include "Es/RString.h"
#include "Platform/File.h"
#include "Platform/Machine.h"
#include "Platform/Shell.h"
#include "Platform/System.h"

namespace {

// A "$KEY" name is made of ASCII letters, digits and "_"; the key ends at the first other
// character, so in "$NAME." the key is "NAME".
bool IsKeyCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

std::string DecodeEscapes(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    switch (char next = text[i + 1]) {
      case '"': case '\'': case '\\': out += next; ++i; break;
      case 'n': out += '\n'; ++i; break;
      case 'r': out += '\r'; ++i; break;
      case 't': out += '\t'; ++i; break;
      default: out += '\\'; break;
    }
  }
  return out;
}

// Drops one trailing "/" or "\" only, so "%temp%\Setup" yields a single separator between the
// folder and "Setup".
std::string StripSeparator(std::string path) {
  if (!path.empty() && (path.back() == '/' || path.back() == '\\')) path.pop_back();
  return path;
}

// The machine's folder for a Windows folder variable the environment lacks.
std::string FolderVariable(const std::string& name) {
  if (EqualIgnoringCase(name, "ProgramFiles") || EqualIgnoringCase(name, "ProgramFiles(x86)"))
    return Platform::GetSpecialFolder(Platform::SpecialFolder::ProgramFiles);
  if (EqualIgnoringCase(name, "temp") || EqualIgnoringCase(name, "tmp")) return StripSeparator(Platform::TempFolder());
  if (EqualIgnoringCase(name, "userprofile")) {
    // An unset HOME gives "", which ExpandEnvironment treats as an unknown name, so
    // "%userprofile%" stays as written.
    const char* home = Platform::GetEnv("HOME");
    return home ? home : "";
  }
  return std::string();
}

}  // namespace

// A key the table has but leaves empty gives "", not the marker; LocalizeSetupTextOr is the
// variant that treats empty as missing.
std::string LocalizeSetupText(const std::string& key) {
  RString text;
  if (!FindLocalizedString(key.c_str(), text)) return key + " ... not localized!";
  return DecodeEscapes(text.Data());
}

std::string LocalizeSetupTextOr(const std::string& key, const std::string& fallback) {
  RString text;
  if (!FindLocalizedString(key.c_str(), text) || text.Length() == 0) return fallback;
  return DecodeEscapes(text.Data());
}

namespace {

// How deep texts may refer to texts that refer to texts: a table whose
// texts refer to each other in a circle stops expanding there.
constexpr int kMaxReferenceDepth = 16;

// Scans for "$" or "%" until the marker is the last character. A "$" with no key characters after
// it, or one met at the depth limit, stays as written. An unknown key inserts "KEY ... not
// localized!". With key A = "%0 now" and product "Game", "Install $A" becomes "Install Game now":
// the inserted text is expanded first, at depth 1.
bool ExpandReferencesAt(std::string& text, const std::string* productName, int depth) {
  bool replaced = false;
  size_t pos = 0;
  while ((pos = text.find_first_of("$%", pos)) != std::string::npos && pos + 1 < text.size()) {
    if (text[pos] == '$') {
      size_t end = pos + 1;
      while (end < text.size() && IsKeyCharacter(text[end])) ++end;
      if (end == pos + 1 || depth >= kMaxReferenceDepth) {
        ++pos;
        continue;
      }
      // References inside the inserted text expand too, one level deeper.
      std::string inserted = LocalizeSetupText(text.substr(pos + 1, end - pos - 1));
      ExpandReferencesAt(inserted, productName, depth + 1);
      text.replace(pos, end - pos, inserted);
      // The scan resumes after the inserted text, so this level never rescans what it inserted;
      // only the depth limit bounds texts that refer to each other.
      pos += inserted.size();
      replaced = true;
    } else if (text[pos + 1] == '0' && productName) {
      text.replace(pos, 2, *productName);
      pos += productName->size();
      replaced = true;
    } else {
      // A "%" followed by anything but "0", or "%0" without a product name, is left as written.
      ++pos;
    }
  }
  return replaced;
}

}  // namespace

// Starts at depth 0, so a chain of references can be followed through kMaxReferenceDepth levels.
bool ExpandReferences(std::string& text, const std::string* productName) {
  return ExpandReferencesAt(text, productName, 0);
}

// Only "%0" is replaced, and "$" is left alone. "%%0" with "Game" gives "%Game", because the first
// "%" does not pair with the second.
std::string InsertProductName(const std::string& text, const std::string& productName) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '0') {
      out += productName;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Only "%1" is replaced; the path is shown through Platform::DisplayPath, so the player reads the
// machine's own spelling.
std::string InsertPath(const std::string& templ, const std::string& path) {
  std::string out;
  for (size_t i = 0; i < templ.size(); ++i) {
    if (templ[i] == '%' && i + 1 < templ.size() && templ[i + 1] == '1') {
      out += Platform::DisplayPath(path);  // as the player knows the folder
      ++i;
    } else {
      out += templ[i];
    }
  }
  return out;
}

// Each "%" is paired with the next "%". For "a%b%TEMP%", "b" is unknown, so "a%" is kept and the
// scan resumes after that "%". The closing "%" of "b" then opens "%TEMP%", and the output is "a%b"
// followed by the value of TEMP. A lone "%" with no partner is copied unchanged.
std::string ExpandEnvironment(const std::string& text, size_t limit) {
  std::string out;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t start = text.find('%', pos);
    size_t end = start == std::string::npos ? std::string::npos : text.find('%', start + 1);
    if (end == std::string::npos) {
      out += text.substr(pos);
      break;
    }
    out += text.substr(pos, start - pos);
    const std::string name = text.substr(start + 1, end - start - 1);
    const char* value = name.empty() ? nullptr : Platform::GetEnv(name.c_str());
    std::string folder = value ? std::string(value) : FolderVariable(name);
    // A variable set to an empty string still counts as known and expands to nothing; "%%" has an
    // empty name and keeps its first "%".
    if (!name.empty() && (value || !folder.empty())) {
      out += folder;
      pos = end + 1;
    } else {
      out += '%';  // not a variable: the "%" stays and may open the next one
      pos = start + 1;
    }
  }
  // The limit applies to the finished text, so the cut can fall inside an expanded value.
  if (out.size() > limit) out.resize(limit);
  return out;
}
