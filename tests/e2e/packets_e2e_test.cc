// PACK, PACKPKT and MAKEPKT run from scripts, checked in the packets,
// flow files, stored messages and log lines they leave.
#include <sys/stat.h>

#include <filesystem>

#include "outbound/packet_reader.h"
#include "tests/e2e/outbound_node.h"

namespace {
using Packing = OutboundNode;

// The text of netmail() with serial 1 as it stands in a packet, after withoutVia has taken off the
// Via line.
const std::string kPacked = "\x01INTL 2:450/20 2:450/10\r\x01MSGID: 2:450/10 00000001\rHello\r";

// Compares the fields that hold the two packet addresses. The zones are stored twice in this
// header and both copies must agree, since readers differ in which one they use.
void expectHeader(const PacketHeader& h, FtnAddress origin, FtnAddress destination) {
  EXPECT_EQ(h.origNode, origin.node);
  EXPECT_EQ(h.destNode, destination.node);
  EXPECT_EQ(h.origNet, origin.net);
  EXPECT_EQ(h.destNet, destination.net);
  EXPECT_EQ(h.packetType, 2);
  EXPECT_EQ(h.qOrigZone, origin.zone);
  EXPECT_EQ(h.origZone, origin.zone);
  EXPECT_EQ(h.qDestZone, destination.zone);
  EXPECT_EQ(h.destZone, destination.zone);
  EXPECT_EQ(h.origPoint, origin.point);
  EXPECT_EQ(h.destPoint, destination.point);
  // The copy holds the same word with its bytes swapped, 0x0001 against 0x0100, which is how a
  // reader recognises that the zone and point fields are valid.
  EXPECT_EQ(h.capabilityWord, 0x0001);
  EXPECT_EQ(h.capabilityWordCopy, 0x0100);
}
}  // namespace

// PACK without arguments sends a message to its own destination, so both messages go to 2:450/20
// and the second is appended to the packet the first one started.
TEST_F(Packing, TwoPacksShareOneHeaderAndOneClosingWord) {
  dir.write("1.msg", netmail(0x0181).bytes());  // PVT K/S LOC
  MessageFixture second = netmail(0x0001, 2);
  // Replaces the text netmail() built, to get a last line without a carriage return.
  second.text = "\x01INTL 2:450/20 2:450/10\r\x01MSGID: 2:450/10 00000002\rno line end";
  dir.write("2.msg", second.bytes());
  ASSERT_EQ(run("PACK\n").status, 0);

  // The file name is net and node in hexadecimal: 450 is 01c2 and 20 is 0014.
  ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.out"));
  expectHeader(packet.header, {2, 450, 1, 0}, {2, 450, 20, 0});
  // Without a password the field is eight NULs.
  EXPECT_EQ(std::string(packet.header.password, 8), std::string(8, '\0'));
  ASSERT_EQ(packet.messages.size(), 2u);
  // What follows the last message is a single zero word. The second PACK has to write over the
  // closing word of the first, or a reader would stop after one message.
  EXPECT_EQ(packet.rest, std::string(2, '\0'));

  const PackedMessage& first = packet.messages[0];
  EXPECT_EQ(first.header.messageType, 2);
  EXPECT_EQ(first.header.origNode, 10);
  EXPECT_EQ(first.header.destNode, 20);
  EXPECT_EQ(first.header.origNet, 450);
  EXPECT_EQ(first.header.destNet, 450);
  EXPECT_EQ(first.header.attribute, 0x0001);  // K/S and LOC cleared before packing
  EXPECT_EQ(first.header.cost, 0);
  EXPECT_EQ(first.dateTime, std::string(kMessageDate) + '\0');  // the stored field, all 20 bytes
  EXPECT_EQ(first.toName, "Bob");
  EXPECT_EQ(first.fromName, "Ann");
  EXPECT_EQ(first.subject, "Report");
  EXPECT_EQ(withoutVia(first.text, "2:450/1"), kPacked);
  // A text without a line end gets a carriage return before the Via line.
  EXPECT_EQ(withoutVia(packet.messages[1].text, "2:450/1"),
            "\x01INTL 2:450/20 2:450/10\r\x01MSGID: 2:450/10 00000002\rno line end\r");

  // The stored message loses K/S and LOC as well: 0x0181 without 0x0180 is 0x0001, and Sent,
  // 0x0008, makes it 0x0009.
  EXPECT_EQ(storedAttribute("1.msg"), 0x0009);  // PVT, then Sent set after packing
  EXPECT_EQ(storedAttribute("2.msg"), 0x0009);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "+ KLVN 1.msg Message From 2:450/10 to 2:450/20 Packed to 2:450/20",
                               "+ KLVN 2.msg Message From 2:450/10 to 2:450/20 Packed to 2:450/20",
                           }));
}

// Peers read the packed date up to its NUL: a stored date that ends early or
// fills its field must still leave every later field and message in place.
TEST_F(Packing, ADateThatIsNotNineteenCharactersIsPaddedToThem) {
  // An empty date becomes nineteen spaces, a short one is filled up with spaces, and one that
  // fills all twenty bytes gives up its last character for the NUL.
  const struct {
    std::string stored;  // the 20-byte field
    std::string packed;
  } cases[] = {
      {std::string(20, '\0'), std::string(19, ' ') + '\0'},
      {std::string("05 Mar 98") + std::string(11, '\0'), "05 Mar 98" + std::string(10, ' ') + '\0'},
      {std::string(20, 'x'), std::string(19, 'x') + '\0'},
  };
  for (const auto& c : cases) {
    // The packet of the case before would otherwise be appended to, and the count of two would
    // fail.
    std::remove(dir.file("outbound/01c20014.out").c_str());
    MessageFixture first = netmail(0x0001, 1);
    // Copied as raw bytes because the last case has no NUL anywhere in the field.
    std::memcpy(first.header.dateTime, c.stored.data(), 20);
    dir.write("1.msg", first.bytes());
    dir.write("2.msg", netmail(0x0001, 2).bytes());
    ASSERT_EQ(run("PACK\n").status, 0);

    std::string bytes = dir.read("outbound/01c20014.out");
    ParsedPacket packet = parsePacket(bytes);
    ASSERT_EQ(packet.messages.size(), 2u);
    EXPECT_EQ(packet.messages[0].dateTime, c.packed);
    // The second message shows that the odd date before it has not moved what follows.
    EXPECT_EQ(packet.messages[1].dateTime, std::string(kMessageDate) + '\0');

    // The shared reader, which takes strings up to their NUL, finds both messages.
    PacketReader reader(bytes);
    PacketHeader header;
    // Reading the header takes the reader to the first message.
    reader.read(&header, sizeof header);
    PackedMessageStart start;
    std::string text;
    for (int message = 0; message < 2; ++message) {
      ASSERT_EQ(readPackedMessageStart(reader, start), PackedRead::message);
      EXPECT_EQ(start.subject, "Report");
      // The text has to be read even though it is not compared: that moves the reader on to the
      // next message start.
      EXPECT_TRUE(reader.readText(text));
    }
    EXPECT_EQ(readPackedMessageStart(reader, start), PackedRead::closingWord);
  }
}

TEST_F(Packing, AttributeMasksMapBoxTenToBitEleven) {
  // Private, Crash, Kill/Sent and Local with the default clear mask.
  dir.write("1.msg", netmail(0x0183).bytes());
  // The flavour word O overrides the Crash bit of the message, so the packet is the .out file.
  ASSERT_EQ(run("PACK O\n").status, 0);
  ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.out"));
  ASSERT_EQ(packet.messages.size(), 1u);
  // 0x0183 without Kill/Sent and Local, 0x0180, leaves 0x0003; Sent then makes the stored
  // attribute 0x000B.
  EXPECT_EQ(packet.messages[0].header.attribute, 0x0003);
  EXPECT_EQ(storedAttribute("1.msg"), 0x000B);

  // Box 10 clears and sets File request (bit 11); bit 10 itself is never touched.
  std::remove(dir.file("outbound/01c20014.out").c_str());
  // run() writes the configuration anew, so the changed masks hold from the next call on.
  config.clearBeforePack = 1 << 10;
  config.setAfterPack = (1 << 10) | (1 << 3);
  dir.write("1.msg", netmail(0x0C01).bytes());
  ASSERT_EQ(run("PACK O\n").status, 0);
  packet = parsePacket(dir.read("outbound/01c20014.out"));
  ASSERT_EQ(packet.messages.size(), 1u);
  // 0x0C01 has bits 10 and 11 set. Clearing box 10 takes away bit 11, 0x0800, and leaves 0x0401 in
  // the packet; setting boxes 10 and 3 afterwards adds 0x0800 and 0x0008, which gives 0x0C09 in
  // the stored message.
  EXPECT_EQ(packet.messages[0].header.attribute, 0x0401);
  EXPECT_EQ(storedAttribute("1.msg"), 0x0C09);
}

TEST_F(Packing, IntlLineOnlyWhereMissingAndWanted) {
  MessageFixture bare;
  bare.from("Ann", 450, 10).to("Bob", 450, 20).subject("x").attribute(0x0001);
  bare.kludge("MSGID: 2:450/10 00000003");  // gives the from zone
  dir.write("1.msg", bare.bytes());         // an empty body: a lone carriage return follows
  dir.write("2.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("PACK\n").status, 0);
  ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.out"));
  ASSERT_EQ(packet.messages.size(), 2u);
  // The added INTL line goes before the message's own kludges; the second message has one already
  // and does not get another.
  EXPECT_EQ(withoutVia(packet.messages[0].text, "2:450/1"),
            "\x01INTL 2:450/20 2:450/10\r\x01MSGID: 2:450/10 00000003\r");
  EXPECT_EQ(withoutVia(packet.messages[1].text, "2:450/1"), kPacked);

  config.insertIntl = 0;
  std::remove(dir.file("outbound/01c20014.out").c_str());
  // Left in place, it would be packed too and the packet would hold two messages.
  std::remove(dir.file("2.msg").c_str());
  MessageFixture empty;
  empty.from("Ann", 450, 10).to("Bob", 450, 20).subject("x").attribute(0x0001);
  dir.write("1.msg", empty.bytes());
  ASSERT_EQ(run("PACK 0 2:450/20\n").status, 0);
  packet = parsePacket(dir.read("outbound/01c20014.out"));
  ASSERT_EQ(packet.messages.size(), 1u);
  // With the insertion switched off and no kludges, the lone carriage return is all that stands
  // before the Via line.
  EXPECT_EQ(withoutVia(packet.messages[0].text, "2:450/1"), "\r");
}

TEST_F(Packing, OriginAndPasswordFromTheScript) {
  dir.write("1.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("PACK O 2:450/20.7 2:450/1.3 ABCDEFGHIJ\n").status, 0);
  // A point has its file in a directory named after its node, 01c20014.pnt, and the name is the
  // point number in eight hexadecimal digits.
  ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.pnt/00000007.out"));
  expectHeader(packet.header, {2, 450, 1, 3}, {2, 450, 20, 7});
  // The password field holds eight bytes, so IJ is cut off; the lower case abc below keeps its
  // case and is filled up with NULs.
  EXPECT_EQ(std::string(packet.header.password, 8), "ABCDEFGH");
  ASSERT_EQ(packet.messages.size(), 1u);
  // Called for its checks: the Via line must name the packet origin given in the script, not the
  // main address.
  withoutVia(packet.messages[0].text, "2:450/1.3");

  ASSERT_EQ(run("PACK O 2:450/20 2:450/1 abc\n").status, 0);
  packet = parsePacket(dir.read("outbound/01c20014.out"));
  EXPECT_EQ(std::string(packet.header.password, 8), std::string("abc\0\0\0\0\0", 8));
}

// An AKA for zone 1, net 234 becomes the origin of packets to that net. A destination no AKA
// covers gets the main address.
TEST_F(Packing, PacketOriginDefaultsToTheAkaOfTheDestination) {
  AkaEntry aka{};
  setFieldText(aka.akaZone, "1");
  setFieldText(aka.akaNet, "234");
  setFieldText(aka.akaAddress, "1:234/100");
  ASSERT_TRUE(writeListFile(dir.file("kelvane.aka").c_str(), std::vector<AkaEntry>{aka}));
  dir.write("1.msg", netmail(0x0001).bytes());
  // Both lines act on the same message, so one run writes a packet for each destination.
  ASSERT_EQ(run("PACK O 1:234/5\nPACK O 2:450/20\n").status, 0);
  // 234 is 00ea in hexadecimal. Zone 1 gets a directory with the zone as suffix, while zone 2,
  // that of the main address, uses the plain outbound.
  ParsedPacket packet = parsePacket(dir.read("outbound.001/00ea0005.out"));
  expectHeader(packet.header, {1, 234, 100, 0}, {1, 234, 5, 0});
  ASSERT_EQ(packet.messages.size(), 1u);
  withoutVia(packet.messages[0].text, "1:234/100");
  packet = parsePacket(dir.read("outbound/01c20014.out"));
  expectHeader(packet.header, {2, 450, 1, 0}, {2, 450, 20, 0});
}

TEST_F(Packing, FlavourWordsAndMessageFlavours) {
  // Its zone list does not contain zone 1, so a packet in other.001 shows that the domain in the
  // address decided, not the zone.
  DomainEntry other{};
  setFieldText(other.domainName, "@othernet");
  setFieldText(other.domainOutbound, dir.file("other"));
  setFieldText(other.zonesInDomain, "99");
  writeDomains(dir, {defaultDomain(dir.file("outbound")), other});
  struct Case {
    uint16_t attribute;
    std::string flags;  // FLAGS words of the message
    std::string line;
    std::string packet;
  };
  // Without a flavour word the attribute bits and FLAGS words choose the extension; a word in the
  // script overrides them, as O does for a Hold message. Crash wins over DIR, and IMM with DIR
  // gives .dut. PACKPKT names the packet .pkt even for a Crash message.
  const Case cases[] = {
      {0x0001, "", "PACK", "outbound/01c20014.out"},
      {0x0203, "", "PACK", "outbound/01c20014.hut"},  // Hold beats Crash
      {0x0003, "DIR", "PACK", "outbound/01c20014.cut"},
      {0x0001, "IMM DIR", "PACK", "outbound/01c20014.dut"},
      {0x0001, "IMM", "PACK", "outbound/01c20014.iut"},
      {0x0001, "", "PACK c", "outbound/01c20014.cut"},
      {0x0201, "", "PACK O 1:234/5", "outbound.001/00ea0005.out"},
      {0x0001, "", "PACK Direct 1:234/5", "outbound.001/00ea0005.dut"},
      {0x0001, "", "PACK h", "outbound/01c20014.hut"},
      {0x0001, "", "PACK i", "outbound/01c20014.iut"},
      {0x0001, "", "PACK X 1:234/5@othernet", "other.001/00ea0005.out"},
      {0x0001, "", "PACKPKT", "outbound/01c20014.pkt"},
      {0x0003, "", "PACKPKT", "outbound/01c20014.pkt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line + " " + c.flags);
    MessageFixture m = netmail(c.attribute);
    if (!c.flags.empty()) m.kludge("FLAGS " + c.flags);
    dir.write("1.msg", m.bytes());
    ASSERT_EQ(run(c.line + "\n").status, 0);
    EXPECT_EQ(parsePacket(dir.read(c.packet)).messages.size(), 1u);
    // The cases share file names, so a packet left from one would add its message to the count of
    // the next.
    std::filesystem::remove_all(dir.file("outbound"));
    std::filesystem::remove_all(dir.file("outbound.001"));
    std::filesystem::remove_all(dir.file("other.001"));
    std::remove(dir.file("kelvane.log").c_str());
  }
}

TEST_F(Packing, PackPktListsANewPacketInTheFlowFileOnce) {
  dir.write("1.msg", netmail(0x0003).bytes());  // Crash: the .clo flow file
  dir.write("2.msg", netmail(0x0003, 2).bytes());
  ASSERT_EQ(run("PACKPKT\n").status, 0);
  std::string packetPath = dir.file("outbound/01c20014.pkt");
  ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.pkt"));
  expectHeader(packet.header, {2, 450, 1, 0}, {2, 450, 20, 0});
  EXPECT_EQ(packet.messages.size(), 2u);
  EXPECT_EQ(packet.rest, std::string(2, '\0'));
  // The second message goes into a packet that is already listed, so the flow file keeps one line.
  // The ^ tells the mailer to delete the packet once it is sent.
  EXPECT_EQ(dir.read("outbound/01c20014.clo"), "^" + packetPath + "\n");
  EXPECT_EQ(logLines(dir).size(), 2u);
}

TEST_F(Packing, PackPktWithoutItsFlowFileRemovesTheNewPacket) {
  dir.write("outbound/01c20014.flo/blocker", "");  // a directory where the flow file goes
  dir.write("1.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("PACKPKT\n").status, 0);
  // No flow file names the packet, so a mailer would not send it. It is removed, and the message
  // stays unmarked and can be packed again.
  EXPECT_FALSE(dir.exists("outbound/01c20014.pkt"));
  EXPECT_EQ(storedAttribute("1.msg"), 0x0001);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "! KLVN 1.msg Can't create " + dir.file("outbound/01c20014.flo"),
                           }));
}

// A packet a crash cut short is repaired and one that is no packet is set
// aside: the messages go into the packet, so DELETE after PACK loses none.
TEST_F(Packing, DamagedPacketsLoseNoMailToAFollowingDelete) {
  // A packet with one message and its closing word; the damaged form below is made from it.
  const std::string sound = packetBytes({packedNetmail("old", "one\r")});
  // Takes off the two bytes of the closing word and adds the first 40 bytes of a second message,
  // as if the write had stopped there.
  const std::string cut =
      sound.substr(0, sound.size() - 2) + packedNetmail("cut", "two\r").bytes().substr(0, 40);
  const std::string packetPath = dir.file("outbound/01c20014.out");
  // The zeros are one byte longer than a 58-byte packet header but have no packet type 2, so
  // nothing can be kept and a new packet takes the two messages. The cut packet keeps its one
  // whole message, which with the two new ones makes three.
  const struct {
    std::string bytes;
    std::string logged;
    size_t messages;  // in the packet afterwards
  } cases[] = {
      {std::string(59, '\0'),
       "Damaged packet " + packetPath + " kept as " + dir.file("outbound/01c20014.bad"), 2},
      {cut, "Repaired packet " + packetPath, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.logged);
    std::filesystem::remove_all(dir.file("outbound"));
    std::remove(dir.file("kelvane.log").c_str());
    dir.write("outbound/01c20014.out", c.bytes);
    dir.write("1.msg", netmail(0x0001, 1).bytes());
    dir.write("2.msg", netmail(0x0001, 2).bytes());
    ASSERT_EQ(run("PACK\nDELETE\n").status, 0);

    ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.out"));
    ASSERT_EQ(packet.messages.size(), c.messages);
    // Second from the end is the first of the two messages packed in this run, whatever was there
    // before.
    EXPECT_EQ(withoutVia(packet.messages[c.messages - 2].text, "2:450/1"), kPacked);
    EXPECT_EQ(packet.rest, std::string(2, '\0'));
    EXPECT_FALSE(dir.exists("1.msg"));
    EXPECT_FALSE(dir.exists("2.msg"));
    // The damage is logged for 1.msg alone; 2.msg finds a packet in order again.
    EXPECT_EQ(logLines(dir),
              (std::vector<std::string>{
                  "! KLVN 1.msg " + c.logged,
                  "+ KLVN 1.msg Message From 2:450/10 to 2:450/20 Packed to 2:450/20",
                  "# KLVN 1.msg Erased",
                  "+ KLVN 2.msg Message From 2:450/10 to 2:450/20 Packed to 2:450/20",
                  "# KLVN 2.msg Erased",
              }));
  }
}

// A mailer or cleaner may remove an emptied outbound directory while the
// run goes on: the next file for that node makes it again, and DELETE
// after the action loses nothing.
TEST_F(Packing, ADirectoryRemovedDuringTheRunIsMadeAgain) {
  // The rows differ in the level that vanishes, the point directory or the whole outbound, and in
  // the action that has to make it again.
  const struct {
    std::string actions;
    std::string vanishing;  // moved aside before the second message's actions
    std::string file;       // the node's file each message leaves, under the vanishing one
  } cases[] = {
      {"PACK O 2:450/20.5", "outbound/01c20014.pnt", "00000005.out"},
      {"PACK O 2:450/20.5", "outbound", "01c20014.pnt/00000005.out"},
      {"PACK O 2:450/20", "outbound", "01c20014.out"},
      {"PACKPKT F 2:450/20.5", "outbound/01c20014.pnt", "00000005.flo"},
      {"PACKPKT F 2:450/20.5", "outbound/01c20014.pnt", "00000005.pkt"},
      {"BUSYSYSTEMFLAGS\nPACK O 2:450/20.5", "outbound/01c20014.pnt", "00000005.out"},
      {"ATTACH F 2:450/20.5", "outbound/01c20014.pnt", "00000005.flo"},
      {"FREQ 2:450/20.5", "outbound", "01c20014.pnt/00000005.req"},
      {"BUSYSYSTEMSET 2:450/20.5", "outbound/01c20014.pnt", "00000005.bsy"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.actions + " with " + c.vanishing + " removed");
    std::filesystem::remove_all(dir.file("outbound"));
    std::filesystem::remove_all(dir.file("gone"));
    std::remove(dir.file("kelvane.log").c_str());
    dir.write("1.msg", netmail(0x0001, 1).bytes());
    dir.write("2.msg", netmail(0x0001, 2).bytes());
    // Runs before the actions of each message. For the first one the directory does not exist yet,
    // so the test succeeds and mv is skipped; for the second it exists and is moved to gone.
    std::string moveAside = "EXEC test ! -d " + dir.file(c.vanishing) + " || mv " +
                            dir.file(c.vanishing) + " " + dir.file("gone") + "\n";
    ASSERT_EQ(run(moveAside + c.actions + "\nDELETE\n").status, 0);

    EXPECT_FALSE(dir.exists("1.msg"));
    EXPECT_FALSE(dir.exists("2.msg"));
    // The first message's file went away with the directory and the second message's file lies in
    // the new one.
    for (const std::string& file : {"gone/" + c.file, c.vanishing + "/" + c.file}) {
      SCOPED_TRACE(file);
      EXPECT_TRUE(dir.exists(file));
      // One message in each packet shows that the second was started afresh and that neither
      // message was lost.
      if (file.ends_with(".out") || file.ends_with(".pkt"))
        EXPECT_EQ(parsePacket(dir.read(file)).messages.size(), 1u);
    }
    for (const std::string& line : logLines(dir)) EXPECT_NE(line[0], '!') << line;
  }
}

// The run remembers the packets it wrote and the directories it knows
// whole; what another program does to them between two messages (a mailer
// sending a packet, a tosser starting one, a cut or a file put in its
// place) is still found and dealt with as at the start of a run.
TEST_F(Packing, WhatAnotherProgramDoesToThePacketMeanwhileIsFound) {
  const std::string packetPath = dir.file("outbound/01c20014.out");
  const std::string packet = "outbound/01c20014.out";
  // A packet that was sent leaves the new message alone in a fresh one; a packet put in its place
  // is appended to. Four bytes of junk after the closing word are cut off and the first message
  // stays. The zeros have exactly the size of the packet they replace, so comparing sizes would
  // not find them. In the last row the run has used the directory but not this packet.
  const struct {
    std::string firstPack;  // the first message's PACK line
    std::string change;     // run before the second message is packed
    // The three bytes cut off are the closing word and the NUL of the text. The first message is
    // then incomplete and dropped, and the second is the one that counts.
    size_t messages;        // in the packet afterwards
    std::string logged;     // the one '!' line expected, if any
  } cases[] = {
      {"PACK", "rm " + packet, 1, ""},
      {"PACK", "mv " + packet + " sent.out && cp other.out " + packet, 2, ""},
      {"PACK", "truncate -s -3 " + packet, 1, "Repaired packet " + packetPath},
      {"PACK", "printf junk >>" + packet, 2, "Repaired packet " + packetPath},
      {"PACK", "mv " + packet + " sent.out && head -c $(stat -c %s sent.out) /dev/zero >" + packet,
       1, "Damaged packet " + packetPath + " kept as " + dir.file("outbound/01c20014.bad")},
      {"PACK O 2:450/30", "cp other.out " + packet, 2, ""},
  };
  // Lies outside outbound, so it outlives the clean-up between cases, and the cases copy it
  // instead of moving it.
  dir.write("other.out", packetBytes({packedNetmail("old", "one\r")}));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.firstPack + ", then " + c.change);
    std::filesystem::remove_all(dir.file("outbound"));
    std::remove(dir.file("kelvane.log").c_str());
    dir.write("1.msg", netmail(0x0001, 1).bytes());
    dir.write("2.msg", netmail(0x0001, 2).bytes());
    // The serial 00000002 is in the second message alone, so that one jumps to :second, where the
    // change is made just before its PACK. The first message runs firstPack and DELETE and ends at
    // QUIT. This needs 1.msg to be handled before 2.msg in the same run.
    ASSERT_EQ(run("NOBREAK\nINBODY 00000002\nJE second\n" + c.firstPack +
                  "\nDELETE\nQUIT\n:second\nEXEC cd " + dir.path() + " && " + c.change +
                  "\nPACK\nDELETE\n")
                  .status,
              0);

    ParsedPacket found = parsePacket(dir.read(packet));
    ASSERT_EQ(found.messages.size(), c.messages);
    EXPECT_EQ(withoutVia(found.messages.back().text, "2:450/1"),
              "\x01INTL 2:450/20 2:450/10\r\x01MSGID: 2:450/10 00000002\rHello\r");
    EXPECT_EQ(found.rest, std::string(2, '\0'));
    EXPECT_FALSE(dir.exists("2.msg"));
    std::vector<std::string> errors;
    for (const std::string& line : logLines(dir))
      if (line[0] == '!') errors.push_back(line);
    // The error belongs to 2.msg, the message whose PACK met the change; the first message must
    // log none.
    EXPECT_EQ(errors, c.logged.empty() ? std::vector<std::string>{}
                                       : std::vector<std::string>{"! KLVN 2.msg " + c.logged});
  }
}

TEST_F(Packing, AClosedMessageIsNotPacked) {
  // With this at 0 the script goes on after DELETE with the same message, so both packing lines
  // still run and each logs its own error.
  config.afterDeleteMove = 0;
  dir.write("1.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("DELETE\nPACK\nPACKPKT C 2:450/20\n").status, 0);
  // The refusal comes before the outbound directory is made.
  EXPECT_FALSE(dir.exists("outbound"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "# KLVN 1.msg Erased",
                               "! KLVN 1.msg Message file does not exist",
                               "! KLVN 1.msg Message file does not exist",
                           }));
}

TEST_F(Packing, NoDomainForTheDestinationWritesNothing) {
  DomainEntry only = defaultDomain(dir.file("outbound"));
  // With no default domain and zone 2 as the one zone listed, nothing covers zone 7.
  only.isDefault = 0;
  setFieldText(only.zonesInDomain, "2");
  writeDomains(dir, {only});
  dir.write("1.msg", netmail(0x0001).bytes());
  ASSERT_EQ(run("PACK O 7:1/1\n").status, 0);
  // No packet was written, so the message is not marked Sent.
  EXPECT_EQ(storedAttribute("1.msg"), 0x0001);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg No default domain"}));
}

namespace {
// A sound packet that fills the file size limit exactly: an append fails.
std::string fullPacket() {
  PackedMessage filler;
  // The other parts take 98 bytes: 58 for the packet header, 14 for the message header, 20 for the
  // date with its NUL, three NULs for the empty names and subject, one NUL after the text and two
  // for the closing word. With 8094 characters of text the file comes to 8192.
  filler.text = std::string(kSizeLimit - 98, 'x');
  filler.dateTime = std::string(19, 'd');
  return packetBytes({filler});
}
}  // namespace

TEST_F(Packing, AFailedWriteLeavesPacketAndMessageAsTheyWere) {
  std::string full = fullPacket();
  ASSERT_EQ(full.size(), kSizeLimit);
  dir.write("outbound/01c20014.out", full);
  dir.write("1.msg", netmail(0x0181).bytes());
  // Does by hand what run() does, because the program has to be started under the size limit.
  writeConfig(dir, config);
  dir.write("test.scr", "PACK\n");
  writeScripts(dir, {"test.scr"});
  // A write that fails is logged and does not change the exit status.
  ASSERT_EQ(runKelvaneLimited(dir, {"/Q"}).status, 0);

  // Whatever part of the append reached the file, including a closing word written over, has to be
  // undone.
  EXPECT_EQ(dir.read("outbound/01c20014.out"), full);
  // Clearing K/S and LOC must not be saved either when the packet was not written.
  EXPECT_EQ(storedAttribute("1.msg"), 0x0181);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "! KLVN 1.msg Can't write " + dir.file("outbound/01c20014.out"),
                           }));
}

// Killed while it writes the packet, PACK leaves the message unmarked, so
// the next run packs it into the repaired packet before DELETE removes it;
// the node's busy flag the killed run held names a process that is gone.
TEST_F(Packing, AKillWhileThePacketIsWrittenLeavesTheMessageUnsent) {
  std::string full = fullPacket();
  ASSERT_EQ(full.size(), kSizeLimit);
  dir.write("outbound/01c20014.out", full);
  dir.write("1.msg", netmail(0x0181).bytes());
  writeConfig(dir, config);
  dir.write("test.scr", "PACK\nDELETE\n");
  writeScripts(dir, {"test.scr"});
  // The run is ended by the signal of the first write past the limit, which the helper reports as
  // -1.
  ASSERT_EQ(runKelvaneLimited(dir, {"/Q"}, true).status, -1);
  EXPECT_EQ(storedAttribute("1.msg"), 0x0181);

  // The run's own flag and log are cleared away; the node's flag in outbound stays, since the next
  // run has to deal with it itself.
  std::remove(dir.file("kelvane.bsy").c_str());
  std::remove(dir.file("kelvane.log").c_str());
  // This run has no size limit, so the same append now fits.
  ASSERT_EQ(runKelvane(dir, {"/Q"}).status, 0);
  ParsedPacket packet = parsePacket(dir.read("outbound/01c20014.out"));
  ASSERT_EQ(packet.messages.size(), 2u);
  // The message that was whole before the kill is still complete after the repair.
  EXPECT_EQ(packet.messages[0].text, std::string(kSizeLimit - 98, 'x'));
  EXPECT_EQ(withoutVia(packet.messages[1].text, "2:450/1"), kPacked);
  EXPECT_EQ(packet.rest, std::string(2, '\0'));
  EXPECT_FALSE(dir.exists("1.msg"));
  EXPECT_FALSE(dir.exists("outbound/01c20014.bsy"));
  std::vector<std::string> lines = logLines(dir);
  ASSERT_FALSE(lines.empty());
  // The process number changes from run to run, so this line is matched by its form and taken out
  // before the rest is compared exactly.
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("! KLVN 1\\.msg Removed stale busy flag .*"
                                                    "/outbound/01c20014\\.bsy \\(process [0-9]+ "
                                                    "is gone\\)")))
      << lines[0];
  lines.erase(lines.begin());
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "! KLVN 1.msg Repaired packet " + dir.file("outbound/01c20014.out"),
                       "+ KLVN 1.msg Message From 2:450/10 to 2:450/20 Packed to 2:450/20",
                       "# KLVN 1.msg Erased",
                   }));
}

namespace {
// Adds to the outbound node an empty directory for packets, a template and one message for the
// script to act on.
struct MakePkt : OutboundNode {
  MakePkt() {
    setFieldText(config.pktOutbound, dir.file("pkt") + "/");
    // Writing a file makes the directory, and removing the file leaves it empty.
    dir.write("pkt/placeholder", "");
    std::remove(dir.file("pkt/placeholder").c_str());
    dir.write("note.tpl", "Hi ~T\r");
    dir.write("1.msg", netmail(0x0001).bytes());
  }
  // The packets in pkt, by name.
  std::vector<std::string> packets() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(dir.file("pkt")))
      names.push_back(entry.path().filename().string());
    // A directory iterator gives no fixed order.
    std::sort(names.begin(), names.end());
    return names;
  }
};

// Starts with a carriage return of its own, so a template that ends in one is followed by an empty
// line. The Origin line carries the sender's address with its point, not the packet origin.
const std::string kClosing =
    "\r--- Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker"
    "\r * Origin: Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker (2:450/1.5)\r";
}  // namespace

TEST_F(MakePkt, OneMessagePacketFromATemplate) {
  // The arguments are sender name and address, receiver name and address, subject, area, template,
  // packet destination, packet origin and password.
  ASSERT_EQ(run("MAKEPKT \"Kelvane Robot\" 2:450/1.5 \"Bob Smith\" 2:450/20.3 \"Your report\" "
                "netmail note.tpl 2:450/20 2:450/1 secret\n")
                .status,
            0);
  std::vector<std::string> names = packets();
  ASSERT_EQ(names.size(), 1u);
  EXPECT_TRUE(std::regex_match(names[0], std::regex("[0-9a-f]{8}\\.pkt")));
  ParsedPacket packet = parsePacket(dir.read("pkt/" + names[0]));
  // The packet header takes the packet addresses, which have no points; points 5 and 3 belong to
  // the message and appear in its FMPT and TOPT lines.
  expectHeader(packet.header, {2, 450, 1, 0}, {2, 450, 20, 0});
  EXPECT_EQ(std::string(packet.header.password, 8), std::string("secret\0\0", 8));
  ASSERT_EQ(packet.messages.size(), 1u);
  EXPECT_EQ(packet.rest, std::string(2, '\0'));
  const PackedMessage& m = packet.messages[0];
  EXPECT_EQ(m.header.origNode, 1);
  EXPECT_EQ(m.header.origNet, 450);
  EXPECT_EQ(m.header.destNode, 20);
  EXPECT_EQ(m.header.destNet, 450);
  // Private, 0x0001, and Local, 0x0100.
  EXPECT_EQ(m.header.attribute, 0x0101);
  EXPECT_EQ(m.header.cost, 0);
  ASSERT_EQ(m.dateTime.size(), 20u);
  EXPECT_EQ(m.dateTime[19], '\0');
  // The date is the time of the run, so its form is checked and not its value.
  EXPECT_TRUE(
      std::regex_match(m.dateTime.substr(0, 19), std::regex("[0-3][0-9] [A-Z][a-z]{2} [0-9]{2}  "
                                                            "[0-2][0-9]:[0-5][0-9]:[0-5][0-9]")))
      << m.dateTime;
  EXPECT_EQ(m.toName, "Bob Smith");
  EXPECT_EQ(m.fromName, "Kelvane Robot");
  EXPECT_EQ(m.subject, "Your report");
  std::smatch msgid;
  // The FMPT part uses the octal \001 because in \x01F the F would be read as a further
  // hexadecimal digit. The [^] in the last group matches carriage returns as well, so it takes the
  // rest of the text over all its lines.
  ASSERT_TRUE(std::regex_match(m.text, msgid,
                               std::regex("\x01INTL 2:450/20 2:450/1\r\001FMPT 5\r\x01TOPT 3\r"
                                          "\x01MSGID: 2:450/1\\.5 ([0-9a-f]{8})\r([^]*)")))
      << m.text;
  EXPECT_NE(msgid[1].str() + ".pkt", names[0]);  // a serial of its own
  EXPECT_EQ(msgid[2].str(), "Hi Bob\r" + kClosing);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"% KLVN 1.msg Created PKT"}));
}

TEST_F(MakePkt, AreaLineUnlessNetmailAndOriginFromTheAkas) {
  AkaEntry aka{};
  setFieldText(aka.akaZone, "2");
  setFieldText(aka.akaNet, "450");
  setFieldText(aka.akaAddress, "2:450/99");
  ASSERT_TRUE(writeListFile(dir.file("kelvane.aka").c_str(), std::vector<AkaEntry>{aka}));
  // The word netmail is recognised in either case and adds no line; another area name puts an AREA
  // line in front of the INTL line.
  const std::pair<std::string, std::string> cases[] = {
      {"NetMail", "\x01INTL"},
      {"netmail", "\x01INTL"},
      {"LOCAL.ECHO", "AREA: LOCAL.ECHO\r\x01INTL"},
  };
  for (const auto& [area, start] : cases) {
    SCOPED_TRACE(area);
    std::filesystem::remove_all(dir.file("pkt"));
    // Made again because MAKEPKT does not create a missing packet directory.
    std::filesystem::create_directory(dir.file("pkt"));
    ASSERT_EQ(
        run("MAKEPKT \"A\" 2:450/1.5 \"B\" 2:450/20 \"S\" " + area + " note.tpl 2:450/20\n").status,
        0);
    ASSERT_EQ(packets().size(), 1u);
    ParsedPacket packet = parsePacket(dir.read("pkt/" + packets()[0]));
    ASSERT_EQ(packet.messages.size(), 1u);
    EXPECT_EQ(packet.messages[0].text.substr(0, start.size()), start);
    EXPECT_EQ(std::string(packet.header.password, 8), std::string(8, '\0'));
    // The script gives no packet origin, so the AKA for net 450 supplies 2:450/99; the sender's
    // own address plays no part in it.
    expectHeader(packet.header, {2, 450, 99, 0}, {2, 450, 20, 0});
  }
}

TEST_F(MakePkt, ATakenNameDrawsFurtherSerials) {
  // Packet names are drawn from the clock, so the names for the seconds around the start are taken
  // in advance. The run has to begin within that range for the test to meet a taken name.
  long now = static_cast<long>(std::time(nullptr));
  char name[16];
  for (long serial = now - 1; serial < now + 40; ++serial) {
    std::snprintf(name, sizeof name, "%8.8lx.pkt", serial);
    dir.write(std::string("pkt/") + name, "taken");
  }
  ASSERT_EQ(run("MAKEPKT \"A\" 2:450/1 \"B\" 2:450/20 \"S\" netmail note.tpl 2:450/20\n").status,
            0);
  std::vector<std::string> names = packets();
  // The loop writes 41 files, from one second before now to 39 after it, and the new packet makes
  // 42. If a taken file had been overwritten, there would be 41.
  ASSERT_EQ(names.size(), 42u);
  int made = 0;
  for (const std::string& n : names) made += dir.read("pkt/" + n) != "taken";
  EXPECT_EQ(made, 1);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"% KLVN 1.msg Created PKT"}));
}

TEST_F(MakePkt, FailuresCreateNoPacket) {
  // In the second line Robot has no quotes, which moves the later fields along until the password
  // pw is taken for the template. Both lines fail on their template before a packet is made.
  ASSERT_EQ(run("MAKEPKT \"A\" 2:450/1 \"B\" 2:450/20 \"S\" netmail missing.tpl 2:450/20\n"
                "MAKEPKT Robot 2:450/1 \"Bob\" 2:450/20 \"Subj\" netmail note.tpl 2:450/20 "
                "\"2:450/1\" pw\n")
                .status,
            0);
  EXPECT_TRUE(packets().empty());
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "! KLVN 1.msg File not exist missing.tpl",
                               "! KLVN 1.msg File not exist pw",  // the fields shifted
                           }));

  std::remove(dir.file("kelvane.log").c_str());
  // This directory does not exist and is not created. The path also lacks the closing slash the
  // fixture gives, and the error line shows one put in before the name.
  setFieldText(config.pktOutbound, dir.file("nowhere"));
  ASSERT_EQ(run("MAKEPKT \"A\" 2:450/1 \"B\" 2:450/20 \"S\" netmail note.tpl 2:450/20\n").status,
            0);
  std::vector<std::string> lines = logLines(dir);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(lines[0], std::regex("! KLVN 1\\.msg Can't create " +
                                                    dir.file("nowhere") + "/[0-9a-f]{8}\\.pkt")))
      << lines[0];
}

TEST_F(MakePkt, AFailedWriteRemovesThePacket) {
  // The template alone is as long as the limit, so with headers and closing lines the packet must
  // run past it.
  dir.write("note.tpl", std::string(kSizeLimit, 'x'));
  writeConfig(dir, config);
  dir.write("test.scr", "MAKEPKT \"A\" 2:450/1 \"B\" 2:450/20 \"S\" netmail note.tpl 2:450/20\n");
  writeScripts(dir, {"test.scr"});
  ASSERT_EQ(runKelvaneLimited(dir, {"/Q"}).status, 0);
  // The listing covers every name in the directory, so a partly written file under another name
  // would fail here too.
  EXPECT_TRUE(packets().empty());
  std::vector<std::string> lines = logLines(dir);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_TRUE(std::regex_match(
      lines[0], std::regex("! KLVN 1\\.msg Can't write " + dir.file("pkt") + "/[0-9a-f]{8}\\.pkt")))
      << lines[0];
}

// A packet gets its name only when whole: a MAKEPKT killed while writing
// leaves no cut packet for the mailer to send.
TEST_F(MakePkt, AKillWhileWritingLeavesNoPacket) {
  dir.write("note.tpl", std::string(kSizeLimit, 'x'));
  writeConfig(dir, config);
  dir.write("test.scr", "MAKEPKT \"A\" 2:450/1 \"B\" 2:450/20 \"S\" netmail note.tpl 2:450/20\n");
  writeScripts(dir, {"test.scr"});
  ASSERT_EQ(runKelvaneLimited(dir, {"/Q"}, true).status, -1);
  // A killed run cannot clean up, so a leftover under another name is accepted; what must not
  // exist is a name with .pkt in it.
  for (const std::string& name : packets()) EXPECT_EQ(name.find(".pkt"), std::string::npos) << name;
}
