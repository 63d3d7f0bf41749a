// crashmail, another FidoNet tosser, reads the packets kelvane writes, and
// kelvane /U reads a packet crashmail's packet writer made.
#include <fstream>
#include <map>

#include "tests/e2e/outbound_node.h"
#include "tests/e2e/peers.h"

namespace {
// The base class is built first, so dir is ready when root is derived from it, and root is ready
// when the constructor writes the settings there.
struct CrashmailPeer : OutboundNode {
  std::string root = dir.file("cm");

  CrashmailPeer() { writeCrashmailPrefs(root); }

  // Stored messages crashmail wrote, by subject.
  std::map<std::string, std::pair<StoredMessageHeader, std::string>> tossedNetmail() const {
    std::map<std::string, std::pair<StoredMessageHeader, std::string>> found;
    for (const auto& entry : std::filesystem::directory_iterator(root + "/netmail")) {
      std::string bytes = dir.read("cm/netmail/" + entry.path().filename().string());
      // Other files may lie in the folder; one too short for a header is passed over, as copying a
      // header from it would read past its end.
      if (bytes.size() < sizeof(StoredMessageHeader)) continue;
      StoredMessageHeader header;
      std::memcpy(&header, bytes.data(), sizeof header);
      std::string text = bytes.substr(sizeof header);
      // The text ends at the first NUL; if there is none, find gives npos and the whole rest is
      // taken.
      found[fieldText(header.subject)] = {header, text.substr(0, text.find('\0'))};
    }
    return found;
  }
};

std::vector<std::string> filesIn(const std::string& directory) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(directory))
    names.push_back(entry.path().filename().string());
  return names;
}
}  // namespace

TEST_F(CrashmailPeer, TossesWhatPackAndMakePktWrote) {
  REQUIRE_PEER(crashmail, "crashmail");
  // MAKEPKT writes straight into crashmail's inbound, while the packet from PACK stays in the
  // outbound and is copied over later.
  setFieldText(config.pktOutbound, root + "/in");
  dir.write("note.tpl", "Dear ~T,\rthe tracker saw ~S.\r");
  dir.write("1.msg", netmail(0x0181).bytes());  // PVT K/S LOC
  MessageFixture appended = netmail(0x0001, 2);
  appended.subject("Appended");
  dir.write("2.msg", appended.bytes());
  // PACK runs for both messages and appends the second to the packet of the first. SUBJ lets just
  // the message with the subject "Report" go on, so each MAKEPKT line runs once.
  ASSERT_EQ(
      run("PACK\n"
          "SUBJ Report\n"
          "MAKEPKT \"Kelvane Robot\" 2:450/1 \"Bob\" 2:450/20 \"Notice\" netmail note.tpl "
          "2:450/20\n"
          "MAKEPKT \"Kelvane Robot\" 2:450/1 \"All\" 2:450/20 \"Echo post\" LOCAL.ECHO note.tpl "
          "2:450/20\n")
          .status,
      0);
  // crashmail takes only names of eight characters and ".pkt".
  std::filesystem::copy_file(dir.file("outbound/01c20014.out"), root + "/in/01c20014.pkt");
  // The copied packet and the two that MAKEPKT made, one with netmail and one for the echo.
  ASSERT_EQ(filesIn(root + "/in").size(), 3u);

  RunResult toss =
      runProgram(*crashmail, dir, {"SETTINGS", root + "/crashmail.prefs", "TOSS", "NOSECURITY"});
  std::string log = dir.read("cm/crashmail.log");
  // An empty inbound together with an empty folder for bad packets means that each packet was read
  // and accepted.
  EXPECT_TRUE(filesIn(root + "/in").empty()) << toss.console << log;
  EXPECT_TRUE(filesIn(root + "/bad").empty());
  // "rror" matches both "Error" and "error".
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  EXPECT_EQ(toss.console.find("rror"), std::string::npos) << toss.console;

  auto arrived = tossedNetmail();
  // Two messages came out of the packed file and one out of the made netmail packet; the echo post
  // goes to the JAM base instead.
  ASSERT_EQ(arrived.size(), 3u) << toss.console << log;
  EXPECT_NE(arrived["Appended"].second.find("Hello\r"), std::string::npos);
  // The references stay valid when arrived is indexed again below, since inserting into a map does
  // not move its elements.
  const auto& [packed, packedText] = arrived["Report"];
  EXPECT_EQ(fieldText(packed.fromUserName), "Ann");
  EXPECT_EQ(fieldText(packed.toUserName), "Bob");
  EXPECT_EQ(packed.origNet, 450);
  EXPECT_EQ(packed.origNode, 10);
  EXPECT_EQ(packed.destNode, 20);
  EXPECT_EQ(packed.attribute & 0x0001, 0x0001);  // Private survives
  EXPECT_EQ(packed.attribute & 0x0080, 0);       // Kill/Sent was cleared before packing
  EXPECT_NE(packedText.find("Hello\r"), std::string::npos) << packedText;
  // The Via line carries the address of the node that packed the message.
  EXPECT_NE(packedText.find("\x01Via 2:450/1 @"), std::string::npos) << packedText;

  const auto& [made, madeText] = arrived["Notice"];
  EXPECT_EQ(fieldText(made.fromUserName), "Kelvane Robot");
  EXPECT_EQ(fieldText(made.toUserName), "Bob");
  EXPECT_EQ(made.attribute & 0x0001, 0x0001);
  // The template's ~T and ~S take the addressee and subject of the message being processed, not
  // those of the new one. The echo post below therefore also says "Dear Bob", although it is
  // addressed to All.
  EXPECT_NE(madeText.find("Dear Bob,\rthe tracker saw Report.\r"), std::string::npos) << madeText;
  EXPECT_NE(madeText.find("\r * Origin: Kelvane "), std::string::npos) << madeText;

  std::vector<JamArticle> echo = readJamBase(dir, "cm/jam/local");
  ASSERT_EQ(echo.size(), 1u);
  EXPECT_EQ(echo[0].fromName, "Kelvane Robot");
  EXPECT_EQ(echo[0].toName, "All");
  EXPECT_EQ(echo[0].subject, "Echo post");
  EXPECT_NE(echo[0].text.find("Dear Bob,\rthe tracker saw Report.\r"), std::string::npos)
      << echo[0].text;
}

// A packet a crash cut inside a message, repaired by the next PACK, is one
// crashmail tosses whole: the messages before the cut and the new one.
TEST_F(CrashmailPeer, TossesAPacketThatPackRepaired) {
  REQUIRE_PEER(crashmail, "crashmail");
  MessageFixture before = netmail(0x0001, 1);
  before.subject("Before");
  dir.write("1.msg", before.bytes());
  // DELETE removes the message after packing, so the next run packs just the new one and "Before"
  // cannot arrive twice.
  ASSERT_EQ(run("PACK\nDELETE\n").status, 0);
  std::string packet = dir.read("outbound/01c20014.out");
  // A packet ends with two zero bytes where the next message would start. Dropping them and adding
  // the first 40 bytes of another message leaves the file as an interrupted append would.
  dir.write("outbound/01c20014.out", packet.substr(0, packet.size() - 2) +
                                         packedNetmail("Cut", "two\r").bytes().substr(0, 40));
  MessageFixture after = netmail(0x0001, 2);
  after.subject("After");
  dir.write("2.msg", after.bytes());
  ASSERT_EQ(run("PACK\nDELETE\n").status, 0);
  std::filesystem::copy_file(dir.file("outbound/01c20014.out"), root + "/in/01c20014.pkt");

  RunResult toss =
      runProgram(*crashmail, dir, {"SETTINGS", root + "/crashmail.prefs", "TOSS", "NOSECURITY"});
  std::string log = dir.read("cm/crashmail.log");
  EXPECT_TRUE(filesIn(root + "/in").empty()) << toss.console << log;
  EXPECT_TRUE(filesIn(root + "/bad").empty());
  EXPECT_EQ(log.find("rror"), std::string::npos) << log;
  auto arrived = tossedNetmail();
  // Exactly two: the first message survived the repair, and the cut one was dropped instead of
  // arriving in pieces.
  EXPECT_EQ(arrived.size(), 2u) << toss.console << log;
  EXPECT_NE(arrived["Before"].second.find("Hello\r"), std::string::npos);
  EXPECT_NE(arrived["After"].second.find("Hello\r"), std::string::npos);
}

TEST_F(CrashmailPeer, KelvaneUnpacksAPacketCrashwriteMade) {
  REQUIRE_PEER(crashwrite, "crashwrite");
  dir.write("text.txt", "Hello there\rSecond line\r");
  RunResult written = runProgram(*crashwrite, dir,
                                 {"DIR", root + "/written", "FROMNAME", "John Doe", "FROMADDR",
                                  "2:450/10.5", "TONAME", "SysOp", "TOADDR", "2:450/1", "SUBJECT",
                                  "report.zip", "TEXT", dir.file("text.txt"), "FILEATTACH"});
  std::vector<std::string> packets = filesIn(root + "/written");
  ASSERT_EQ(packets.size(), 1u) << written.console;

  // Writing a file and removing it again leaves an empty folder, so the first unpacked message
  // becomes 1.msg.
  dir.write("net/placeholder", "");
  std::remove(dir.file("net/placeholder").c_str());
  ASSERT_EQ(run("", {"/Q", "/U", "cm/written", "net"}).status, 0);
  EXPECT_TRUE(filesIn(root + "/written").empty());
  std::string bytes = dir.read("net/1.msg");
  // Must stop the test if the file is too short, because the header is copied from these bytes
  // next.
  ASSERT_GE(bytes.size(), sizeof(StoredMessageHeader));
  StoredMessageHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  EXPECT_EQ(fieldText(header.fromUserName), "John Doe");
  EXPECT_EQ(fieldText(header.toUserName), "SysOp");
  // The subject of a file attach names the file, so the unpacker puts the packet's folder in
  // front, as it was given on the command line.
  EXPECT_EQ(fieldText(header.subject), "cm/written/report.zip");
  EXPECT_EQ(header.origNet, 450);
  EXPECT_EQ(header.origNode, 10);
  EXPECT_EQ(header.destNet, 450);
  EXPECT_EQ(header.destNode, 1);
  EXPECT_EQ(header.attribute, 0x0011);  // Private and File attached; Local cleared
  // The date fills its field of 20 bytes with 19 characters and the closing NUL.
  EXPECT_EQ(std::strlen(header.dateTime), 19u);
  std::string text = bytes.substr(sizeof header);
  EXPECT_EQ(text.back(), '\0');
  // INTL leaves out the point; the 5 of 2:450/10.5 travels in the FMPT line instead.
  EXPECT_NE(text.find("\x01INTL 2:450/1 2:450/10\r"), std::string::npos) << text;
  // The octal escape takes at most three digits. Written as \x01, it would swallow the F that
  // follows, which is a hex digit.
  EXPECT_NE(text.find("\001FMPT 5\r"), std::string::npos) << text;
  EXPECT_NE(text.find("Hello there\rSecond line\r"), std::string::npos) << text;
  EXPECT_FALSE(dir.exists("net/2.msg"));
}
