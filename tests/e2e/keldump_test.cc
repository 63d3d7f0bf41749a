// keldump on packets and JAM bases written by the tracker and by a peer.
#include <filesystem>

#include "tests/e2e/outbound_node.h"
#include "tests/e2e/peers.h"

namespace {
// Adds nothing to the outbound fixture; it gives these tests a suite name of their own.
struct Keldump : OutboundNode {};

// A plain substring test, so expected texts can stop short of values that may vary: "Type-2
// packet, " ends just before the byte count.
bool has(const std::string& console, const std::string& part) {
  return console.find(part) != std::string::npos;
}
}  // namespace

TEST_F(Keldump, ShowsAPacketTheTrackerPacked) {
  dir.write("1.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("PACK\n").status, 0);
  // The outbound name is the destination's net and node in hex, four digits each: for 2:450/20,
  // 450 is 01c2 and 20 is 0014.
  RunResult shown = runProgram(KELDUMP_BIN, dir, {"outbound/01c20014.out"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(has(shown.console, "== outbound/01c20014.out\nType-2 packet, ")) << shown.console;
  EXPECT_TRUE(has(shown.console, "  orig 2:450/1.0  dest 2:450/20.0\n")) << shown.console;
  // The packet header takes 58 bytes, counted from 0, so the first message begins at 58.
  EXPECT_TRUE(has(shown.console, "Message 1 at offset 58\n")) << shown.console;
  EXPECT_TRUE(has(shown.console, "  dateTime \"" + std::string(kMessageDate) + "\"\n"));
  EXPECT_TRUE(has(shown.console, "End of packet at offset ")) << shown.console;

  // The same bytes under a name that says nothing are known by their content.
  std::filesystem::copy_file(dir.file("outbound/01c20014.out"), dir.file("anything"));
  shown = runProgram(KELDUMP_BIN, dir, {"anything"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(has(shown.console, "Type-2 packet, ")) << shown.console;
}

TEST_F(Keldump, ShowsAJamBaseByAnyOfItsNames) {
  dir.write("post.tpl", "Report for ~T\r");
  dir.write("1.msg", netmail(0x0001).bytes());
  // Written so that the jam directory exists before the script runs; the base itself is made by
  // WRITETOJAMECHO.
  dir.write("jam/keep", "");
  ASSERT_EQ(run("WRITETOJAMECHO jam/local \"Kelvane Robot\" 2:450/1 \"All\" post.tpl \"Weekly\"\n")
                .status,
            0);
  // The bare base name, the header file and the text file must all lead to the same heading and
  // the same dump.
  for (const char* name : {"jam/local", "jam/local.jhr", "jam/local.jdt"}) {
    RunResult shown = runProgram(KELDUMP_BIN, dir, {name});
    EXPECT_EQ(shown.status, 0) << name;
    EXPECT_TRUE(has(shown.console, "== jam/local\nJAM base: ")) << shown.console;
    EXPECT_TRUE(has(shown.console, "    SENDERNAME \"Kelvane Robot\"\n")) << shown.console;
    EXPECT_TRUE(has(shown.console, "    SUBJECT \"Weekly\"\n")) << shown.console;
    // The ~T of post.tpl has been filled in as Bob, and the template's closing \r shows as <CR>.
    EXPECT_TRUE(has(shown.console, "  text   \"Report for Bob\" <CR>\n")) << shown.console;
    EXPECT_TRUE(has(shown.console, "Index, 1 records\n")) << shown.console;
  }
}

TEST_F(Keldump, ExitStatuses) {
  dir.write("notes.txt", "plain words");
  EXPECT_EQ(runProgram(KELDUMP_BIN, dir).status, 2);
  // The missing file doesn't end the run: notes.txt after it is still looked at and reported, and
  // the status covers both.
  RunResult shown = runProgram(KELDUMP_BIN, dir, {"missing.pkt", "notes.txt"});
  EXPECT_EQ(shown.status, 1);
  EXPECT_EQ(shown.console,
            "missing.pkt: can't read it\n== notes.txt\nnotes.txt: not a kind of file this tool "
            "knows\n");
  // Ten bytes are 48 short of the header. The damage is told in the dump and the status stays 0,
  // unlike the 1 for a file of unknown kind.
  dir.write("cut.pkt", std::string(10, '\0'));
  shown = runProgram(KELDUMP_BIN, dir, {"cut.pkt"});
  EXPECT_EQ(shown.status, 0);
  EXPECT_EQ(shown.console,
            "== cut.pkt\nType-2 packet, 10 bytes\n"
            "Broken at offset 0: the packet header needs 58 bytes, 10 are left\n");
}

TEST_F(Keldump, ShowsAPacketCrashwriteMade) {
  REQUIRE_PEER(crashwrite, "crashwrite");
  dir.write("text.txt", "Hello there\rSecond line\r");
  std::filesystem::create_directories(dir.file("written"));
  runProgram(
      *crashwrite, dir,
      {"DIR", dir.file("written"), "FROMNAME", "John Doe", "FROMADDR", "2:450/10.5", "TONAME",
       "SysOp", "TOADDR", "2:450/1", "SUBJECT", "Greetings", "TEXT", dir.file("text.txt")});
  // The test doesn't name the packet, so it lists the directory. The status of crashwrite isn't
  // looked at; the count of exactly one is what catches a failed run, and it must come before
  // packets[0] is used.
  std::vector<std::string> packets;
  for (const auto& entry : std::filesystem::directory_iterator(dir.file("written")))
    packets.push_back(entry.path().string());
  ASSERT_EQ(packets.size(), 1u);
  RunResult shown = runProgram(KELDUMP_BIN, dir, {packets[0]});
  EXPECT_EQ(shown.status, 0);
  EXPECT_TRUE(has(shown.console, "  fromUserName \"John Doe\"\n")) << shown.console;
  EXPECT_TRUE(has(shown.console, "  toUserName \"SysOp\"\n")) << shown.console;
  EXPECT_TRUE(has(shown.console, "  subject \"Greetings\"\n")) << shown.console;
  EXPECT_TRUE(has(shown.console, "  text   \"Hello there\" <CR>\n")) << shown.console;
  EXPECT_TRUE(has(shown.console, "End of packet at offset ")) << shown.console;
  // "Broken" opens the line keldump prints for a damaged packet, as for cut.pkt in ExitStatuses.
  EXPECT_FALSE(has(shown.console, "Broken")) << shown.console;
}
