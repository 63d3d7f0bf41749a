/*
 * Takes new files through open, write, publish and close in a temporary directory, counting its
 * entries to show when a name appears. The bytes go in through the open descriptor, and a publish
 * call then gives the file its name. publishNewFile refuses a name in use, while publishReplacing
 * takes it over. Closing comes after any publishing, and a file closed unpublished is gone.
 */
#include "common/new_file.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "common/write_all.h"
#include "tests/temp_dir.h"

namespace {
size_t entries(const TempDir& dir) {
  size_t count = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
  return count;
}

NewFile written(const TempDir& dir, const std::string& bytes) {
  NewFile file;
  EXPECT_TRUE(openNewFile(dir.path(), file));
  EXPECT_TRUE(writeAll(file.fd, bytes));
  return file;
}
}  // namespace

TEST(NewFile, InvisibleUntilPublishedAndNeverReplacing) {
  TempDir dir;
  dir.write("1.msg", "old");
  NewFile file = written(dir, "new");
  EXPECT_EQ(entries(dir), 1u);

  // A refused publish leaves the file usable, so the same NewFile can go on to take 2.msg.
  EXPECT_FALSE(publishNewFile(file, dir.file("1.msg")));
  EXPECT_EQ(errno, EEXIST);
  EXPECT_TRUE(publishNewFile(file, dir.file("2.msg")));
  EXPECT_TRUE(closeNewFile(file));
  EXPECT_EQ(dir.read("1.msg"), "old");
  EXPECT_EQ(dir.read("2.msg"), "new");
  EXPECT_EQ(entries(dir), 2u);
}

TEST(NewFile, ClosedUnpublishedLeavesNothing) {
  TempDir dir;
  NewFile file = written(dir, "lost on purpose");
  EXPECT_TRUE(closeNewFile(file));
  EXPECT_EQ(entries(dir), 0u);

  NewFile nowhere;
  EXPECT_FALSE(openNewFile(dir.file("missing"), nowhere));
}

TEST(NewFile, ReplacingPublishesOverTheOldFileAndClearsLeftTemporaries) {
  TempDir dir;
  dir.write("kelvane.cfg", "old");
  dir.write(".kelvane-new.123.0", "left by a killed run");
  // The leftover is a second entry, so the final count of 1 shows that it was removed.
  NewFile file = written(dir, "new");
  EXPECT_TRUE(publishReplacing(file, dir.file("kelvane.cfg")));
  EXPECT_TRUE(closeNewFile(file));
  EXPECT_EQ(dir.read("kelvane.cfg"), "new");
  EXPECT_EQ(entries(dir), 1u);
}
