/*
 * Compares the text dumps of packets and JAM message bases with exact expected output. Small
 * samples are built in memory as raw bytes, passed to the dump functions as strings, and the
 * printed text is caught by printed(). The damaged cases cut or alter the same samples at chosen
 * offsets, so the expected messages depend on the sizes of the sample fields. Changing a sample
 * text shifts the offsets in the tests that use it.
 */
#include "dump/printers.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>

#include "outbound/jam.h"
#include "tests/packet_fixture.h"

namespace {
std::string printed(const std::function<void(FILE*)>& print) {
  char* data = nullptr;
  size_t size = 0;
  FILE* out = open_memstream(&data, &size);
  print(out);
  // Closing the stream flushes it and settles data and size, so neither may be used before. The
  // buffer then belongs to the caller and is released with free.
  std::fclose(out);
  std::string text(data, size);
  std::free(data);
  return text;
}

// Gives 131 bytes: the packet header takes 58 and the message header 14. The date takes 20, the
// names 4 each and the subject 3, so the text starts at 103. With its NUL it takes 26 and ends at
// 129, where the 2-byte closing word follows.
std::string samplePacket() {
  PackedMessage m = packedNetmail("Hi", "\x01MSGID: 2:450/10 1\rHello\r");
  m.header.destNode = 20;
  return packetBytes({m});
}

template <typename Record>
std::string bytesOf(const Record& record) {
  // Copies the record as it lies in memory, so the sample has the host's byte order and the
  // struct's own layout.
  return std::string(reinterpret_cast<const char*>(&record), sizeof record);
}

// Builds one subfield: an 8-byte header with the id and data length, then the data without a
// closing NUL.
std::string subfield(uint16_t id, const std::string& data) {
  return bytesOf(JamSubfieldHeader{id, 0, static_cast<uint32_t>(data.size())}) + data;
}

struct JamFiles {
  std::string headers, index, text;
};

// The base header takes 1024 bytes and the message header 76, so the subfields start at 1100.
// "Ann" takes 8 + 3 bytes and "Hi" 8 + 2, which gives a subfieldLen of 21 and 1121 bytes in total.
JamFiles sampleJam() {
  JamBaseHeader base{};
  std::memcpy(base.signature, "JAM", 4);
  base.activeMsgs = 1;
  base.baseMsgNum = 1;
  std::string fields = subfield(2, "Ann") + subfield(6, "Hi");
  JamMessageHeader h{};
  std::memcpy(h.signature, "JAM", 4);
  h.revision = 1;
  h.subfieldLen = static_cast<uint32_t>(fields.size());
  h.messageNumber = 1;
  // Counts the five letters of Hello and the carriage return.
  h.txtLen = 6;
  return {bytesOf(base) + bytesOf(h) + fields, bytesOf(JamIndexRecord{0xFFFFFFFF, 1024}),
          "Hello\r"};
}
}  // namespace

TEST(DumpPacket, ShowsHeaderAndMessages) {
  std::string out = printed([](FILE* f) { dumpPacket(samplePacket(), f); });
  EXPECT_EQ(out,
            "Type-2 packet, 131 bytes\n"
            "  packetType 2\n"
            "  orig 0:0/0.0  dest 0:0/0.0\n"
            "  qOrigZone 0  qDestZone 0  auxNet 0\n"
            "  date 0000-01-00 00:00:00 (month 0 as stored, from 0)\n"
            "  baud 0\n"
            "  productCode 0x0000  revision 0.0\n"
            "  password \"\"\n"
            "  capabilityWord 0x0000  capabilityWordCopy 0x0000\n"
            "  productData 00 00 00 00\n"
            "Message 1 at offset 58\n"
            "  messageType 2  orig 450/10  dest 450/20  cost 0\n"
            "  attribute 0x0001 PVT\n"
            "  dateTime \"05 Mar 98  07:08:09\"\n"
            "  toUserName \"Bob\"\n"
            "  fromUserName \"Ann\"\n"
            "  subject \"Hi\"\n"
            "Text:\n"
            "  kludge \"MSGID:\" \"2:450/10 1\" <CR>\n"
            "  text   \"Hello\" <CR>\n"
            "End of packet at offset 129\n");
}

// Cut inside the header, a packed header, a string, the text and before
// the closing word: each shows what is whole and then where it breaks.
TEST(DumpPacket, TruncatedPacketsSayWhereTheyBreak) {
  std::string packet = samplePacket();
  // 65 leaves 7 bytes of the message header that starts at 58. 95 cuts off the NUL of "Bob", which
  // starts at 92. 120 falls inside the text from 103 to 128.
  const struct {
    size_t size;
    const char* lastLine;
  } cases[] = {
      {30, "Broken at offset 0: the packet header needs 58 bytes, 30 are left\n"},
      {58, "Broken at offset 58: the packet ends without its closing word\n"},
      {65, "Broken at offset 58: a packed message header needs 14 bytes, 7 are left\n"},
      {95, "Broken at offset 95: the packet ends inside the header strings\n"},
      {120, "Broken at offset 120: the packet ends inside the text\n"},
      {129, "Broken at offset 129: the packet ends without its closing word\n"},
  };
  for (const auto& c : cases) {
    std::string out = printed([&](FILE* f) { dumpPacket(packet.substr(0, c.size), f); });
    // The search starts before the final newline, so it finds the end of the line before the last
    // one.
    size_t last = out.rfind('\n', out.size() - 2);
    EXPECT_EQ(out.substr(last + 1), c.lastLine) << c.size;
  }
}

TEST(DumpJamBase, ShowsBaseMessagesSubfieldsTextAndIndex) {
  JamFiles jam = sampleJam();
  std::string out = printed([&](FILE* f) { dumpJamBase(jam.headers, jam.index, jam.text, f); });
  EXPECT_EQ(out,
            "JAM base: .jhr 1121 bytes, .jdx 8 bytes, .jdt 6 bytes\n"
            "  signature \"JAM<00>\"  dateCreated 0\n"
            "  modCounter 0  activeMsgs 1  passwordCrc 0x00000000  baseMsgNum 1\n"
            "Message 1 at offset 1024\n"
            "  signature \"JAM<00>\"  revision 1  subfieldLen 21  timesRead 0\n"
            "  msgIdCrc 0x00000000  replyCrc 0x00000000  replyTo 0  reply1st 0  replyNext 0\n"
            "  dateWritten 0\n  dateReceived 0\n  dateProcessed 0\n"
            "  messageNumber 1  attribute 0x00000000  attribute2 0x00000000\n"
            "  txtOffset 0  txtLen 6  passwordCrc 0x00000000  cost 0\n"
            "  Subfields:\n"
            "    SENDERNAME \"Ann\"\n"
            "    SUBJECT \"Hi\"\n"
            "  Text:\n"
            "  text   \"Hello\" <CR>\n"
            "Index, 1 records\n"
            "  1: toCrc 0xffffffff  hdrOffset 1024\n");
}

TEST(DumpJamBase, DamagedBasesSayWhereTheyBreak) {
  JamFiles jam = sampleJam();
  auto last = [](const std::string& out) {
    return out.substr(out.rfind('\n', out.size() - 2) + 1);
  };
  // 1050 bytes leave 26 of the 76 that the message header at 1024 needs.
  std::string out = printed([&](FILE* f) { dumpJamBase(jam.headers.substr(0, 1050), "", "", f); });
  EXPECT_NE(out.find("Broken at offset 1024: a message header needs 76 bytes, 26 are left\n"),
            std::string::npos);
  // Ten bytes follow offset 1100: a whole subfield header and two of the three letters of "Ann".
  // The dump reports both the cut subfield and the subfieldLen that no longer fits.
  out = printed([&](FILE* f) { dumpJamBase(jam.headers.substr(0, 1110), "", "", f); });
  EXPECT_NE(out.find("    Broken at offset 1100: subfield SENDERNAME (hiId 0) says 3 bytes, 2 are "
                     "left\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("Broken at offset 1100: subfieldLen 21 runs past the end of the .jhr\n"),
            std::string::npos);
  // The first subfield ends at 1111 and is still shown whole; four bytes remain for the next
  // header.
  out = printed([&](FILE* f) { dumpJamBase(jam.headers.substr(0, 1115), "", "", f); });
  EXPECT_NE(out.find("    SENDERNAME \"Ann\"\n    Broken at offset 1111: a subfield header needs 8 "
                     "bytes, 4 are left\n"),
            std::string::npos)
      << out;
  // A subfield longer than the message's subfields; text outside the .jdt.
  std::string headers = jam.headers;
  // Overwrites the low byte of the first subfield's length, which follows its two 16-bit ids. The
  // limit is the message's own subfields, 21 - 8 = 13 bytes, and not the end of the file.
  headers[1100 + 4] = 100;
  out = printed([&](FILE* f) { dumpJamBase(headers, jam.index, "Hel", f); });
  EXPECT_NE(out.find("    Broken at offset 1100: subfield SENDERNAME (hiId 0) says 100 bytes, "
                     "13 are left\n"),
            std::string::npos)
      << out;
  EXPECT_NE(out.find("  Text: txtOffset 0 with txtLen 6 lies outside the .jdt (3 bytes)\n"),
            std::string::npos);
  out = printed([&](FILE* f) { dumpJamBase(jam.headers, jam.index.substr(0, 5), jam.text, f); });
  EXPECT_EQ(last(out), "Broken at offset 0: an index record needs 8 bytes, 5 are left\n");
}
