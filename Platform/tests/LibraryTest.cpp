// Helper libraries: loaded only by full path, their exports found and
// called; elsewhere than Windows none loads.
#include <gtest/gtest.h>

#include <string>

#include "Platform/File.h"
#include "Platform/Library.h"
#include "Platform/Machine.h"
#include "Platform/Shell.h"

namespace {

TEST(Library, OnlyAFullPathLoads) {
  Platform::Library library;
  const std::string system = Platform::GetSpecialFolder(Platform::SpecialFolder::System);
  const bool windows = Platform::MachineRoot().empty() && !system.empty() && system[1] == ':';
  if (!windows) {
    EXPECT_FALSE(library.Load("/lib/x86_64-linux-gnu/libc.so.6"));
    EXPECT_FALSE(library.IsLoaded());
    EXPECT_FALSE(library.Has("anything"));
    return;
  }
  EXPECT_FALSE(library.Load("kernel32.dll"));  // would be searched for
  EXPECT_EQ(uint32_t(Platform::ErrInvalidParameter), Platform::LastError());
  EXPECT_FALSE(library.Load(system + "\\no-such-library.dll"));
  ASSERT_TRUE(library.Load(system + "\\ole32.dll"));
  EXPECT_TRUE(library.Has("CoCreateGuid"));
  EXPECT_FALSE(library.Has("NoSuchExport"));
  // A function that takes a pointer to a GUID and returns an HRESULT.
  unsigned char guid[16] = {};
  int32_t result = -1;
  ASSERT_TRUE(library.CallWithGuid("CoCreateGuid", guid, &result));
  EXPECT_EQ(0, result);
  bool filled = false;
  for (unsigned char b : guid) filled = filled || b != 0;
  EXPECT_TRUE(filled);
  EXPECT_FALSE(library.CallWithGuid("NoSuchExport", guid, &result));
}

}  // namespace
