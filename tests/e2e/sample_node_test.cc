// The sample node of examples/, run as the packaged timer runs it: again
// and again over the same netmail directory.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/e2e/support.h"
#include "tests/packet_fixture.h"

namespace fs = std::filesystem;

namespace {
// Each packed message's MSGID line with the packet it lies in.
std::multiset<std::string> packedMsgids(const TempDir& dir) {
  std::multiset<std::string> msgids;
  for (const auto& entry : fs::recursive_directory_iterator(dir.file("outbound"))) {
    if (!entry.is_regular_file() || entry.path().extension() == ".keep") continue;
    for (const PackedMessage& m :
         parsePacket(dir.read(entry.path().lexically_relative(dir.path()))).messages) {
      size_t at = m.text.find("\x01MSGID: ");
      msgids.insert(entry.path().filename().string() + " " +
                    m.text.substr(at, m.text.find('\r', at) - at));
    }
  }
  return msgids;
}
}  // namespace

TEST(SampleNode, EachMessageIsRoutedOnceHoweverOftenTheTrackerRuns) {
  TempDir dir;
  fs::copy(EXAMPLES_DIR "/node", dir.path(),
           fs::copy_options::recursive | fs::copy_options::overwrite_existing);
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  std::vector<std::string> first = logLines(dir);
  EXPECT_EQ(first.size(), 9u);

  // The second run routes only the bounce the first one wrote.
  std::remove(dir.file("kelvane.log").c_str());
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "+ KLVN netmail/5.msg Message From 2:5020/1999 to 2:5020/100 Packed "
                               "to 2:5020/100",
                               "# KLVN netmail/5.msg Seting SNT Flag",
                           }));
  std::multiset<std::string> packed = packedMsgids(dir);

  std::remove(dir.file("kelvane.log").c_str());
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  EXPECT_FALSE(dir.exists("kelvane.log"));
  EXPECT_EQ(packedMsgids(dir), packed);
  EXPECT_EQ(packed.size(), 2u);
  EXPECT_EQ(std::set<std::string>(packed.begin(), packed.end()).size(), packed.size());

  // Nothing of the runs' own is left for the mailer: no busy flag, no flag file.
  for (const auto& entry : fs::recursive_directory_iterator(dir.file("outbound"))) {
    std::string name = entry.path().filename().string();
    EXPECT_TRUE(entry.is_directory() || name == ".keep" || name.ends_with("ut")) << name;
  }
}
