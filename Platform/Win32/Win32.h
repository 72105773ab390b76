// What the Windows parts of the platform layer share: the system headers,
// UTF-8/UTF-16 conversion and COM start-up. Included only by Win32/*.inc.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>

#include <string>

namespace Platform {
namespace win32 {

inline std::wstring Wide(const char* text, int length = -1) {
  if (!text || length == 0) return std::wstring();
  int len = MultiByteToWideChar(CP_UTF8, 0, text, length, nullptr, 0);
  if (len <= 0) return std::wstring();
  std::wstring out(size_t(len), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text, length, out.data(), len);
  if (length < 0) out.resize(size_t(len) - 1);  // the terminator came along
  return out;
}

inline std::wstring Wide(const std::string& text) { return Wide(text.data(), int(text.size())); }

inline std::string Narrow(const wchar_t* text, int length = -1) {
  if (!text || length == 0) return std::string();
  int len = WideCharToMultiByte(CP_UTF8, 0, text, length, nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out(size_t(len), '\0');
  WideCharToMultiByte(CP_UTF8, 0, text, length, out.data(), len, nullptr, nullptr);
  if (length < 0) out.resize(size_t(len) - 1);
  return out;
}

// UTF-8 text in the ANSI code page, for the "A" calls of other libraries.
inline std::string Ansi(const std::string& text) {
  const std::wstring wide = Wide(text);
  if (wide.empty()) return std::string();
  int len = WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr, nullptr);
  if (len <= 0) return std::string();
  std::string out(size_t(len), '\0');
  WideCharToMultiByte(CP_ACP, 0, wide.data(), int(wide.size()), out.data(), len, nullptr, nullptr);
  return out;
}

// COM for the calling thread while the object lives; a thread that already
// runs COM in another mode still may use it.
class ComScope {
 public:
  ComScope() : _hr(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE)) {}
  ~ComScope() {
    if (SUCCEEDED(_hr)) CoUninitialize();
  }
  ComScope(const ComScope&) = delete;
  ComScope& operator=(const ComScope&) = delete;
  bool Usable() const { return SUCCEEDED(_hr) || _hr == RPC_E_CHANGED_MODE; }

 private:
  HRESULT _hr;
};

}  // namespace win32
}  // namespace Platform
