#include "config/replace_file.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/temp_dir.h"

namespace {
size_t entriesIn(const TempDir& dir) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path())) ++count;
  return count;
}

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
  EXPECT_FALSE(replaceFile(dir.file("kelvane.msk"), [](FILE* file) {
    std::fputs("half", file);
    return false;
  }));
  EXPECT_EQ(dir.read("kelvane.msk"), "old");
  EXPECT_EQ(entriesIn(dir), 1u);

  dir.write("kelvane.aka/keep", "x");  // cannot be renamed over
  EXPECT_FALSE(writeText(dir.file("kelvane.aka"), "records"));
  EXPECT_EQ(dir.read("kelvane.aka/keep"), "x");
  EXPECT_EQ(entriesIn(dir), 2u);

  EXPECT_FALSE(writeText(dir.file("missing/kelvane.dmn"), "records"));
}
