/*
 * Checks the bytes of a written packet header, the text of a Via line, and packing into an
 * outbound that already holds a damaged packet. The header and Via tests pass a fixed local time
 * to the writers, so the expected bytes do not depend on the clock. The packing tests share the
 * PackInto fixture: a case puts a packet, and perhaps a flow file, in place, pack() writes and
 * packs a fresh 1.msg, and the test reads back the packet, the log and the files left behind.
 */
#include "outbound/packet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "common/fields.h"
#include "message/analysis.h"
#include "outbound/packet_reader.h"
#include "tests/log_lines.h"
#include "tests/message_fixture.h"
#include "tests/packet_fixture.h"
#include "tests/temp_dir.h"

namespace {
// 5 March 1998, 14:07:09 local time.
std::time_t march5th1998() {
  // tm_year counts from 1900 and tm_mon from 0, so 98 and 2 mean March 1998.
  std::tm local{};
  local.tm_year = 98;
  local.tm_mon = 2;
  local.tm_mday = 5;
  local.tm_hour = 14;
  local.tm_min = 7;
  local.tm_sec = 9;
  // -1 lets mktime work out daylight saving itself, so the hour stays 14 in whatever zone the test
  // runs.
  local.tm_isdst = -1;
  return std::mktime(&local);
}

// The header as writePacketHeader puts it on disk, read back through a file of its own in a
// temporary directory.
std::string headerBytes(const FtnAddress& origin, const FtnAddress& destination,
                        const std::string& password) {
  TempDir dir;
  FILE* file = std::fopen(dir.file("p").c_str(), "wb");
  EXPECT_TRUE(writePacketHeader(origin, destination, password, file, march5th1998()));
  // Closed before reading, or the bytes could still sit in the stream's buffer.
  std::fclose(file);
  return dir.read("p");
}

// The values as 16-bit words, low byte first whatever the host's byte order: 450 is 0x01C2 and
// becomes C2 01.
std::string words(std::initializer_list<uint16_t> values) {
  std::string out;
  for (uint16_t v : values) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>(v >> 8);
  }
  return out;
}
}  // namespace

TEST(PacketHeader, EveryFieldAtItsOffset) {
  // The first words are origin node, destination node and the date, where the month counts from 0
  // (March is 2), then the time. The nets 450 and 5020 come later, the zones appear twice, and the
  // points 3 and 9 stand near the end. The whole comes to 58 bytes.
  std::string expected = words({17, 5, 1998, 2, 5, 14, 7, 9, 0, 2, 450, 5020}) +
                         std::string("\0\0", 2) + std::string("PASSWORD", 8) +
                         words({2, 1, 0, 0x0100}) + std::string("\0\0", 2) +
                         words({0x0001, 2, 1, 3, 9}) + std::string(4, '\0');
  EXPECT_EQ(headerBytes({2, 450, 17, 3}, {1, 5020, 5, 9}, "PASSWORD"), expected);
}

// A short password is filled up with zero bytes and a long one is cut, so the fields after it keep
// their offsets. A field of eight characters has no NUL to end it.
TEST(PacketHeader, PasswordFieldTakesEightCharactersAtMost) {
  const std::pair<std::string, std::string> cases[] = {
      {"", std::string(8, '\0')},
      {"abc", std::string("abc\0\0\0\0\0", 8)},
      {"ABCDEFGHIJ", "ABCDEFGH"},
  };
  // The password starts at byte 26, after twelve words and two zero bytes.
  for (const auto& [password, field] : cases)
    EXPECT_EQ(headerBytes({2, 450, 1, 0}, {2, 450, 2, 0}, password).substr(26, 8), field)
        << password;
}

TEST(ViaLine, DateTimeOffsetAndVersion) {
  // The time is printed as local time and the offset is added as the text it was given: 14:07:09
  // stays 140709 beside UTC+3.
  EXPECT_EQ(viaLineText("2:450/17", "+3", march5th1998()),
            "\x01Via 2:450/17 @19980305.140709.UTC+3 Kelvane 3.06/i586-pc-linux-gnulibc1\r");
}

namespace {
// PACK and PACKPKT of a message from 2:450/10 to 2:450/20 into the
// outbound "out", Sent set after packing.
struct PackInto : testing::Test {
  TempDir dir;
  RunContext run;
  // The name is net and node in hexadecimal, four digits for each: 450 is 01c2 and 20 is 0014.
  const std::string packetPath = dir.file("out/01c20014.out");
  const std::string messagePath = dir.file("1.msg");

  PackInto() {
    run.config = defaultMainConfig();
    // With the message's own 0x0001 this gives the stored attribute 0x0009 that the tests expect
    // after packing.
    run.config.setAfterPack = 0x0008;
    run.log.fileName = dir.file("kelvane.log");
    // With these two levels on, a case's log holds the repair or set-aside line and the "Packed"
    // line, and can be compared whole.
    run.log.levels = logLevelBit(LogMark::error) | logLevelBit(LogMark::bso);
    run.log.quiet = true;
    DomainEntry domain{};
    setFieldText(domain.domainOutbound, dir.file("out"));
    domain.isDefault = 1;
    domain.hasMainZone = 1;
    domain.mainZone = 2;
    run.domainList = {domain};
  }

  // Packs 1.msg; returns its stored attribute afterwards.
  uint16_t pack(PacketKind kind) {
    MessageFixture message;
    message.from("Ann", 450, 10).to("Bob", 450, 20).subject("new").attribute(0x0001);
    message.kludge("INTL 2:450/20 2:450/10").kludge("MSGID: 2:450/10 00000001").line("Hello");
    dir.write("1.msg", message.bytes());
    // This is how the message's path gets into the run: analyseMessage is handed nothing else. The
    // expected log lines carry the same path.
    run.log.currentFile = messagePath;
    EXPECT_TRUE(analyseMessage(run));
    PackRequest request;
    // 'o' makes the packet end in .out; 'f' makes the flow file that lists the .pkt end in .flo.
    request.flavour = kind == PacketKind::netmail ? 'o' : 'f';
    request.destination = "2:450/20";
    // The packet comes from node 1 although the message comes from node 10, so a test can tell
    // which of the two went into the packet header.
    request.origin = "2:450/1";
    packToOutbound(run, request, kind);
    closeMessage(run);
    // Read from disk after closing, so this is what the file holds and not what the run remembers.
    StoredMessageHeader header;
    std::memcpy(&header, dir.read("1.msg").data(), sizeof header);
    return header.attribute;
  }
};

// The subjects of a packet's messages, read as a peer reads them; fails
// unless every message is whole and the closing word ends the packet.
std::vector<std::string> wholeMessages(const std::string& bytes) {
  PacketReader reader(bytes);
  PacketHeader header;
  EXPECT_EQ(reader.read(&header, sizeof header), sizeof header);
  EXPECT_EQ(header.packetType, 2);
  std::vector<std::string> subjects;
  PackedMessageStart start;
  PackedRead read;
  std::string text;
  while ((read = readPackedMessageStart(reader, start)) == PackedRead::message) {
    // Reading the text also moves the reader to the next message; without it the next start would
    // be read from the middle of this one.
    EXPECT_TRUE(reader.readText(text)) << start.subject;
    subjects.push_back(start.subject);
  }
  EXPECT_EQ(read, PackedRead::closingWord);
  // Bytes left after the closing word would make this offset fall short.
  EXPECT_EQ(reader.offset(), bytes.size());
  return subjects;
}

// The closing word is two zero bytes. The packet must be at least that long: on a shorter one the
// subtraction wraps round and nothing is cut.
std::string withoutClosingWord(const std::string& packet) {
  return packet.substr(0, packet.size() - 2);
}
}  // namespace

// A packet a crash left behind: one cut after its header is cut back to
// its last whole message and appended to; anything else is kept as ".bad"
// and a new packet started. The message is packed either way.
TEST_F(PackInto, DamagedPacketsAreRepairedOrSetAside) {
  const std::string sound = packetBytes({packedNetmail("old", "one\r")});
  // The message whose writing was cut short. Its subject must not turn up in a repaired packet.
  const std::string second = packedNetmail("cut", "two\r").bytes();
  // Complete in its length, but the type in its header is 0, so it is set aside and not repaired.
  const std::string notType2 = packetBytes({packedNetmail("old", "one\r")}, 0);
  const struct {
    const char* name;
    std::string bytes;
    std::vector<std::string> subjects;  // in the packet afterwards
    // "kept" and "repaired" choose the checks below. An empty file is neither: it gets a new
    // packet without a word in the log.
    std::string logged;                 // before "Packed"; "" for nothing
  } cases[] = {
      {"empty", "", {"new"}, ""},
      {"cut header", sound.substr(0, 30), {"new"}, "kept"},
      {"not type 2", notType2, {"new"}, "kept"},
      {"header alone", sound.substr(0, sizeof(PacketHeader)), {"new"}, "repaired"},
      {"no closing word", withoutClosingWord(sound), {"old", "new"}, "repaired"},
      {"one zero of it", sound.substr(0, sound.size() - 1), {"old", "new"}, "repaired"},
      {"cut in a message header",
       withoutClosingWord(sound) + second.substr(0, 6),
       {"old", "new"},
       "repaired"},
      {"cut in the strings",
       withoutClosingWord(sound) + second.substr(0, 30),
       {"old", "new"},
       "repaired"},
      {"cut in the text",
       withoutClosingWord(sound) + second.substr(0, second.size() - 2),
       {"old", "new"},
       "repaired"},
      {"closing word and more", sound + "\x1a", {"old", "new"}, "repaired"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A .bad file left by the case before would push this case's to the next free name, and old
    // log lines would spoil the comparison.
    std::filesystem::remove_all(dir.file("out"));
    std::remove(dir.file("kelvane.log").c_str());
    dir.write("out/01c20014.out", c.bytes);

    EXPECT_EQ(pack(PacketKind::netmail), 0x0009);
    std::string packet = dir.read("out/01c20014.out");
    EXPECT_EQ(wholeMessages(packet), c.subjects);
    std::vector<std::string> log = {"+ KLVN " + messagePath +
                                    " Message From 2:450/10 to 2:450/20 Packed to 2:450/20"};
    if (c.logged == "kept") {
      // The set-aside file keeps the damaged bytes unchanged.
      EXPECT_EQ(dir.read("out/01c20014.bad"), c.bytes);
      log.insert(log.begin(), "! KLVN " + messagePath + " Damaged packet " + packetPath +
                                  " kept as " + dir.file("out/01c20014.bad"));
    } else {
      EXPECT_FALSE(dir.exists("out/01c20014.bad"));
    }
    if (c.logged == "repaired") {
      // The packet's own header stays; what was whole of it stays in place.
      EXPECT_EQ(packet.substr(0, sizeof(PacketHeader)), c.bytes.substr(0, sizeof(PacketHeader)));
      // Put in front because the repair is logged before the message is packed.
      log.insert(log.begin(), "! KLVN " + messagePath + " Repaired packet " + packetPath);
    } else {
      // A new packet carries the nodes of the request. A repaired one cannot be checked this way,
      // since the headers built by packetBytes leave both nodes 0.
      ParsedPacket parsed = parsePacket(packet);
      EXPECT_EQ(parsed.header.origNode, 1);
      EXPECT_EQ(parsed.header.destNode, 20);
    }
    EXPECT_EQ(logLines(dir), log);
  }
}

// With .bad and .1.bad taken, the damaged packet becomes .2.bad, and the earlier two are not
// overwritten.
TEST_F(PackInto, ASecondDamagedPacketTakesTheNextFreeName) {
  dir.write("out/01c20014.bad", "earlier");
  dir.write("out/01c20014.1.bad", "earlier too");
  dir.write("out/01c20014.out", "short");
  EXPECT_EQ(pack(PacketKind::netmail), 0x0009);
  EXPECT_EQ(dir.read("out/01c20014.bad"), "earlier");
  EXPECT_EQ(dir.read("out/01c20014.1.bad"), "earlier too");
  EXPECT_EQ(dir.read("out/01c20014.2.bad"), "short");
  EXPECT_EQ(wholeMessages(dir.read("out/01c20014.out")), std::vector<std::string>{"new"});
}

// A PACKPKT packet that a crash left empty, cut or damaged ends listed in
// its flow file exactly once, whether or not the crash came before its line.
TEST_F(PackInto, PackPktListsARepairedPacketOnce) {
  const std::string path = dir.file("out/01c20014.pkt");
  const std::string line = "^" + path + "\n";
  // A type 2 header with neither messages nor closing word, which is repaired in place.
  const std::string header = packetBytes({}).substr(0, sizeof(PacketHeader));
  // The flow file may hold the line already, lack it, or hold other lines, which stay ahead of it.
  // In the last case a packet of the same name in another directory does not count as listed: the
  // whole path is compared.
  const struct {
    std::string packet;
    std::string flowBefore;
    std::string flowAfter;
  } cases[] = {
      {"", line, line},     {"", "", line},
      {header, "", line},   {header, "#/other/file\n" + line, "#/other/file\n" + line},
      {"junk", line, line}, {header, "^/other/01c20014.pkt\n", "^/other/01c20014.pkt\n" + line},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.packet.size());
    std::filesystem::remove_all(dir.file("out"));
    dir.write("out/01c20014.pkt", c.packet);
    dir.write("out/01c20014.flo", c.flowBefore);
    EXPECT_EQ(pack(PacketKind::listedInFlowFile), 0x0009);
    EXPECT_EQ(wholeMessages(dir.read("out/01c20014.pkt")), std::vector<std::string>{"new"});
    EXPECT_EQ(dir.read("out/01c20014.flo"), c.flowAfter);
  }
}
