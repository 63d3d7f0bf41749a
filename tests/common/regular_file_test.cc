#include "common/regular_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "tests/temp_dir.h"

// A FIFO, a device or a directory under a mail name is refused at once;
// were it opened as before, the FIFO would block the open or the first read.
TEST(RegularFile, OnlyRegularFilesOpenAndNothingBlocks) {
  TempDir dir;
  dir.write("1.msg", "mail");
  ASSERT_EQ(mkfifo(dir.file("2.msg").c_str(), 0644), 0);
  ASSERT_EQ(symlink("/dev/null", dir.file("3.msg").c_str()), 0);
  ASSERT_EQ(symlink("1.msg", dir.file("4.msg").c_str()), 0);
  ASSERT_EQ(mkdir(dir.file("5.msg").c_str(), 0755), 0);
  struct Case {
    const char* name;
    bool opens;
  };
  for (const Case& c : {Case{"1.msg", true}, Case{"2.msg", false}, Case{"3.msg", false},
                        Case{"4.msg", true}, Case{"5.msg", false}, Case{"6.msg", false}}) {
    for (const char* mode : {"rb", "r+b"}) {
      SCOPED_TRACE(std::string(c.name) + " " + mode);
      FILE* file = openRegularStream(dir.file(c.name), mode);
      EXPECT_EQ(file != nullptr, c.opens);
      if (file == nullptr) continue;
      char text[8] = {};
      EXPECT_EQ(std::fread(text, 1, sizeof text, file), 4u);
      EXPECT_EQ(std::string(text), "mail");
      std::fclose(file);
    }
  }
  errno = 0;
  EXPECT_EQ(openRegularFile(dir.file("6.msg"), O_RDWR), -1);
  EXPECT_EQ(errno, ENOENT);  // a missing file stays distinguishable
  int fd = openRegularFile(dir.file("1.msg"), O_RDWR);
  ASSERT_GE(fd, 0);
  EXPECT_EQ(pwrite(fd, "M", 1, 0), 1);
  close(fd);
  EXPECT_EQ(dir.read("1.msg"), "Mail");
}
