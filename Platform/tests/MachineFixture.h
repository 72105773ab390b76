// Test helper: a fresh, private machine per test (GK_MACHINE_ROOT points at
// a new temporary folder on Linux; Windows keeps its own machine), and a
// unique registry key below HKEY_CURRENT_USER\Software that is removed
// afterwards.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "Platform/File.h"
#include "Platform/Registry.h"
#include "Platform/System.h"

class MachineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    _dir = Platform::MakeTempFolder("gk-machine-");
    ASSERT_FALSE(_dir.empty());
    const char* old = Platform::GetEnv("GK_MACHINE_ROOT");
    _hadRoot = old != nullptr;
    if (old) _oldRoot = old;
    Platform::SetEnv("GK_MACHINE_ROOT", _dir.c_str());
    _key = std::string("Software\\GameKitTest\\") + ::testing::UnitTest::GetInstance()->current_test_info()->name() + "_" +
           std::to_string(Platform::CurrentProcessId());
  }

  void TearDown() override {
    Platform::SetFileFunctions(nullptr);
    Platform::DeleteRegTree(Platform::RegRoot::CurrentUser, _key);
    Platform::SetEnv("GK_MACHINE_ROOT", _hadRoot ? _oldRoot.c_str() : nullptr);
    Platform::RemoveTree(_dir.c_str());
  }

  // Whether the registry is the store of the machine root (Linux).
  static bool Store() { return !Platform::RegistryStoreFile(Platform::RegRoot::CurrentUser).empty(); }

  std::string Path(const std::string& name) const { return _dir + Platform::Separator() + name; }

  static std::string Read(const std::string& path) {
    std::string out;
    Platform::FileHandle h = Platform::Files().OpenRead(path.c_str());
    if (!Platform::IsValid(h)) return "<missing>";
    char buf[4096];
    uint64_t pos = 0;
    int64_t n;
    while ((n = Platform::Files().ReadAt(h, buf, sizeof buf, pos)) > 0) {
      out.append(buf, size_t(n));
      pos += uint64_t(n);
    }
    Platform::Files().Close(h);
    return out;
  }

  static bool Write(const std::string& path, const std::string& text) {
    return Platform::WriteFileAtomic(path.c_str(), text.data(), text.size());
  }

  std::string _dir;
  std::string _key;
  bool _hadRoot = false;
  std::string _oldRoot;
};
