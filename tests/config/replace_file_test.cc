/*
 * Checks that replaceFile changes a file as a whole or not at all. New contents come from a
 * callback and take effect only if it returns true and the result can be put in place; otherwise
 * the old file must remain and no temporary be left behind. The tests also look at what a
 * replacement could disturb: permissions, owner and group, and symbolic links on the way to the
 * file. Directory entries are counted or listed afterwards, since a forgotten temporary would show
 * nowhere else.
 */
#include "config/replace_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/temp_dir.h"

namespace {
// Looks at one level only: a directory counts as one entry, whatever it holds.
size_t entriesIn(const TempDir& dir) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++count;
  return count;
}

std::vector<std::string> namesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  // A directory iterator promises no order, so the names are sorted to compare with a plain list.
  std::sort(names.begin(), names.end());
  return names;
}

// A short write makes the callback return false, which replaceFile must treat as failure.
bool writeText(const std::string& name, const std::string& text) {
  return replaceFile(name, [&](FILE* file) {
    return std::fwrite(text.data(), 1, text.size(), file) == text.size();
  });
}
}  // namespace

TEST(ReplaceFile, ReplacesContentsAndKeepsPermissions) {
  TempDir dir;
  std::string name = dir.file("kelvane.cfg");
  ASSERT_TRUE(writeText(name, "new file"));
  EXPECT_EQ(dir.read("kelvane.cfg"), "new file");
  // The replacement is a new file with a mode of its own, so 0640 has to be carried over from the
  // old one.
  chmod(name.c_str(), 0640);
  ASSERT_TRUE(writeText(name, "second"));
  EXPECT_EQ(dir.read("kelvane.cfg"), "second");
  struct stat info;
  ASSERT_EQ(stat(name.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(entriesIn(dir), 1u);
}

TEST(ReplaceFile, FailureLeavesTheOldFileAndNoTemporary) {
  TempDir dir;
  dir.write("kelvane.msk", "old");
  // The callback has already written something when it reports failure, so that text must not have
  // gone into the old file.
  EXPECT_FALSE(replaceFile(dir.file("kelvane.msk"), [](FILE* file) {
    std::fputs("half", file);
    return false;
  }));
  EXPECT_EQ(dir.read("kelvane.msk"), "old");
  EXPECT_EQ(entriesIn(dir), 1u);

  // Here the callback succeeds and the last step fails, so the clearing up is checked at that
  // point too.
  dir.write("kelvane.aka/keep", "x");  // cannot be renamed over
  EXPECT_FALSE(writeText(dir.file("kelvane.aka"), "records"));
  EXPECT_EQ(dir.read("kelvane.aka/keep"), "x");
  // These are kelvane.msk and the directory kelvane.aka.
  EXPECT_EQ(entriesIn(dir), 2u);

  EXPECT_FALSE(writeText(dir.file("missing/kelvane.dmn"), "records"));
}

TEST(ReplaceFile, SymbolicLinksAreFollowedAndKept) {
  struct Case {
    const char* what;
    const char* link;    // what kelvane.cfg in dir/node points to
    const char* target;  // the file that is to change, in dir
    bool targetExists;
  };
  const Case cases[] = {
      {"relative", "../real/kelvane.cfg", "real/kelvane.cfg", true},
      {"chain", "step", "real/kelvane.cfg", true},  // node/step points on
      {"dangling", "../real/new.cfg", "real/new.cfg", false},
      {"absolute", "", "real/kelvane.cfg", true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    // Creates the node directory and a neighbour that must still be there at the end.
    dir.write("node/other", "o");
    if (c.targetExists) {
      dir.write(c.target, "old");
      chmod(dir.file(c.target).c_str(), 0604);
    } else {
      // A dangling link can be written through only if the directory it leads to exists; just the
      // file may be absent.
      std::filesystem::create_directories(dir.file("real"));
    }
    // The absolute path is not known before dir exists, so the table leaves that link empty.
    std::string link = c.link[0] != '\0' ? c.link : dir.file(c.target);
    ASSERT_EQ(symlink(link.c_str(), dir.file("node/kelvane.cfg").c_str()), 0);
    // The second link of the chain. Its relative path counts from node, the directory that holds
    // the link, and not from the current directory.
    if (std::string(c.link) == "step") {
      ASSERT_EQ(symlink("../real/kelvane.cfg", dir.file("node/step").c_str()), 0);
    }

    ASSERT_TRUE(writeText(dir.file("node/kelvane.cfg"), "new")) << c.what;
    EXPECT_EQ(dir.read(c.target), "new") << c.what;
    struct stat info;
    // lstat looks at the link itself. Had the new file been renamed over the link, this would now
    // be a regular file.
    ASSERT_EQ(lstat(dir.file("node/kelvane.cfg").c_str(), &info), 0);
    EXPECT_TRUE(S_ISLNK(info.st_mode)) << c.what;
    ASSERT_EQ(stat(dir.file(c.target).c_str(), &info), 0);
    if (c.targetExists) {
      EXPECT_EQ(info.st_mode & 07777, 0604u) << c.what;
    }
    // The list must be in sorted order to match namesIn; step comes after other, so adding it at
    // the end keeps that.
    std::vector<std::string> nodeFiles = {"kelvane.cfg", "other"};
    if (std::string(c.link) == "step") nodeFiles.push_back("step");
    EXPECT_EQ(namesIn(dir.file("node")), nodeFiles) << c.what;
    std::string targetName = std::filesystem::path(c.target).filename().string();
    EXPECT_EQ(namesIn(dir.file("real")), std::vector<std::string>{targetName}) << c.what;
  }
}

TEST(ReplaceFile, LinksThatLeadNowhereFailCleanly) {
  TempDir dir;
  std::string name = dir.file("kelvane.cfg");
  ASSERT_EQ(symlink("missing/kelvane.cfg", name.c_str()), 0);
  EXPECT_FALSE(writeText(name, "new"));
  // loop points to itself, so following it never ends. resolveLinks has to give up and leave ELOOP
  // in errno.
  ASSERT_EQ(symlink("loop", dir.file("loop").c_str()), 0);
  ASSERT_EQ(symlink("loop", dir.file("kelvane.aka").c_str()), 0);
  EXPECT_FALSE(writeText(dir.file("kelvane.aka"), "new"));
  std::string target;
  EXPECT_FALSE(resolveLinks(dir.file("kelvane.aka"), target));
  EXPECT_EQ(errno, ELOOP);
  // The three links are still in place and nothing was added beside them.
  EXPECT_EQ(namesIn(dir.path()), (std::vector<std::string>{"kelvane.aka", "kelvane.cfg", "loop"}));
}

TEST(ReplaceFile, OwnerAndGroupAreKeptWhereAllowed) {
  TempDir dir;
  std::string name = dir.file("kelvane.msk");
  ASSERT_TRUE(writeText(name, "old"));
  struct stat info;
  // Only root may give a file to another user, so the other branch can check no more than that the
  // owner is still the same. The numeric ids need no accounts behind them.
  if (geteuid() == 0) {
    ASSERT_EQ(chown(name.c_str(), 4321, 4322), 0);
    // chown can clear the set-id bits, so the mode is set after the owner here, and a replacement
    // must keep to the same order to end up with 06750.
    chmod(name.c_str(), 06750);  // set-id bits survive the change of owner
    ASSERT_TRUE(writeText(name, "new"));
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, 4321u);
    EXPECT_EQ(info.st_gid, 4322u);
    EXPECT_EQ(info.st_mode & 07777, 06750u);
  } else {
    ASSERT_TRUE(writeText(name, "new"));
    ASSERT_EQ(stat(name.c_str(), &info), 0);
    EXPECT_EQ(info.st_uid, geteuid());
  }
  EXPECT_EQ(dir.read("kelvane.msk"), "new");
}
