// A test driver for the programs' windows, run beside them under Wine: it
// finds a top-level window by its title and works on its controls by
// their text or id, as a user would (a disabled or hidden button cannot be
// pressed).
//
//   windriver wait TITLE SECONDS        until a visible window has the title
//   windriver gone TITLE SECONDS        until no visible window has it
//   windriver title TITLE               the whole title
//   windriver list TITLE                id, class, visible, enabled, checked, text
//   windriver click TITLE TEXT|#ID [SECONDS]   a button, once it may be pressed
//   windriver dismiss TITLE TEXT|#ID [SECONDS] the same, then until that very
//                                       window has gone (another of the same
//                                       title may come next)
//   windriver shown TITLE TEXT|#ID SECONDS     until the control is visible
//   windriver settext TITLE #ID TEXT
//   windriver text TITLE #ID
//   windriver state TITLE #ID           "visible enabled checked" as 0/1
//   windriver close TITLE               the close box (SC_CLOSE)
//   windriver serve                     reads commands from standard input,
//                                       one a line, words split by tabs, and
//                                       ends each answer with "rc STATUS"
//
// TITLE matches a title's beginning, or the whole title after "=". Texts
// compare without "&" mnemonics. Exit status: 0 done, 1 no such window or
// control, 2 the control cannot be used, 3 usage, 4 the window stayed.
#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

std::string Utf8(const std::wstring& text) {
  if (text.empty()) return std::string();
  const int n = WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0, nullptr, nullptr);
  std::string out(size_t(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n, nullptr, nullptr);
  return out;
}

void Print(const std::string& line) {
  const std::string text = line + "\n";
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text.data(), DWORD(text.size()), &written, nullptr);
}

std::wstring TextOf(HWND window) {
  // Sent with a timeout: a window busy in a long step must not hang the driver.
  wchar_t buffer[4096];
  DWORD_PTR length = 0;
  if (!SendMessageTimeoutW(window, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 2000, &length))
    return std::wstring();
  return std::wstring(buffer, size_t(length));
}

std::wstring WithoutMnemonics(const std::wstring& text) {
  std::wstring out;
  for (wchar_t c : text)
    if (c != L'&') out += c;
  return out;
}

struct Search {
  std::wstring title;
  bool exact = false;
  HWND found = nullptr;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM data) {
  auto* search = reinterpret_cast<Search*>(data);
  if (!IsWindowVisible(window)) return TRUE;
  const std::wstring title = TextOf(window);
  const bool match =
      search->exact ? title == search->title : title.compare(0, search->title.size(), search->title) == 0;
  if (!match) return TRUE;
  search->found = window;
  return FALSE;
}

HWND FindTopLevel(const std::wstring& pattern) {
  Search search;
  search.exact = !pattern.empty() && pattern[0] == L'=';
  search.title = search.exact ? pattern.substr(1) : pattern;
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

// Every descendant, in z-order, depth first.
void Descendants(HWND parent, std::vector<HWND>* out) {
  for (HWND child = GetWindow(parent, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    out->push_back(child);
    Descendants(child, out);
  }
}

// A control by "#ID" or by its text; a visible one first.
HWND FindControl(HWND top, const std::wstring& what) {
  std::vector<HWND> all;
  Descendants(top, &all);
  HWND hidden = nullptr;
  for (HWND control : all) {
    const bool match = what.size() > 1 && what[0] == L'#' ? GetDlgCtrlID(control) == _wtoi(what.c_str() + 1)
                                                          : WithoutMnemonics(TextOf(control)) == WithoutMnemonics(what);
    if (!match) continue;
    if (IsWindowVisible(control)) return control;
    if (!hidden) hidden = control;
  }
  return hidden;
}

bool Usable(HWND control) { return IsWindowVisible(control) && IsWindowEnabled(control); }

std::wstring ClassOf(HWND window) {
  wchar_t name[128];
  const int n = GetClassNameW(window, name, 128);
  return std::wstring(name, size_t(n > 0 ? n : 0));
}

int Checked(HWND control) {
  DWORD_PTR state = 0;
  SendMessageTimeoutW(control, BM_GETCHECK, 0, 0, SMTO_ABORTIFHUNG, 2000, &state);
  return state == BST_CHECKED ? 1 : 0;
}

std::string State(HWND control) {
  return std::to_string(IsWindowVisible(control) ? 1 : 0) + " " + std::to_string(IsWindowEnabled(control) ? 1 : 0) +
         " " + std::to_string(Checked(control));
}

// Polls `done` every 50 ms for up to `seconds`.
template <typename Done>
bool WaitFor(double seconds, Done done) {
  const ULONGLONG end = GetTickCount64() + ULONGLONG(seconds * 1000);
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

int Run(const std::vector<std::wstring>& a) {
  if (a.size() < 2) return 3;
  const std::wstring& command = a[0];
  const std::wstring& title = a[1];
  if (command == L"wait" || command == L"gone") {
    const double seconds = a.size() > 2 ? _wtof(a[2].c_str()) : 10;
    const bool present = command == L"wait";
    return WaitFor(seconds, [&] { return (FindTopLevel(title) != nullptr) == present; }) ? 0 : 1;
  }
  HWND top = FindTopLevel(title);
  if (!top) return 1;
  if (command == L"title") {
    Print(Utf8(TextOf(top)));
    return 0;
  }
  if (command == L"close") {
    PostMessageW(top, WM_SYSCOMMAND, SC_CLOSE, 0);
    return 0;
  }
  if (command == L"list") {
    std::vector<HWND> all;
    Descendants(top, &all);
    for (HWND control : all)
      Print(std::to_string(GetDlgCtrlID(control)) + " " + Utf8(ClassOf(control)) + " " + State(control) + " " +
            Utf8(TextOf(control)));
    return 0;
  }
  if (a.size() < 3) return 3;
  if (command == L"click" || command == L"dismiss") {
    const double seconds = a.size() > 3 ? _wtof(a[3].c_str()) : 0;
    HWND control = nullptr;
    WaitFor(seconds, [&] {
      top = FindTopLevel(title);
      control = top ? FindControl(top, a[2]) : nullptr;
      return control && Usable(control);
    });
    if (!control) return 1;
    if (!Usable(control)) return 2;
    PostMessageW(control, BM_CLICK, 0, 0);
    if (command == L"click") return 0;
    const HWND pressed = top;
    return WaitFor(seconds > 10 ? seconds : 10, [&] { return !IsWindow(pressed) || !IsWindowVisible(pressed); }) ? 0
                                                                                                                 : 4;
  }
  if (command == L"shown") {
    const double seconds = a.size() > 3 ? _wtof(a[3].c_str()) : 10;
    return WaitFor(seconds,
                   [&] {
                     HWND window = FindTopLevel(title);
                     HWND control = window ? FindControl(window, a[2]) : nullptr;
                     return control && IsWindowVisible(control);
                   })
               ? 0
               : 1;
  }
  HWND control = FindControl(top, a[2]);
  if (!control) return 1;
  if (command == L"text") {
    Print(Utf8(TextOf(control)));
    return 0;
  }
  if (command == L"state") {
    Print(State(control));
    return 0;
  }
  if (command == L"settext" && a.size() > 3) {
    if (!Usable(control)) return 2;
    DWORD_PTR ignored;
    SendMessageTimeoutW(control, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(a[3].c_str()), SMTO_ABORTIFHUNG, 2000,
                        &ignored);
    return 0;
  }
  return 3;
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return std::wstring();
  const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), nullptr, 0);
  std::wstring out(size_t(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), int(text.size()), out.data(), n);
  return out;
}

// One process for a whole scenario: starting a program under Wine costs
// far more than a command.
int Serve() {
  std::string line;
  char buffer[4096];
  while (std::fgets(buffer, sizeof buffer, stdin)) {
    line += buffer;
    if (line.empty() || line.back() != '\n') continue;
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    std::vector<std::wstring> words;
    for (size_t at = 0;;) {
      const size_t tab = line.find('\t', at);
      words.push_back(Wide(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at)));
      if (tab == std::string::npos) break;
      at = tab + 1;
    }
    line.clear();
    Print("rc " + std::to_string(Run(words)));
  }
  return 0;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  if (argc == 2 && std::wstring(argv[1]) == L"serve") return Serve();
  return Run(std::vector<std::wstring>(argv + 1, argv + argc));
}
