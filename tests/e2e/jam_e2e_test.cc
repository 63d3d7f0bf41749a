// WRITETOJAMECHO run from scripts, checked in the base's files byte by byte.
#include <sys/stat.h>

#include "outbound/jam.h"
#include "tests/e2e/outbound_node.h"

using namespace std::string_literals;

namespace {
// The exact text one posting leaves in the .jdt: the template with ~T replaced by "Bob", then the
// tear and origin lines. Line ends are bare carriage returns, and the address in the origin line
// is the one kPost passes. Its size doubles as the expected txtLen and as the txtOffset of a
// second posting.
const std::string kText =
    "Report for Bob\r"
    "\r--- Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker"
    "\r * Origin: Kelvane 3.06/i586-pc-linux-gnulibc1 netmail tracker (2:450/1)";
// Argument order: base path, sender, sender's address, addressee, template, subject. The trailing
// newline lets kPost + kPost make a two-line script.
const std::string kPost =
    "WRITETOJAMECHO jam/local \"Kelvane Robot\" 2:450/1 \"All\" post.tpl \"Weekly report\"\n";

// Copies the record out instead of casting into the string, so the offset needs no alignment.
template <typename Record>
Record recordAt(const std::string& bytes, size_t offset) {
  Record record;
  // If the record would run past the end, the 0xEE filler is what comes back: a 32-bit counter
  // then reads 0xEEEEEEEE and fails its check instead of passing as zero.
  std::memset(&record, 0xEE, sizeof record);
  if (offset + sizeof record <= bytes.size())
    std::memcpy(&record, bytes.data() + offset, sizeof record);
  return record;
}

// Packs one subfield as an 8-byte header, in the host's byte order, followed by the data without a
// terminator: subfield(0, "2:450/1") is 8 + 7 = 15 bytes.
std::string subfield(uint16_t id, const std::string& data) {
  JamSubfieldHeader header{id, 0, static_cast<uint32_t>(data.size())};
  return std::string(reinterpret_cast<const char*>(&header), sizeof header) + data;
}

// A node with a template and one netmail for the script to run on. The jam/keep file is there only
// so that the jam directory exists before a base is created in it.
struct JamPostingTest : OutboundNode {
  JamPostingTest() {
    dir.write("post.tpl", "Report for ~T\r");
    dir.write("1.msg", netmail(0x0001).bytes());
    dir.write("jam/keep", "");
  }

  // The subfields of one posting; the MSGID serial is checked for its form.
  void expectSubfields(const std::string& bytes, const std::string& subject) {
    // The order counts, because the four subfields are compared as one prefix. With "Weekly
    // report" they take 15 + 21 + 11 + 21 = 68 bytes, and the 24 after them belong to the MSGID.
    std::string fixed = subfield(0, "2:450/1") + subfield(2, "Kelvane Robot") + subfield(3, "All") +
                        subfield(6, subject);
    EXPECT_EQ(bytes.substr(0, fixed.size()), fixed);
    std::string msgid = bytes.substr(fixed.size());
    // 8 bytes of header and 16 of data: "2:450/1 " is 8 characters and the serial is 8 hex digits.
    ASSERT_EQ(msgid.size(), 8u + 16u);
    // The length is passed explicitly because the header has zero bytes in it, at which a plain
    // literal would be cut. It reads as id 4, data length 16.
    EXPECT_EQ(msgid.substr(0, 8), std::string("\x04\0\0\0\x10\0\0\0", 8));
    EXPECT_TRUE(std::regex_match(msgid.substr(8), std::regex("2:450/1 [0-9a-f]{8}"))) << msgid;
  }
};
}  // namespace

TEST_F(JamPostingTest, FirstPostingCreatesTheBase) {
  // The run stamps its own times, so the clock is read on both sides and the stamps must fall
  // between the two readings.
  uint32_t before = jamTimeNow();
  RunResult result = run(kPost, {});
  uint32_t after = jamTimeNow();
  ASSERT_EQ(result.status, 0);

  std::string jhr = dir.read("jam/local.jhr");
  JamBaseHeader base = recordAt<JamBaseHeader>(jhr, 0);
  // The fourth signature byte is a NUL, compared too because both strings are built with length 4.
  EXPECT_EQ(std::string(base.signature, 4), std::string("JAM\0", 4));
  EXPECT_GE(base.dateCreated, before);
  EXPECT_LE(base.dateCreated, after);
  // The posting that creates the base leaves the counter at 0, though activeMsgs is already 1; the
  // next posting is the first to raise it.
  EXPECT_EQ(base.modCounter, 0u);
  EXPECT_EQ(base.activeMsgs, 1u);
  EXPECT_EQ(base.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(base.baseMsgNum, 1u);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(base.reserved), 1000), std::string(1000, '\0'));

  // The base header fills the first 1024 bytes and a message header is 76 long, so the subfields
  // start at 1100.
  JamMessageHeader header = recordAt<JamMessageHeader>(jhr, 1024);
  EXPECT_EQ(std::string(header.signature, 4), std::string("JAM\0", 4));
  EXPECT_EQ(header.revision, 1);
  EXPECT_EQ(header.reservedWord, 0);
  // Five headers of 8 bytes, then address, sender, addressee, subject and MSGID: 40 + 52 = 92.
  EXPECT_EQ(header.subfieldLen, 5 * 8u + 7 + 13 + 3 + 13 + 16);
  EXPECT_EQ(header.timesRead, 0u);
  EXPECT_EQ(header.msgIdCrc, 0xFFFFFFFFu);
  EXPECT_EQ(header.replyCrc, 0xFFFFFFFFu);
  EXPECT_EQ(header.replyTo + header.reply1st + header.replyNext, 0u);
  EXPECT_GE(header.dateWritten, before);
  EXPECT_LE(header.dateWritten, after);
  EXPECT_EQ(header.dateReceived, header.dateWritten);
  EXPECT_EQ(header.dateProcessed, 0u);
  EXPECT_EQ(header.messageNumber, 1u);
  EXPECT_EQ(header.attribute, 0x01000001u);
  EXPECT_EQ(header.attribute2, 0u);
  EXPECT_EQ(header.txtOffset, 0u);
  EXPECT_EQ(header.txtLen, kText.size());
  EXPECT_EQ(header.passwordCrc, 0xFFFFFFFFu);
  EXPECT_EQ(header.cost, 0u);
  // Must stop the test on failure, since substr(1100) throws when the file is shorter than that.
  // Here the size is 1024 + 76 + 92 = 1192.
  ASSERT_EQ(jhr.size(), 1024 + 76 + header.subfieldLen);
  expectSubfields(jhr.substr(1100), "Weekly report");

  // One index record: the addressee CRC, all ones, then the header's offset with the low byte
  // first, 0x00000400 = 1024.
  EXPECT_EQ(dir.read("jam/local.jdx"), std::string("\xff\xff\xff\xff\x00\x04\x00\x00", 8));
  EXPECT_EQ(dir.read("jam/local.jdt"), kText);
  EXPECT_TRUE(dir.exists("jam/local.jlr"));
  EXPECT_EQ(dir.read("jam/local.jlr"), "");
  EXPECT_FALSE(dir.exists("kelvane.tmp"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"% KLVN 1.msg Posted message to JAM"}));
  // One "!" for each zeroed header: the base header and the message header.
  EXPECT_NE(result.console.find("Scaning : 1.msg!!\nFile : Posted message to JAM\n"),
            std::string::npos)
      << result.console;
}

TEST_F(JamPostingTest, LaterPostingsAppendAndCount) {
  ASSERT_EQ(run(kPost + kPost).status, 0);
  std::string jhr = dir.read("jam/local.jhr");
  JamBaseHeader base = recordAt<JamBaseHeader>(jhr, 0);
  EXPECT_EQ(base.modCounter, 1u);
  EXPECT_EQ(base.activeMsgs, 2u);
  // The second header follows the first one's subfields directly, at 1024 + 76 + 92 = 1192, with
  // no padding between.
  uint32_t second = 1024 + 76 + recordAt<JamMessageHeader>(jhr, 1024).subfieldLen;
  JamMessageHeader header = recordAt<JamMessageHeader>(jhr, second);
  EXPECT_EQ(header.messageNumber, 2u);
  EXPECT_EQ(header.txtOffset, kText.size());
  EXPECT_EQ(header.txtLen, kText.size());
  EXPECT_EQ(dir.read("jam/local.jdt"), kText + kText);
  // Index records are 8 bytes, so the second one starts at offset 8.
  JamIndexRecord index = recordAt<JamIndexRecord>(dir.read("jam/local.jdx"), 8);
  EXPECT_EQ(index.toCrc, 0xFFFFFFFFu);
  EXPECT_EQ(index.hdrOffset, second);
  EXPECT_EQ(dir.read("jam/local.jdx").size(), 16u);

  // A third posting, now into an existing base: only the message header is zeroed, so the console
  // shows a single "!".
  RunResult result = run(kPost, {});
  EXPECT_NE(result.console.find("Scaning : 1.msg!\nFile : Posted message to JAM\n"),
            std::string::npos)
      << result.console;
}

// Posts into a hand-made base and checks that the new message is appended, with the old bytes, the
// base number and the .jlr left alone.
TEST_F(JamPostingTest, NumbersFollowBaseMsgNumAndTheIndex) {
  JamBaseHeader base;
  std::memset(&base, 0, sizeof base);
  std::memcpy(base.signature, "JAM", 4);
  base.modCounter = 7;
  base.activeMsgs = 5;
  base.baseMsgNum = 100;
  std::string jhr(reinterpret_cast<const char*>(&base), sizeof base);
  // The filler puts the next header at 1024 + 300 = 1324.
  jhr += std::string(300, 'h');  // five earlier messages, as far as we care
  dir.write("jam/local.jhr", jhr);
  // 40 bytes are five index records, the same count as activeMsgs, so the new message gets number
  // 100 + 5 = 105.
  dir.write("jam/local.jdx", std::string(40, 'i'));
  dir.write("jam/local.jdt", "0123456789");
  dir.write("jam/local.jlr", "keep");

  ASSERT_EQ(run("WRITETOJAMECHO jam/local \"Kelvane Robot\" 2:450/1 \"All\" post.tpl\n").status, 0);
  std::string after = dir.read("jam/local.jhr");
  base = recordAt<JamBaseHeader>(after, 0);
  EXPECT_EQ(base.modCounter, 8u);
  EXPECT_EQ(base.activeMsgs, 6u);
  EXPECT_EQ(base.baseMsgNum, 100u);
  EXPECT_EQ(after.substr(1024, 300), std::string(300, 'h'));
  JamMessageHeader header = recordAt<JamMessageHeader>(after, 1324);
  EXPECT_EQ(header.messageNumber, 105u);
  EXPECT_EQ(header.txtOffset, 10u);
  EXPECT_EQ(header.subfieldLen, 5 * 8u + 7 + 13 + 3 + 0 + 16);
  expectSubfields(after.substr(1400), "");  // the missing subject: DatLen 0
  // The offset 1324 is 0x052c, stored as 2c 05 00 00. The s suffix keeps the two trailing zero
  // bytes in the literal.
  EXPECT_EQ(dir.read("jam/local.jdx"), std::string(40, 'i') + "\xff\xff\xff\xff\x2c\x05\0\0"s);
  EXPECT_EQ(dir.read("jam/local.jdt"), "0123456789" + kText);
  EXPECT_EQ(dir.read("jam/local.jlr"), "keep");
}

// Each failure is logged while the program still exits with 0. The log is removed between the
// cases so that each comparison sees the lines of its own run alone.
TEST_F(JamPostingTest, FailuresAddNothing) {
  // The first command has no template, so "Subject" is taken for the template's name; the second
  // names a directory that does not exist.
  ASSERT_EQ(run("WRITETOJAMECHO jam/local \"A\" 2:450/1 \"B\" \"Subject\"\n"
                "WRITETOJAMECHO nodir/local \"A\" 2:450/1 \"B\" post.tpl \"S\"\n")
                .status,
            0);
  // The missing template is noticed before any base file is made.
  EXPECT_FALSE(dir.exists("jam/local.jhr"));
  EXPECT_FALSE(dir.exists("nodir"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{
                               "! KLVN 1.msg File not exist \"Subject\"",
                               "! KLVN 1.msg Can't Create JAM Base",
                           }));

  // A header file too short for its base header, with messages indexed, is
  // no base to post into.
  std::remove(dir.file("kelvane.log").c_str());
  dir.write("jam/short.jhr", std::string(100, 'J'));
  dir.write("jam/short.jdx", std::string("\xff\xff\xff\xff\x00\x04\x00\x00", 8));
  ASSERT_EQ(run("WRITETOJAMECHO jam/short \"A\" 2:450/1 \"B\" post.tpl \"S\"\n").status, 0);
  EXPECT_EQ(dir.read("jam/short.jhr"), std::string(100, 'J'));
  EXPECT_FALSE(dir.exists("jam/short.jdt"));
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg Can't Open JAM Base"}));

  // The work file cannot be made: the new base stays whole and empty.
  std::remove(dir.file("kelvane.log").c_str());
  // A directory under the work file's name stops its creation. The base is made before that step,
  // which is why a 1024-byte header and three empty files are left.
  dir.write("kelvane.tmp/blocker", "");
  ASSERT_EQ(run(kPost).status, 0);
  EXPECT_EQ(dir.read("jam/local.jhr").size(), 1024u);
  EXPECT_EQ(recordAt<JamBaseHeader>(dir.read("jam/local.jhr"), 0).activeMsgs, 0u);
  for (const char* name : {"jam/local.jdx", "jam/local.jdt", "jam/local.jlr"}) {
    EXPECT_TRUE(dir.exists(name)) << name;
    EXPECT_EQ(dir.read(name), "") << name;
  }
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg Can't create kelvane.tmp"}));

  // The text file cannot be opened: no message, no index record.
  std::filesystem::remove_all(dir.file("kelvane.tmp"));
  std::remove(dir.file("kelvane.log").c_str());
  std::remove(dir.file("jam/local.jdt").c_str());
  // Again a directory blocks the open, this time of the text file. The header and index must not
  // have grown by then, or they would point at text that was never stored.
  dir.write("jam/local.jdt/blocker", "");
  std::string jhr = dir.read("jam/local.jhr");
  ASSERT_EQ(run(kPost).status, 0);
  EXPECT_EQ(dir.read("jam/local.jhr"), jhr);
  EXPECT_EQ(dir.read("jam/local.jdx"), "");
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg Can't Open JAM Base"}));
}

TEST_F(JamPostingTest, AFailedWriteLeavesTheBaseAsItWas) {
  ASSERT_EQ(run(kPost).status, 0);
  std::string jhr = dir.read("jam/local.jhr");
  std::string jdx = dir.read("jam/local.jdx");
  // Only 10 bytes remain below the limit and kText is longer, so the append fails.
  std::string jdt(kSizeLimit - 10, 't');
  dir.write("jam/local.jdt", jdt);
  std::remove(dir.file("kelvane.log").c_str());

  // The script is the one left in the directory by the run above. Afterwards the three files must
  // equal their earlier contents, with no part of the new text left at the end of the .jdt.
  ASSERT_EQ(runKelvaneLimited(dir, {"/Q"}).status, 0);
  EXPECT_EQ(dir.read("jam/local.jhr"), jhr);
  EXPECT_EQ(dir.read("jam/local.jdx"), jdx);
  EXPECT_EQ(dir.read("jam/local.jdt"), jdt);
  EXPECT_EQ(logLines(dir), (std::vector<std::string>{"! KLVN 1.msg Can't write jam/local.jdt"}));
}
