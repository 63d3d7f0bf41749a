// The file system failing under the tracker: every failure is logged, the
// run ends as documented, and no message is lost or left corrupt.
#include <sys/mount.h>

#include <gtest/gtest.h>

#include "common/fields.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"

namespace {
// A small file system of its own, mounted for the length of a test.
class SmallDisk {
 public:
  SmallDisk(const TempDir& dir, const std::string& name, const char* size)
      : path_(dir.file(name)) {
    std::filesystem::create_directories(path_);
    mounted_ = mount("tmpfs", path_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  ~SmallDisk() {
    if (mounted_) umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  // Fills the disk up to about `leave` bytes.
  void fill(size_t leave) const {
    FILE* filler = std::fopen((path_ + "/filler").c_str(), "wb");
    std::string block(1024, 'f');
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() && std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    std::filesystem::resize_file(path_ + "/filler", std::filesystem::file_size(path_ + "/filler") - leave);
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

std::string bigMessage() {
  MessageFixture message;
  message.from("Ann", 450, 1).to("Bob", 450, 1).subject("big");
  message.kludge("INTL 2:450/1 2:450/1").kludge("MSGID: 2:450/1 0000abcd");
  message.line(std::string(30000, 'x'));
  return message.bytes();
}
}  // namespace

TEST(FaultInjection, CopyAndMoveIntoAFullDiskKeepTheOriginal) {
  TempDir dir;
  SmallDisk disk(dir, "full", "64k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeMinimalNode(dir);
  writeScripts(dir, {"s.scr"});
  dir.write("s.scr", "COPY full\nMOVE full\nOUTLOG still here\n");
  dir.write("1.msg", bigMessage());
  disk.fill(8192);  // room for part of the copy only

  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg Can't copy message",
                                                      "! KLVN 1.msg Can't move message",
                                                      "- KLVN 1.msg still here"}));
  EXPECT_EQ(dir.read("1.msg"), bigMessage());
  EXPECT_FALSE(dir.exists("full/1.msg"));
}

TEST(FaultInjection, NewMessagesThatDoNotFitAreNotLeftHalfWritten) {
  TempDir dir;
  SmallDisk disk(dir, "net", "64k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeMinimalNode(dir);
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, "net/*.msg");
  writeConfig(dir, config);
  writeScripts(dir, {"s.scr"});
  dir.write("big.tpl", std::string(20000, 't'));
  dir.write("s.scr", "BOUNCE big.tpl\nFORWARD 2:450/1 big.tpl\n");
  dir.write("net/1.msg", quietMessage());
  disk.fill(4096);

  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN net/1.msg Can't Create New Message",
                                                      "! KLVN net/1.msg Can't Create New Message"}));
  EXPECT_EQ(dir.read("net/1.msg"), quietMessage());
  EXPECT_FALSE(dir.exists("net/2.msg"));
}

TEST(FaultInjection, MessagesRemovedOrCutWhileTheScanRuns) {
  TempDir dir;
  writeMinimalNode(dir);
  writeScripts(dir, {"s.scr"});
  dir.write("s.scr", "FROMNAME Ann\nEXEC rm 2.msg; truncate -s 100 3.msg\n");
  dir.write("1.msg", quietMessage());
  dir.write("2.msg", quietMessage());
  MessageFixture other;
  other.from("Eve", 450, 1).to("Bob", 450, 1).kludge("INTL 2:450/1 2:450/1").kludge("MSGID: 2:450/1 2");
  dir.write("3.msg", other.bytes());

  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "@ KLVN 1.msg Executed 'rm 2.msg; truncate -s 100 3.msg'",
                               "! KLVN 2.msg Can't open this message",
                               "^ KLVN 3.msg Message header is incomplete",
                               "^ KLVN 3.msg No MSGID Kludge",
                               "^ KLVN 3.msg Unlisted From Address",
                               "^ KLVN 3.msg No INTL Kludge",
                               "^ KLVN 3.msg Unlisted To Address",
                           }));
  EXPECT_EQ(dir.read("3.msg").size(), 100u);
}
