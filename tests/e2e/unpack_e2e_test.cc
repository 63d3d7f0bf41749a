// kelvane /U: packets of one directory become stored messages in another.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "common/fields.h"
#include "tests/e2e/support.h"
#include "tests/packet_fixture.h"

namespace {
struct Unpacking : testing::Test {
  TempDir dir;
  MainConfig config = defaultMainConfig();

  Unpacking() {
    setFieldText(config.mainAddress, "2:450/1");
    writeDomains(dir, {defaultDomain(dir.file("outbound"))});
    dir.write("empty.scr", "");
    writeScripts(dir, {"empty.scr"});
    writeNodeIndex(dir, {{2, 450, 1, 0}});
    dir.write("net/keep", "");
    std::remove(dir.file("net/keep").c_str());
  }

  RunResult unpack(const std::string& from = "in", const std::string& to = "net") {
    writeConfig(dir, config);
    return runKelvane(dir, {"/Q", "/U", from, to});
  }

  // The exit status of kelvane with its heap and other data held to bytes.
  int runWithMemory(size_t bytes, const std::vector<std::string>& args) {
    writeConfig(dir, config);
    return runKelvaneWithLimit(dir, args, RLIMIT_DATA, bytes).status;
  }

  static PackedMessage message(const std::string& text, uint16_t attribute = 0x0001) {
    PackedMessage m = packedNetmail("Report", text);
    m.header.destNode = 20;
    m.header.destNet = 451;
    m.header.attribute = attribute;
    m.header.cost = 7;
    return m;
  }

  StoredMessageHeader stored(const std::string& name) const {
    StoredMessageHeader header;
    std::memset(&header, 0xEE, sizeof header);
    std::string bytes = dir.read(name);
    if (bytes.size() >= sizeof header) std::memcpy(&header, bytes.data(), sizeof header);
    return header;
  }
  std::string text(const std::string& name) const { return dir.read(name).substr(190); }
};

}  // namespace

TEST_F(Unpacking, PacketsInNameOrderBecomeMessagesAndGo) {
  dir.write("in/b.pkt", packetBytes({message("second\r")}));
  dir.write("in/a.pkt", packetBytes({message("first\r\x01Via x\r", 0x0181), message("")}));
  dir.write("in/notes.txt", "not a packet");
  ASSERT_EQ(unpack().status, 0);

  StoredMessageHeader header = stored("net/1.msg");
  StoredMessageHeader expected;
  std::memset(&expected, 0, sizeof expected);
  setFieldText(expected.fromUserName, "Ann");
  setFieldText(expected.toUserName, "Bob");
  setFieldText(expected.subject, "Report");
  setFieldText(expected.dateTime, "05 Mar 98  07:08:09");
  expected.destNode = 20;
  expected.origNode = 10;
  expected.cost = 7;
  expected.origNet = 450;
  expected.destNet = 451;
  expected.attribute = 0x0001;  // Kill/Sent and Local cleared
  EXPECT_EQ(std::memcmp(&header, &expected, sizeof header), 0);
  EXPECT_EQ(text("net/1.msg"), std::string("first\r\x01Via x\r\0", 14));
  EXPECT_EQ(text("net/2.msg"), std::string(1, '\0'));
  EXPECT_EQ(text("net/3.msg"), std::string("second\r\0", 8));
  EXPECT_FALSE(dir.exists("net/4.msg"));
  EXPECT_FALSE(dir.exists("in/a.pkt"));
  EXPECT_FALSE(dir.exists("in/b.pkt"));
  EXPECT_TRUE(dir.exists("in/notes.txt"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "# KLVN  Unpacking in/a.pkt",
                               "# KLVN  Unpacking in/b.pkt",
                               "^ KLVN  Nothing to do",
                           }));
}

TEST_F(Unpacking, AttributeFilterKeepsOnlyWhatAStoredMessageMayCarry) {
  const std::pair<uint16_t, uint16_t> cases[] = {
      {0xFFFF, 0x7413}, {0x0183, 0x0003}, {0x8BEC, 0x0000}, {0x7413, 0x7413}};
  std::vector<PackedMessage> messages;
  for (const auto& [packed, kept] : cases) messages.push_back(message("x\r", packed));
  for (PackedMessage& m : messages) m.subject = "a";  // attach subjects stay one word
  dir.write("in/a.pkt", packetBytes(messages));
  ASSERT_EQ(unpack().status, 0);
  for (size_t i = 0; i < std::size(cases); ++i)
    EXPECT_EQ(stored("net/" + std::to_string(i + 1) + ".msg").attribute, cases[i].second) << i;
}

TEST_F(Unpacking, AttachedFilesAreTakenFromThePacketDirectory) {
  PackedMessage attach = message("files\r", 0x0011);
  attach.subject = "c:/in/a.zip  b.zip";
  PackedMessage plain = message("text\r");
  plain.subject = "c:/in/a.zip b.zip";
  dir.write("in/a.pkt", packetBytes({attach, plain}));
  ASSERT_EQ(unpack("in/").status, 0);
  EXPECT_EQ(fieldText(stored("net/1.msg").subject), "in/a.zip in/b.zip");
  EXPECT_EQ(fieldText(stored("net/2.msg").subject), "c:/in/a.zip b.zip");

  dir.write("in/b.pkt", packetBytes({attach}));
  ASSERT_EQ(unpack(dir.file("in")).status, 0);
  EXPECT_EQ(fieldText(stored("net/3.msg").subject),
            dir.file("in/a.zip") + " " + dir.file("in/b.zip"));
}

// A piece that names no file, or whose path would not fit the 71 characters
// of the subject, is dropped whole: never "in/", "in/.." or a cut path.
TEST_F(Unpacking, AttachPiecesThatNameNoFileOrDoNotFitAreDropped) {
  const std::string fits(68, 'f'), tooLong(69, 'l');
  const struct {
    std::string packed, subject;
    std::vector<std::string> dropped;
  } cases[] = {
      {"a.zip c:/x/b.zip", "in/a.zip in/b.zip", {}},
      {"/ .. . c:/x/ x/.. ../a.zip", "in/a.zip", {"/", "..", ".", "c:/x/", "x/.."}},
      {fits + " b", "in/" + fits, {"b"}},
      {tooLong + " b", "in/b", {tooLong}},
      {"..", "", {".."}},
  };
  std::vector<PackedMessage> messages;
  for (const auto& c : cases) {
    messages.push_back(message("files\r", 0x0011));
    messages.back().subject = c.packed;
  }
  dir.write("in/a.pkt", packetBytes(messages));
  ASSERT_EQ(unpack().status, 0);
  std::vector<std::string> logged = {"# KLVN  Unpacking in/a.pkt"};
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(fieldText(stored("net/" + std::to_string(i + 1) + ".msg").subject), cases[i].subject)
        << cases[i].packed;
    for (const std::string& piece : cases[i].dropped)
      logged.push_back("^ KLVN  Attached file " + piece + " dropped");
  }
  logged.push_back("^ KLVN  Nothing to do");
  EXPECT_EQ(logLines(dir), logged);
}

TEST_F(Unpacking, LongStringsAreCutAndTheRestReadOn) {
  // 254 characters are kept, the 255th dropped; what follows is the next string.
  PackedMessage m = message("");
  m.toName = std::string(254, 'T') + "X" + "Carl";
  m.fromName = "Subject";
  m.subject = "Body";
  dir.write("in/a.pkt", packetBytes({m}));
  ASSERT_EQ(unpack().status, 0);
  StoredMessageHeader header = stored("net/1.msg");
  EXPECT_EQ(fieldText(header.toUserName), std::string(35, 'T'));
  EXPECT_EQ(fieldText(header.fromUserName), "Carl");
  EXPECT_EQ(fieldText(header.subject), "Subject");
  EXPECT_EQ(text("net/1.msg"), std::string("Body\0", 5));
  EXPECT_FALSE(dir.exists("net/2.msg"));
  EXPECT_FALSE(dir.exists("in/a.pkt"));
}

// A packet that stays is read through first and writes nothing, so that
// run after run leaves no copies of its netmail.
TEST_F(Unpacking, PacketsThatStayWhereTheyAreWriteNothing) {
  const std::string echo = packetBytes({message("net\r"), message("area:LOCAL.ECHO\rhi\r")});
  dir.write("in/a.pkt", echo);
  dir.write("in/b.pkt", packetBytes({message("typed\r")}, 0));
  dir.write("in/c.pkt/not-a-file", "");
  for (int run = 0; run < 2; ++run) {
    ASSERT_EQ(unpack().status, 0);
    EXPECT_FALSE(dir.exists("net/1.msg")) << run;
    EXPECT_EQ(dir.read("in/a.pkt"), echo);
    EXPECT_TRUE(dir.exists("in/b.pkt"));
    EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                                 "# KLVN  Unpacking in/a.pkt",
                                 "^ KLVN  PKT contains echomail",
                                 "# KLVN  Unpacking in/b.pkt",
                                 "^ KLVN  Not a Type-2 packet",
                                 "# KLVN  Unpacking in/c.pkt",
                                 "! KLVN  Can't open in/c.pkt",
                                 "^ KLVN  Nothing to do",
                             }));
    std::remove(dir.file("kelvane.log").c_str());
  }
}

TEST_F(Unpacking, PacketEndsAtItsClosingWordOrAShortHeader) {
  // Transfer padding after the closing word, and a packet cut inside a message header.
  dir.write("in/a.pkt", packetBytes({message("one\r")}) + std::string("\0\x1a\x1a", 3));
  std::string cut = packetBytes({message("two\r")});
  dir.write("in/b.pkt", cut.substr(0, cut.size() - 2) + std::string(9, '\2'));
  ASSERT_EQ(unpack().status, 0);
  EXPECT_EQ(text("net/1.msg"), std::string("one\r\0", 5));
  EXPECT_EQ(text("net/2.msg"), std::string("two\r\0", 5));
  EXPECT_FALSE(dir.exists("net/3.msg"));
  EXPECT_FALSE(dir.exists("in/a.pkt"));
  EXPECT_FALSE(dir.exists("in/b.pkt"));
}

// Bytes after the closing word may be mail that was not read, and a message
// cut by the packet's end is not whole: such packets go aside under the next
// free ".bad" name, never over another file, so that no later run unpacks
// them again.
TEST_F(Unpacking, DamagedPacketsAreSetAsideOnce) {
  const std::string trailing = packetBytes({message("one\r")}) + "more mail";
  const std::string cut = packetBytes({message("two\r")}).substr(0, 58 + 14 + 20 + 4 + 4 + 7 + 2);
  const std::string headerOnly = packetBytes({}).substr(0, 40);
  dir.write("in/a.pkt", trailing);
  dir.write("in/b.pkt", cut);
  dir.write("in/b.bad", "an earlier one");
  dir.write("in/b.1.bad", "and another");
  dir.write("in/c.pkt", headerOnly);
  for (int run = 0; run < 2; ++run) ASSERT_EQ(unpack().status, 0);
  EXPECT_EQ(text("net/1.msg"), std::string("one\r\0", 5));
  EXPECT_EQ(text("net/2.msg"), std::string("tw\0", 3));  // written as far as it goes
  EXPECT_FALSE(dir.exists("net/3.msg"));
  EXPECT_FALSE(dir.exists("in/a.pkt"));
  EXPECT_FALSE(dir.exists("in/b.pkt"));
  EXPECT_FALSE(dir.exists("in/c.pkt"));
  EXPECT_EQ(dir.read("in/a.bad"), trailing);
  EXPECT_EQ(dir.read("in/b.bad"), "an earlier one");
  EXPECT_EQ(dir.read("in/b.1.bad"), "and another");
  EXPECT_EQ(dir.read("in/b.2.bad"), cut);
  EXPECT_EQ(dir.read("in/c.bad").size(), 40u);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "# KLVN  Unpacking in/a.pkt",
                               "! KLVN  Damaged packet in/a.pkt kept as in/a.bad",
                               "# KLVN  Unpacking in/b.pkt",
                               "! KLVN  Damaged packet in/b.pkt kept as in/b.2.bad",
                               "# KLVN  Unpacking in/c.pkt",
                               "! KLVN  Damaged packet in/c.pkt kept as in/c.bad",
                               "^ KLVN  Nothing to do",
                               "^ KLVN  No PKT files found",
                               "^ KLVN  Nothing to do",
                           }));
}

// Where no name is free, nothing of the damaged packet is written: it stays
// as it is for the operator, and no run writes its messages again and again.
TEST_F(Unpacking, ADamagedPacketWithNoFreeNameWritesNothing) {
  const std::string trailing = packetBytes({message("one\r")}) + "more mail";
  dir.write("in/a.pkt", trailing);
  dir.write("in/a.bad", "");
  for (int number = 1; number < 1000; ++number)
    dir.write("in/a." + std::to_string(number) + ".bad", "");
  for (int run = 0; run < 2; ++run) ASSERT_EQ(unpack().status, 0);
  EXPECT_FALSE(dir.exists("net/1.msg"));
  EXPECT_EQ(dir.read("in/a.pkt"), trailing);
  EXPECT_FALSE(dir.exists("in/a.1000.bad"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "# KLVN  Unpacking in/a.pkt",
                               "! KLVN  Damaged packet in/a.pkt kept",
                               "^ KLVN  Nothing to do",
                               "# KLVN  Unpacking in/a.pkt",
                               "! KLVN  Damaged packet in/a.pkt kept",
                               "^ KLVN  Nothing to do",
                           }));
}

TEST_F(Unpacking, NumberingFollowsLastreadAndExistingMessages) {
  config.updateLastread = 1;
  dir.write("net/5.msg", "old");
  dir.write("net/12.msg.bak", "");
  dir.write("net/lastread", std::string("\x09\x00", 2));
  dir.write("in/a.pkt", packetBytes({message("1\r"), message("2\r")}));
  ASSERT_EQ(unpack().status, 0);
  EXPECT_EQ(text("net/13.msg"), std::string("1\r\0", 3));
  EXPECT_EQ(text("net/14.msg"), std::string("2\r\0", 3));
  EXPECT_EQ(dir.read("net/lastread"), std::string("\x0e\x00", 2));
  EXPECT_EQ(dir.read("net/5.msg"), "old");
}

TEST_F(Unpacking, NothingToUnpackOrNowhereToWrite) {
  ASSERT_EQ(unpack().status, 0);
  EXPECT_EQ(logLines(dir)[0], "^ KLVN  No PKT files found");

  std::remove(dir.file("kelvane.log").c_str());
  dir.write("in/a.pkt", packetBytes({message("1\r")}));
  ASSERT_EQ(unpack("in", "missing").status, 0);
  EXPECT_TRUE(dir.exists("in/a.pkt"));
  EXPECT_FALSE(dir.exists("missing"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "# KLVN  Unpacking in/a.pkt",
                               "! KLVN  Can't Create New Message",
                               "^ KLVN  Nothing to do",
                           }));
}

TEST_F(Unpacking, UnpackedMessagesAreScannedInTheSameRun) {
  dir.write("seen.scr", "OUTLOG seen\n");
  writeScripts(dir, {"seen.scr"});
  dir.write("in/a.pkt", packetBytes({message("1\r"), message("2\r")}));
  writeConfig(dir, config);
  ASSERT_EQ(runKelvane(dir, {"/Q", "/F", "net/*.msg", "/U", "in", "net"}).status, 0);
  std::vector<std::string> lines = logLines(dir);
  ASSERT_GE(lines.size(), 2u);
  EXPECT_EQ(lines[0], "# KLVN  Unpacking in/a.pkt");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "- KLVN net/1.msg seen"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "- KLVN net/2.msg seen"), lines.end());
}

// However long a text, the unpacker holds a piece of it at a time: 32 MB
// unpack whole with 8 MB of memory.
TEST_F(Unpacking, ALongTextIsWrittenInPieces) {
  std::string body(32 << 20, 'x');
  for (size_t i = 0; i < body.size(); i += 4093) body[i] = '\r';
  dir.write("in/a.pkt", packetBytes({message(body), message("after\r")}));
  ASSERT_EQ(runWithMemory(8 << 20, {"/Q", "/U", "in", "net"}), 0);
  EXPECT_TRUE(text("net/1.msg") == body + '\0');
  EXPECT_EQ(text("net/2.msg"), std::string("after\r\0", 7));
  EXPECT_FALSE(dir.exists("in/a.pkt"));
  EXPECT_FALSE(dir.exists("kelvane.bsy"));
}

// Memory that runs out ends the run with status 2 through the one exit that
// removes the busy flag; the packet stays whole for the next run. With 1 MB
// the tracker starts and scans, but the unpacker's buffer cannot be had.
TEST_F(Unpacking, OutOfMemoryEndsWithStatusTwoAndKeepsThePacket) {
  const size_t limit = 1 << 20;
  const std::string packet = packetBytes({message("1\r")});
  dir.write("in/a.pkt", packet);
  ASSERT_EQ(runWithMemory(limit, {"/Q"}), 0);
  std::remove(dir.file("kelvane.log").c_str());

  EXPECT_EQ(runWithMemory(limit, {"/Q", "/U", "in", "net"}), 2);
  EXPECT_FALSE(dir.exists("kelvane.bsy"));
  EXPECT_EQ(dir.read("in/a.pkt"), packet);
  EXPECT_TRUE(std::filesystem::is_empty(dir.file("net")));
  EXPECT_EQ(logLines(dir), std::vector<std::string>{"! KLVN  Not Enough memmory."});
}

// Older kernels refuse to link an unnamed file by its descriptor without
// privileges: the refusal (made here by strace) turns the run to the file's
// /proc name, and every message is still published once.
TEST_F(Unpacking, ARefusedLinkByDescriptorFallsBackToTheProcName) {
  const char* strace = "/usr/bin/strace";
  if (access(strace, X_OK) != 0 ||
      runProgram(strace, dir, {"-f", "-o", "/dev/null", "true"}).status != 0)
    GTEST_SKIP() << "strace cannot trace here";
  dir.write("in/a.pkt", packetBytes({message("first\r"), message("second\r")}));
  writeConfig(dir, config);
  // The first link is the busy flag's, the second the first message's.
  RunResult result =
      runProgram(strace, dir,
                 {"-f", "-qq", "-o", dir.file("calls"), "-e", "trace=linkat", "-e",
                  "inject=linkat:error=ENOENT:when=2", KELVANE_BIN, "/Q", "/U", "in", "net"});
  ASSERT_EQ(result.status, 0);
  EXPECT_EQ(text("net/1.msg"), std::string("first\r\0", 7));
  EXPECT_EQ(text("net/2.msg"), std::string("second\r\0", 8));
  EXPECT_FALSE(dir.exists("net/3.msg"));
  EXPECT_FALSE(dir.exists("in/a.pkt"));
  std::string calls = dir.read("calls");
  EXPECT_NE(calls.find("\"net/1.msg\", AT_EMPTY_PATH) = -1 ENOENT"), std::string::npos) << calls;
  EXPECT_NE(calls.find("/proc/self/fd/"), std::string::npos) << calls;
  EXPECT_EQ(calls.find("\"net/2.msg\", AT_EMPTY_PATH"), std::string::npos) << calls;
}
