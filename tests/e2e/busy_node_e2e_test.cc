// The outbound as the mailer shares it: nodes the mailer holds, flags that
// never go away, and outbound directories that vanish during a run.
#include <chrono>
#include <filesystem>

#include "tests/e2e/outbound_node.h"

namespace {
struct BusyNode : OutboundNode {
  // Messages to Bob at 2:450/20, each with its own MSGID.
  void writeMessages(int count) {
    for (int i = 1; i <= count; ++i)
      dir.write(std::to_string(i) + ".msg", netmail(0x0101, i).bytes());
  }
};
}  // namespace

// A mailer's flag that never goes away holds up one node for 60 seconds in
// a run, not every message after it: the node's messages stay as they were
// for the next run (the DELETE after PACK does not run), other nodes'
// messages are packed.
TEST_F(BusyNode, AFlagThatNeverGoesAwayLeavesItsMessagesForTheNextRun) {
  writeMessages(2);
  MessageFixture elsewhere;
  elsewhere.from("Ann", 450, 10).to("Carl", 234, 5).subject("Report").attribute(0x0101);
  elsewhere.kludge("INTL 1:234/5 2:450/10").kludge("MSGID: 2:450/10 00000003").line("Hello");
  dir.write("3.msg", elsewhere.bytes());
  dir.write("outbound/01c20014.bsy", "");  // a live session's, as far as anyone can tell
  const std::string first = dir.read("1.msg"), second = dir.read("2.msg");

  auto start = std::chrono::steady_clock::now();
  ASSERT_EQ(run("PACK\nSETSNT\nDELETE\n").status, 0);
  auto seconds =
      std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start)
          .count();
  EXPECT_GE(seconds, 59);
  EXPECT_LT(seconds, 90);
  EXPECT_EQ(dir.read("1.msg"), first);
  EXPECT_EQ(dir.read("2.msg"), second);
  EXPECT_FALSE(dir.exists("3.msg"));
  EXPECT_EQ(dir.read("outbound/01c20014.bsy"), "");
  EXPECT_FALSE(dir.exists("outbound/01c20014.out"));
  EXPECT_EQ(parsePacket(dir.read("outbound.001/00ea0005.out")).messages.size(), 1u);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "^ KLVN 1.msg Node 2:450/20 busy, message left for the next run",
                               "^ KLVN 2.msg Node 2:450/20 busy, message left for the next run",
                               "+ KLVN 3.msg Message From 2:450/10 to 1:234/5 Packed to 1:234/5",
                               "# KLVN 3.msg Seting SNT Flag",
                               "# KLVN 3.msg Erased",
                           }));

  // The mailer was killed: its flag names a process that is gone.
  std::remove(dir.file("kelvane.log").c_str());
  dir.write("outbound/01c20014.bsy", "999999999\n");
  ASSERT_EQ(run("PACK\nDELETE\n").status, 0);
  EXPECT_FALSE(dir.exists("1.msg"));
  EXPECT_FALSE(dir.exists("outbound/01c20014.bsy"));
  EXPECT_EQ(parsePacket(dir.read("outbound/01c20014.out")).messages.size(), 2u);
  EXPECT_EQ(logLines(dir)[0], "! KLVN 1.msg Removed stale busy flag " +
                                  dir.file("outbound/01c20014.bsy") +
                                  " (process 999999999 is gone)");
}

// NOBUSYSYSTEMFLAGS is the operator's word that no mailer reads this
// outbound meanwhile: the actions write at once and touch no flag.
TEST_F(BusyNode, NoBusySystemFlagsWritesWithoutWaiting) {
  writeMessages(1);
  dir.write("outbound/01c20014.bsy", "");
  dir.write("outbound/01c20014.csy", "");
  ASSERT_EQ(run("NOBUSYSYSTEMFLAGS\nPACK\nATTACH\nFREQ\n").status, 0);
  EXPECT_EQ(parsePacket(dir.read("outbound/01c20014.out")).messages.size(), 1u);
  EXPECT_TRUE(dir.exists("outbound/01c20014.flo"));
  EXPECT_TRUE(dir.exists("outbound/01c20014.req"));
  EXPECT_EQ(dir.read("outbound/01c20014.bsy"), "");
  EXPECT_EQ(dir.read("outbound/01c20014.csy"), "");
}

// Another program (a cleaner, the mailer) removes the zone's directory in
// the middle of a run: PACK, ATTACH and FREQ to points whose .pnt directory
// the run never made make every directory they need again, so the DELETE
// after them loses nothing.
TEST_F(BusyNode, AZoneDirectoryRemovedDuringTheRunIsMadeAgain) {
  writeMessages(1);
  ASSERT_EQ(run("PACK\nEXEC rm -rf outbound\nPACK O 2:450/20.5\nATTACH F 2:450/20.6\n"
                "FREQ 2:450/20.7\nBUSYSYSTEMUNSET 2:450/20.8\nDELETE\n")
                .status,
            0);
  EXPECT_FALSE(dir.exists("1.msg"));
  EXPECT_EQ(parsePacket(dir.read("outbound/01c20014.pnt/00000005.out")).messages.size(), 1u);
  EXPECT_TRUE(dir.exists("outbound/01c20014.pnt/00000006.flo"));
  EXPECT_EQ(dir.read("outbound/01c20014.pnt/00000007.req"), "Report\n");
  EXPECT_TRUE(dir.exists("outbound/01c20014.pnt"));
  for (const std::string& line : logLines(dir))
    EXPECT_EQ(line.find("Can't"), std::string::npos) << line;
}

// A packet PACKPKT was about to publish appears meanwhile (written by
// another program): the message goes into that packet, and the flow file
// PACKPKT had made for its own is removed, not left empty for the mailer
// to call the node over.
TEST_F(BusyNode, APacketThatAppearsMeanwhileLeavesNoEmptyFlowFile) {
  writeMessages(1);
  dir.write("spare.pkt", packetBytes({}));
  ASSERT_EQ(run("PACK\nEXEC cp spare.pkt outbound/01c20015.pkt\nPACKPKT F 2:450/21\n").status, 0);
  EXPECT_EQ(parsePacket(dir.read("outbound/01c20015.pkt")).messages.size(), 1u);
  EXPECT_FALSE(dir.exists("outbound/01c20015.flo"));
}

// A try says that the run would wait, and waits for nothing.
TEST_F(BusyNode, ATryShowsTheWaitForABusyNode) {
  writeMessages(1);
  dir.write("outbound/01c20014.csy", "");
  writeConfig(dir, config);
  dir.write("test.scr", "PACK\n");
  writeScripts(dir, {"test.scr"});
  RunResult tried = runProgram(KELCHECK_BIN, dir, {"--try", "1.msg"});
  EXPECT_EQ(tried.status, 0);
  EXPECT_NE(tried.console.find("test.scr:1: PACK\n"
                               "    would wait up to 60 s while " +
                               dir.file("outbound/01c20014") +
                               " is busy\n"
                               "    would append to "),
            std::string::npos)
      << tried.console;
  EXPECT_FALSE(dir.exists("outbound/01c20014.out"));
  EXPECT_FALSE(dir.exists("outbound/01c20014.bsy"));
}
