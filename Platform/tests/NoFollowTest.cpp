// Deleting without following links: a link on the way stops the delete, a
// link named goes alone, and what lies behind a link is never touched.
#include <gtest/gtest.h>

#include "Platform/File.h"
#include "Platform/tests/MachineFixture.h"

namespace {

class NoFollowTest : public MachineTest {};

TEST_F(NoFollowTest, ALinkOnTheWayStopsTheDeleteAndALinkNamedGoesAlone) {
  const std::string root = Path("root"), outside = Path("outside");
  ASSERT_TRUE(Platform::CreateFolders((outside + "/Sub").c_str()));
  ASSERT_TRUE(Write(outside + "/keep.txt", "keep"));
  ASSERT_TRUE(Platform::CreateFolders((root + "/Real").c_str()));
  ASSERT_TRUE(Write(root + "/Real/own.txt", "own"));
  if (!Platform::MakeFolderLink((root + "/Linked").c_str(), outside.c_str()))
    GTEST_SKIP() << "this system makes no folder links";

  EXPECT_FALSE(Platform::LinkOnTheWay(root.c_str(), (root + "\\Real\\own.txt").c_str()));
  EXPECT_TRUE(Platform::LinkOnTheWay(root.c_str(), (root + "\\Linked\\keep.txt").c_str()));
  EXPECT_TRUE(Platform::LinkOnTheWay((root + "/").c_str(), (root + "/Linked/Sub/x").c_str()));
  EXPECT_FALSE(Platform::LinkOnTheWay(root.c_str(), (root + "\\Linked").c_str())) << "the link itself is no way";
  // The root itself may be reached through a link: only what lies below counts.
  EXPECT_FALSE(Platform::LinkOnTheWay((root + "/Linked").c_str(), (root + "/Linked/keep.txt").c_str()));

  EXPECT_FALSE(Platform::DeleteNoFollow(root.c_str(), (root + "/Linked/keep.txt").c_str(), false));
  EXPECT_EQ(uint32_t(Platform::ErrAccessDenied), Platform::LastError());
  EXPECT_FALSE(Platform::DeleteNoFollow(root.c_str(), (root + "/Linked/Sub").c_str(), true));
  EXPECT_EQ("keep", Read(outside + "/keep.txt"));
  EXPECT_TRUE(Platform::FolderExists((outside + "/Sub").c_str()));

  EXPECT_TRUE(Platform::DeleteNoFollow(root.c_str(), (root + "/Real/own.txt").c_str(), false));
  EXPECT_FALSE(Platform::DeleteNoFollow(root.c_str(), (root + "/Real").c_str(), false)) << "a folder is no file";
  EXPECT_TRUE(Platform::DeleteNoFollow(root.c_str(), (root + "/Real").c_str(), true));
  // The link goes, as a file or as a folder, and its target stays whole.
  EXPECT_TRUE(Platform::DeleteNoFollow(root.c_str(), (root + "/Linked").c_str(), true));
  Platform::FileInfo info;
  EXPECT_FALSE(Platform::GetFileInfo((root + "/Linked").c_str(), &info));
  ASSERT_TRUE(Platform::MakeFolderLink((root + "/Linked").c_str(), outside.c_str()));
  EXPECT_TRUE(Platform::DeleteNoFollow(root.c_str(), (root + "/Linked").c_str(), false));
  EXPECT_FALSE(Platform::GetFileInfo((root + "/Linked").c_str(), &info));
  EXPECT_EQ("keep", Read(outside + "/keep.txt"));
  EXPECT_TRUE(Platform::FolderExists((outside + "/Sub").c_str()));
}

}  // namespace
