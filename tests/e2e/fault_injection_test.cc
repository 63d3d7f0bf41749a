// The file system failing under the tracker: every failure is logged, the
// run ends as documented, and no message is lost or left corrupt.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <map>

#include "common/fields.h"
#include "tests/e2e/outbound_node.h"
#include "tests/e2e/support.h"
#include "tests/message_fixture.h"
#include "tests/packet_fixture.h"

namespace {
// A small file system of its own, mounted for the length of a test.
class SmallDisk {
 public:
  // A failed mount is only recorded here, and callers check mounted() and skip, because mounting
  // needs root. The size is passed on as a tmpfs option, so "64k" becomes "size=64k".
  SmallDisk(const TempDir& dir, const std::string& name, const char* size) : path_(dir.file(name)) {
    std::filesystem::create_directories(path_);
    mounted_ =
        mount("tmpfs", path_.c_str(), "tmpfs", 0, (std::string("size=") + size).c_str()) == 0;
  }
  // Each test declares its TempDir before the disk, so the disk is destroyed first and is
  // unmounted while the directory it is mounted on still belongs to the test. Keep that order in
  // new tests.
  ~SmallDisk() {
    if (mounted_) umount(path_.c_str());
  }
  bool mounted() const { return mounted_; }
  // Remounting changes the flags of the existing mount and keeps its files, so a test can prepare
  // its data first and then take write access away. Source and type are null because a remount
  // does not need them.
  bool makeReadOnly() const {
    return mount(nullptr, path_.c_str(), nullptr, MS_REMOUNT | MS_RDONLY, nullptr) == 0;
  }
  // Fills the disk up to about `leave` bytes.
  void fill(size_t leave) const {
    FILE* filler = std::fopen((path_ + "/filler").c_str(), "wb");
    std::string block(1024, 'f');
    // Each block is flushed at once, since stdio would otherwise buffer it and the full disk would
    // show only later. The loop ends at the first write or flush that fails.
    while (std::fwrite(block.data(), 1, block.size(), filler) == block.size() &&
           std::fflush(filler) == 0) {
    }
    std::fclose(filler);
    // Space is handed back by cutting the end off the filler: with `leave` at 8192 the file
    // becomes 8192 bytes shorter. `leave` must not exceed the filler's size, as the unsigned
    // subtraction would wrap around. The result is approximate because tmpfs gives out whole
    // pages.
    std::filesystem::resize_file(path_ + "/filler",
                                 std::filesystem::file_size(path_ + "/filler") - leave);
  }

 private:
  std::string path_;
  bool mounted_ = false;
};

// The 30000-byte line makes this far larger than the 8192 bytes the test leaves free. The test
// builds it once to store and once to compare, so it must give the same bytes on each call.
std::string bigMessage() {
  MessageFixture message;
  message.from("Ann", 450, 1).to("Bob", 450, 1).subject("big");
  message.kludge("INTL 2:450/1 2:450/1").kludge("MSGID: 2:450/1 0000abcd");
  message.line(std::string(30000, 'x'));
  return message.bytes();
}
// The config is written last, so the file the tracker reads holds this scan mask; its other
// settings are the defaults.
void writeNodeScanning(const TempDir& dir, const char* scanFiles) {
  writeMinimalNode(dir);
  MainConfig config = defaultMainConfig();
  setFieldText(config.scanFiles, scanFiles);
  writeConfig(dir, config);
}

// The stored messages a directory holds, by number.
std::vector<std::string> storedMessages(const TempDir& dir, const std::string& folder) {
  std::vector<std::string> messages;
  // Counting stops at the first missing number: with 1, 2 and 4 present, two messages come back.
  for (int number = 1; dir.exists(folder + "/" + std::to_string(number) + ".msg"); ++number)
    messages.push_back(dir.read(folder + "/" + std::to_string(number) + ".msg"));
  return messages;
}
}  // namespace

// COPY and MOVE fail for the same lack of room, and the OUTLOG line proves that the script carries
// on after both. MOVE may remove the original only once its copy is complete, so 1.msg must still
// hold every byte.
TEST(FaultInjection, CopyAndMoveIntoAFullDiskKeepTheOriginal) {
  TempDir dir;
  SmallDisk disk(dir, "full", "64k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeMinimalNode(dir);
  writeScripts(dir, {"s.scr"});
  dir.write("s.scr", "COPY full\nMOVE full\nOUTLOG still here\n");
  dir.write("1.msg", bigMessage());
  // Filling comes after the set-up. The 8192 free bytes let a copy start but not finish, which
  // tests the clean-up as well as the failure to write.
  disk.fill(8192);  // room for part of the copy only

  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg Can't copy message",
                                                     "! KLVN 1.msg Can't move message",
                                                     "- KLVN 1.msg still here"}));
  EXPECT_EQ(dir.read("1.msg"), bigMessage());
  // The part that did fit must have been removed again, otherwise a cut message would stand under
  // a valid mail name.
  EXPECT_FALSE(dir.exists("full/1.msg"));
}

// The scanned directory is itself the small disk, so BOUNCE and FORWARD both create their new
// message there. The 20000-byte template cannot fit into the 4096 bytes left, and each command
// logs its own failure.
TEST(FaultInjection, NewMessagesThatDoNotFitAreNotLeftHalfWritten) {
  TempDir dir;
  SmallDisk disk(dir, "net", "64k");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeNodeScanning(dir, "net/*.msg");
  writeScripts(dir, {"s.scr"});
  dir.write("big.tpl", std::string(20000, 't'));
  dir.write("s.scr", "BOUNCE big.tpl\nFORWARD 2:450/1 big.tpl\n");
  // The message has to be stored before the disk is filled, or the test's own input might not fit.
  dir.write("net/1.msg", quietMessage());
  disk.fill(4096);

  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN net/1.msg Can't Create New Message",
                                                     "! KLVN net/1.msg Can't Create New Message"}));
  EXPECT_EQ(dir.read("net/1.msg"), quietMessage());
  EXPECT_FALSE(dir.exists("net/2.msg"));
}

// The script's EXEC runs while 1.msg is handled, when 2.msg and 3.msg are still to come. The later
// log line for 2.msg shows that its name was still tried after the file had gone.
TEST(FaultInjection, MessagesRemovedOrCutWhileTheScanRuns) {
  TempDir dir;
  writeMinimalNode(dir);
  writeScripts(dir, {"s.scr"});
  dir.write("s.scr", "FROMNAME Ann\nEXEC rm 2.msg; truncate -s 100 3.msg\n");
  dir.write("1.msg", quietMessage());
  dir.write("2.msg", quietMessage());
  MessageFixture other;
  // The sender is Eve, so FROMNAME Ann does not match and EXEC is not run a second time on 3.msg.
  other.from("Eve", 450, 1)
      .to("Bob", 450, 1)
      .kludge("INTL 2:450/1 2:450/1")
      .kludge("MSGID: 2:450/1 2");
  dir.write("3.msg", other.bytes());

  RunResult run = runKelvane(dir, {"/Q"});
  EXPECT_EQ(run.status, 0);
  // The 100 bytes left of 3.msg end inside the message header, so the kludges and addresses are
  // gone too. That is why one cut gives five warnings.
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "@ KLVN 1.msg Executed 'rm 2.msg; truncate -s 100 3.msg'",
                               "! KLVN 2.msg Can't open this message",
                               "^ KLVN 3.msg Message header is incomplete",
                               "^ KLVN 3.msg No MSGID Kludge",
                               "^ KLVN 3.msg Unlisted From Address",
                               "^ KLVN 3.msg No INTL Kludge",
                               "^ KLVN 3.msg Unlisted To Address",
                           }));
  // The size shows that the tracker neither pads the cut file nor writes a completed header back
  // to it.
  EXPECT_EQ(dir.read("3.msg").size(), 100u);
}

// A packet cut at any byte: the messages read whole are written exactly as
// from the whole packet, and a packet is only removed when nothing of it
// was cut off; otherwise it stays, as it was, under its own name or ".bad".
TEST(FaultInjection, PacketCutAtEveryByte) {
  const std::vector<PackedMessage> messages = {
      packedNetmail("first", "\x01MSGID: 2:450/10 1\rone\r"),
      packedNetmail("second", "\x01MSGID: 2:450/10 2\rtwo\r")};
  const std::string packet = packetBytes(messages);
  // Holds the offset just past each message, counted from the start of the packet. With a header
  // of H bytes and messages of 60 and 62 bytes, the entries are H+60 and H+122.
  std::vector<size_t> messageEnds;
  size_t end = sizeof(PacketHeader);
  for (const PackedMessage& m : messages) messageEnds.push_back(end += m.bytes().size());

  // A run on the uncut packet supplies the reference messages. The size check makes sure there is
  // one for each packed message before the loop indexes into them.
  TempDir whole;
  writeMinimalNode(whole);
  whole.write("in/a.pkt", packet);
  // The keep file only makes the target directory exist; its name is not a message name, so
  // storedMessages passes over it.
  whole.write("net/keep", "");
  ASSERT_EQ(runKelvane(whole, {"/Q", "/U", "in", "net"}).status, 0);
  const std::vector<std::string> expected = storedMessages(whole, "net");
  ASSERT_EQ(expected.size(), messages.size());

  // Cuts run from an empty file up to a packet lacking just its last byte; the full length is
  // already covered by the reference run. Each cut gets a fresh directory, so no result depends on
  // an earlier one.
  for (size_t cut = 0; cut < packet.size(); ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    TempDir dir;
    writeMinimalNode(dir);
    const std::string bytes = packet.substr(0, cut);
    dir.write("in/a.pkt", bytes);
    dir.write("net/keep", "");
    ASSERT_EQ(runKelvane(dir, {"/Q", "/U", "in", "net"}).status, 0);

    std::vector<std::string> written = storedMessages(dir, "net");
    // Counts the messages that end at or before the cut. With ends at H+60 and H+122, a cut at
    // H+59 gives 0, at H+60 gives 1 and at H+121 still gives 1.
    size_t wholeMessages = 0;
    while (wholeMessages < messageEnds.size() && messageEnds[wholeMessages] <= cut) ++wholeMessages;
    // More messages than the whole ones are accepted here, because a message with cut text may be
    // written as well. The exact count is required further down, when the packet has been removed.
    ASSERT_GE(written.size(), wholeMessages);
    for (size_t i = 0; i < wholeMessages; ++i) EXPECT_EQ(written[i], expected[i]);

    // The first message that is not whole starts where the last whole one ends, or right after the
    // packet header if there is none.
    size_t cutMessageStart =
        wholeMessages == 0 ? sizeof(PacketHeader) : messageEnds[wholeMessages - 1];
    // A cut counts as inside a message only once that message's fixed header is complete. A cut
    // within the header itself leaves this false, and then no particular name is demanded for the
    // packet.
    bool cutInsideAMessage =
        wholeMessages < messages.size() && cut >= cutMessageStart + sizeof(PackedMessageHeader);
    if (dir.exists("in/a.pkt") || dir.exists("in/a.bad")) {
      EXPECT_EQ(dir.read(dir.exists("in/a.pkt") ? "in/a.pkt" : "in/a.bad"), bytes);
      std::vector<std::string> log = logLines(dir);
      // A packet that stays must have a logged reason. "Nothing to do" does not count as one,
      // since it also appears when unpacking went well and no mail was found to scan.
      EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
        return line[0] == '!' || (line[0] == '^' && line != "^ KLVN  Nothing to do");
      }));
    } else {
      EXPECT_FALSE(cutInsideAMessage);
      EXPECT_EQ(written.size(), wholeMessages);
    }
    if (cutInsideAMessage) {
      EXPECT_TRUE(dir.exists("in/a.bad"));
    }
  }
}

// Outbound, JAM and netmail directories on a disk that has become read-only:
// each action logs its failure and the packets, bases and messages already
// there stay as they were. With the mailer's flags honoured (as by default)
// no node can be had: the message stays for a later run, and a DELETE after
// PACK does not remove it.
TEST(FaultInjection, DirectoriesThatCannotBeWritten) {
  TempDir dir;
  SmallDisk disk(dir, "ro", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeMinimalNode(dir);
  writeDomains(dir, {defaultDomain(dir.file("ro/outbound"))});
  writeNodeIndex(dir, {{2, 450, 1, 0}, {2, 450, 20, 0}});
  writeScripts(dir, {"s.scr"});
  dir.write("post.tpl", "Report\r");
  // NOBUSYSYSTEMFLAGS lets PACK, PACKPKT and FREQ go on without a busy flag, so on the read-only
  // disk each one reaches its own file and logs its own failure.
  dir.write("s.scr",
            "NOBUSYSYSTEMFLAGS\nPACK\nPACKPKT\nFREQ\n"
            "WRITETOJAMECHO ro/jam/local \"Robot\" 2:450/1 \"All\" post.tpl \"Weekly\"\n"
            "COPY ro/net\nOUTLOG still here\n");
  MessageFixture message;
  message.from("Ann", 450, 1).to("Bob", 450, 20).subject("test").attribute(0x0001);
  message.kludge("INTL 2:450/20 2:450/1").kludge("MSGID: 2:450/1 00000001").line("Hello");
  dir.write("ro/jam/keep", "");
  dir.write("ro/net/keep", "");
  dir.write("1.msg", message.bytes());
  // The first run has a writable disk and creates the files that the second run must then leave
  // untouched.
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  // The directory walk yields full paths while dir.read takes names below the test directory. The
  // conversion works on the text of the paths alone.
  auto relative = [&](const std::filesystem::path& path) {
    return path.lexically_relative(dir.path());
  };
  std::map<std::string, std::string> before;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir.file("ro")))
    if (entry.is_regular_file()) before[entry.path()] = dir.read(relative(entry.path()));
  // Without this count the later comparison could pass with little or nothing to compare. The two
  // keep files are among the 11.
  ASSERT_EQ(before.size(), 11u);  // packets, flow and request files, the JAM base, the copy
  ASSERT_TRUE(disk.makeReadOnly());

  // The log lies outside the small disk and stays writable. Removing it leaves only the second
  // run's lines to compare.
  std::remove(dir.file("kelvane.log").c_str());
  message.kludge("MSGID: 2:450/1 00000002");
  dir.write("2.msg", message.bytes());
  ASSERT_EQ(runKelvane(dir, {"/Q", "/F", "2.msg"}).status, 0);
  for (const auto& [path, bytes] : before) EXPECT_EQ(dir.read(relative(path)), bytes) << path;
  EXPECT_EQ(dir.read("2.msg"), message.bytes());
  // The name is net and node as four hex digits each: 450 is 01c2 and 20 is 0014.
  const std::string outbound = dir.file("ro/outbound/01c20014");
  // The lines follow the order of the script, and the last one shows that no failure stopped it.
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "! KLVN 2.msg Can't create " + outbound + ".out",
                               "! KLVN 2.msg Can't create " + outbound + ".pkt",
                               "! KLVN 2.msg Can't create " + outbound + ".req",
                               "! KLVN 2.msg Can't Create JAM Base",
                               "! KLVN 2.msg Can't copy message",
                               "- KLVN 2.msg still here",
                           }));

  std::remove(dir.file("kelvane.log").c_str());
  // This script lacks NOBUSYSYSTEMFLAGS, so PACK fails at the .bsy file before it tries any
  // packet. The missing line for DELETE and the unchanged 2.msg show that the rest of the script
  // was not carried out.
  dir.write("s.scr", "PACK\nDELETE\n");
  ASSERT_EQ(runKelvane(dir, {"/Q", "/F", "2.msg"}).status, 0);
  EXPECT_EQ(dir.read("2.msg"), message.bytes());
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 2.msg Can't create " + outbound +
                                                     ".bsy, message left for the next run"}));
}

// A message that cannot be written whole is removed again and its packet
// stays for the next run; the messages before it stay written.
TEST(FaultInjection, UnpackingOntoAFullDisk) {
  TempDir dir;
  writeMinimalNode(dir);
  writeScripts(dir, {"s.scr"});
  dir.write("s.scr", "");
  // The second body is twice kSizeLimit, so it cannot be written in full, while the small one
  // before it can.
  const std::string packet = packetBytes(
      {packedNetmail("small", "one\r"), packedNetmail("big", std::string(2 * kSizeLimit, 'x'))});
  dir.write("in/a.pkt", packet);
  dir.write("net/keep", "");
  ASSERT_EQ(runKelvaneLimited(dir, {"/Q", "/U", "in", "net"}).status, 0);
  // The packet keeps its .pkt name rather than becoming .bad, because the fault lies with the
  // target and not with the packet.
  EXPECT_EQ(dir.read("in/a.pkt"), packet);
  EXPECT_EQ(storedMessages(dir, "net").size(), 1u);
  EXPECT_FALSE(dir.exists("net/2.msg"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "# KLVN  Unpacking in/a.pkt",
                               "! KLVN  Can't Create New Message",
                               "^ KLVN  Nothing to do",
                           }));
}

// The scanned netmail directory itself read-only: a message that cannot be
// opened for update is logged and left alone, so no action half-happens.
TEST(FaultInjection, ANetmailDirectoryThatCannotBeWritten) {
  TempDir dir;
  SmallDisk disk(dir, "net", "1m");
  if (!disk.mounted()) GTEST_SKIP() << "mounting a small tmpfs needs root";
  writeNodeScanning(dir, "net/*.msg");
  writeScripts(dir, {"s.scr"});
  dir.write("bounce.tpl", "Bounced\r");
  dir.write("s.scr", "SETHLD\nBOUNCE bounce.tpl\nMOVE moved\nDELETE\nOUTLOG still here\n");
  dir.write("net/1.msg", quietMessage());
  // This directory is outside the read-only disk, so MOVE could have put a copy here. That it
  // stays without 1.msg shows MOVE never started.
  dir.write("moved/keep", "");
  ASSERT_TRUE(disk.makeReadOnly());

  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  EXPECT_EQ(dir.read("net/1.msg"), quietMessage());
  EXPECT_FALSE(dir.exists("moved/1.msg"));
  // Not even the OUTLOG line appears, so the message is given up before the first script command.
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN net/1.msg Can't open this message"}));
}
