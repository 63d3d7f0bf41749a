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

// Read whole, whatever the size and the bytes; a file that reports no size
// (as those under /proc do) is read to its end all the same.
TEST(RegularFile, ReadWholeAtAnySize) {
  TempDir dir;
  std::string bytes;
  for (size_t size : {0, 1, 4095, 4096, 4097, 100000}) {
    std::string written(size, 'a');
    for (size_t i = 0; i < size; i += 97) written[i] = static_cast<char>(i % 7);  // NULs too
    dir.write("s.scr", written);
    ASSERT_TRUE(readRegularFile(dir.file("s.scr"), bytes)) << size;
    EXPECT_EQ(bytes, written) << size;
  }
  ASSERT_TRUE(readRegularFile("/proc/self/status", bytes));
  EXPECT_EQ(bytes.rfind("Name:", 0), 0u);
  EXPECT_NE(bytes.find("\nPid:"), std::string::npos);

  ASSERT_EQ(mkfifo(dir.file("fifo.scr").c_str(), 0644), 0);
  ASSERT_EQ(mkdir(dir.file("dir.scr").c_str(), 0755), 0);
  for (const char* name : {"fifo.scr", "dir.scr", "missing.scr"})
    EXPECT_FALSE(readRegularFile(dir.file(name), bytes)) << name;
}
