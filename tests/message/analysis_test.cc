/*
 * Runs the message analysis on files built byte by byte and checks what it leaves in run.message
 * and in the log. The fixture's analyse() writes the bytes to a new file, points the log at it,
 * analyses and closes it, then returns the log lines added since the previous call. One RunContext
 * serves a whole test, so dupe history carries from message to message while results such as
 * isDupe and loopBase belong to the latest one. Tests that need listed addresses call listNodes()
 * before analyse(), because the index starts empty and unlisted addresses add warnings.
 */
#include "message/analysis.h"

#include <gtest/gtest.h>

#include "nodelist/node_index.h"
#include "tests/log_lines.h"
#include "tests/message_fixture.h"
#include "tests/temp_dir.h"

namespace {
struct Analysis : testing::Test {
  TempDir dir;
  RunContext run;
  int messages = 0;
  size_t logSeen = 0;

  Analysis() {
    run.config = defaultMainConfig();
    run.log.fileName = dir.file("kelvane.log");
    run.log.levels = 0x3FF;
    run.log.quiet = true;
    listNodes({});
  }
  // Rewrites the whole index file, then reloads it. A record gives zone, net, node and point, so
  // {2, 450, 20, 0} stands for 2:450/20. The file is closed before load() so that buffered records
  // have reached it.
  void listNodes(std::initializer_list<NodeIndexRecord> records) {
    FILE* file = std::fopen(dir.file("kelvane.ndx").c_str(), "wb");
    for (const NodeIndexRecord& record : records) writeNodeIndexRecord(file, record);
    std::fclose(file);
    run.nodeIndex.load(dir.file("kelvane.ndx").c_str());
  }
  // Analyses the bytes as a new message file; returns the log lines it wrote
  // without the file-name column.
  std::vector<std::string> analyse(const std::string& bytes) {
    std::string name = dir.file(std::to_string(++messages) + ".msg");
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before analyseMessage opens it.
    std::ofstream(name, std::ios::binary) << bytes;
    run.log.currentFile = name;
    if (analyseMessage(run)) closeMessage(run);
    std::vector<std::string> all = logLines(dir), fresh;
    for (size_t i = logSeen; i < all.size(); ++i) {
      std::string prefix = all[i].substr(0, 1) + " KLVN " + name + " ";
      EXPECT_EQ(all[i].rfind(prefix, 0), 0u) << all[i];
      fresh.push_back(all[i].substr(0, 1) + " " + all[i].substr(prefix.size()));
    }
    logSeen = all.size();
    return fresh;
  }
  std::vector<std::string> analyse(const MessageFixture& message) {
    return analyse(message.bytes());
  }
};

const std::vector<std::string> kAllFourWarnings = {"^ No MSGID Kludge", "^ Unlisted From Address",
                                                   "^ No INTL Kludge", "^ Unlisted To Address"};
}  // namespace

TEST_F(Analysis, AddressesFromKludgesWithoutWarnings) {
  listNodes({{2, 450, 20, 0}, {2, 450, 10, 0}});
  MessageFixture message;
  message.from("A", 1, 1).to("B", 1, 1);
  // INTL names the destination first, so from becomes 2:450/10, and FMPT supplies the point 3. The
  // 1/1 addresses of the header lose to these. The index holds only the node 2:450/10, yet its
  // point draws no unlisted warning.
  message.kludge("INTL 2:450/20 2:450/10").kludge("FMPT 3").kludge("MSGID: 2:450/10.3 1234abcd");
  EXPECT_EQ(analyse(message), std::vector<std::string>{});
  EXPECT_EQ(run.message.fromText, "2:450/10.3");
  EXPECT_EQ(run.message.toText, "2:450/20");
  EXPECT_EQ(run.message.fromAddress.point, 3);
  EXPECT_EQ(run.message.msgidText, "2:450/10.3");
  EXPECT_TRUE(run.message.messageClosed);
  EXPECT_EQ(run.message.msgFd, -1);
}

TEST_F(Analysis, FallbacksAndTheOrderOfTheFourWarnings) {
  MessageFixture message;
  message.from("A", 450, 10).to("B", 450, 20).line("Hello");
  EXPECT_EQ(analyse(message), kAllFourWarnings);
  EXPECT_EQ(run.message.fromText, "0:450/10");
  EXPECT_EQ(run.message.toText, "0:450/20");

  // Zone of the MSGID address; the to zone follows the from zone; TOPT adds a point.
  MessageFixture zoned;
  zoned.from("A", 450, 10).to("B", 451, 20).kludge("MSGID: 3:450/10 1").kludge("TOPT 4");
  listNodes({{3, 450, 10, 0}});
  // The MSGID and the listed 3:450/10 remove the two from-side warnings of the usual four.
  EXPECT_EQ(analyse(zoned),
            (std::vector<std::string>{"^ No INTL Kludge", "^ Unlisted To Address"}));
  EXPECT_EQ(run.message.fromText, "3:450/10");
  EXPECT_EQ(run.message.toText, "3:451/20.4");
}

TEST_F(Analysis, DupesAcrossMessagesOfOneRun) {
  listNodes({{2, 450, 1, 0}});
  auto withMsgid = [](const char* msgid) {
    MessageFixture message;
    message.kludge("INTL 2:450/1 2:450/1").kludge(msgid);
    return message;
  };
  analyse(withMsgid("MSGID: 2:450/1 00000001"));
  EXPECT_FALSE(run.message.isDupe);
  analyse(withMsgid("MSGID: 2:450/1 00000001"));
  EXPECT_TRUE(run.message.isDupe);
  analyse(withMsgid("MSGID: 2:450/1 00000002"));
  EXPECT_FALSE(run.message.isDupe);
  analyse(withMsgid("MSGID: 2:450/1  00000002"));  // not byte-identical
  EXPECT_FALSE(run.message.isDupe);
}

// An address makes a loop when it comes back after a different one: 1, 2, 1 loops, while 1, 1 and
// 1, 2, 2 don't, because direct repeats count as one stop. The address ends at a blank or '@', so
// the last case reduces to 2:450/1, 2:450/2, 2:450/1.
TEST_F(Analysis, LoopsFromRepeatedViaAddresses) {
  struct Case {
    std::vector<std::string> vias;
    bool loop;
  };
  const Case cases[] = {
      {{"2:450/1", "2:450/2", "2:450/1"}, true},
      {{"2:450/1", "2:450/1"}, false},
      {{"2:450/1", "2:450/2", "2:450/2"}, false},
      {{"2:450/1", "2:450/2", "2:450/2", "2:450/1"}, true},
      {{"2:450/1", "2:450/2", "2:450/3", "2:450/2"}, true},
      {{"2:450/1", "2:450/2", "2:450/3", "2:450/3", "2:450/3"}, false},
      {{"2:450/1 @20231215.120000.UTC+3 tracker 1.0", "2:450/2@fidonet, tosser",
        "2:450/1@fidonet @20231215"},
       true},
  };
  for (const Case& c : cases) {
    MessageFixture message;
    for (const std::string& via : c.vias) message.kludge("Via " + via);
    analyse(message);
    EXPECT_TRUE(run.message.hasVia);
    EXPECT_EQ(run.message.isLoop, c.loop) << c.vias.size();
  }
  // Earlier cases also put 2:450/3 through the same run; its absence shows that the set is built
  // anew for each message.
  EXPECT_EQ(run.message.loopBase, (std::unordered_set<std::string>{"2:450/1", "2:450/2"}));
}

TEST_F(Analysis, FlagsKnownNonStandardAndUnknown) {
  setFieldText(run.config.nonStandardFlags, "NPD,XYZ");
  MessageFixture message;
  // XYZ passes through the configured list. Matching is case-sensitive and on whole words: dir is
  // not DIR, and NP is not accepted as the start of NPD.
  message.kludge("FLAGS DIR IMM XYZ dir NP");
  std::vector<std::string> lines = analyse(message);
  // Flag warnings come first; the address and MSGID warnings that this bare message also gets
  // follow them and are cut off here.
  std::vector<std::string> unknown(lines.begin(), lines.begin() + 2);
  EXPECT_EQ(unknown, (std::vector<std::string>{"^ Unknown flag dir", "^ Unknown flag NP"}));
  EXPECT_TRUE(run.message.flagSeen[flagDIR]);
  EXPECT_TRUE(run.message.flagSeen[flagIMM]);
  EXPECT_FALSE(run.message.flagSeen[flagHUB]);
}

TEST_F(Analysis, AnUnknownFlagIsLoggedOncePerMessage) {
  MessageFixture message;
  message.kludge("FLAGS XX IMM XX YY").kludge("FLAGS XX xx");
  for (int i = 0; i < 1000; ++i) message.kludge("FLAGS XX YY XX");
  message.kludge("MSGID: 1:1/1 1").kludge("INTL 0:1/1 0:1/1");
  const std::vector<std::string> once = {"^ Unknown flag XX", "^ Unknown flag YY",
                                         "^ Unknown flag xx", "^ Unlisted From Address",
                                         "^ Unlisted To Address"};
  EXPECT_EQ(analyse(message), once);
  EXPECT_TRUE(run.message.flagSeen[flagIMM]);
  EXPECT_EQ(analyse(message), once);  // the next message logs them again
}

TEST_F(Analysis, UuencodedLinesAndEmptyBodies) {
  std::string data(60, '!');
  MessageFixture message;
  message
      .line("M" + data)                                        // counts
      .line("M" + data.substr(0, 30) + " " + data.substr(30))  // blank inside
      .line("M" + data + "   ")                                // trailing blanks only
      .line("M" + std::string(14, '!'))                        // 15 characters
      .line("M" + data + "\xe9");                              // not 7-bit
  analyse(message);
  // The first and third lines count. The shortest accepted length lies above 15 characters; the
  // 21-character lines in LongLinesAreExaminedInPieces do count.
  EXPECT_EQ(run.message.uueLines, 2);
  EXPECT_FALSE(run.message.bodyEmpty);

  MessageFixture empty;
  empty.kludge("MSGID: 1:1/1 1").line("").line("");
  analyse(empty);
  EXPECT_TRUE(run.message.bodyEmpty);
  MessageFixture blank;
  blank.line(" ");
  analyse(blank);
  EXPECT_FALSE(run.message.bodyEmpty);
}

TEST_F(Analysis, LastLineWithoutCarriageReturnStillCounts) {
  StoredMessageHeader header{};
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  analyse(bytes + "Hello");
  EXPECT_FALSE(run.message.bodyEmpty);
  // The NUL ends the last Via line in place of a carriage return, and that line still completes
  // the loop 1, 2, 1.
  analyse(bytes + "\x01Via 2:450/1\r\x01Via 2:450/2\r\x01Via 2:450/1" + '\0' + "Junk\r");
  EXPECT_TRUE(run.message.isLoop);
  analyse(bytes + "Hello\n\r\0garbage after the end\r");
  EXPECT_FALSE(run.message.bodyEmpty);
  EXPECT_EQ(run.message.uueLines, 0);
}

TEST_F(Analysis, LongLinesAreExaminedInPieces) {
  std::string piece = "M" + std::string(4095, 'x');  // one full piece, then "Mxxx..."
  MessageFixture message;
  // 4096 characters fill one piece; the remaining 21 are examined as if they began a line, and
  // with their leading M they count as a second uuencoded line.
  message.line(piece + "M" + std::string(20, 'y'));
  analyse(message);
  EXPECT_EQ(run.message.uueLines, 2);

  // Whatever byte follows a full piece, the piece counts on its own.
  StoredMessageHeader header{};
  std::string bytes(reinterpret_cast<const char*>(&header), sizeof header);
  const std::string next = "M" + std::string(20, 'y');
  const struct {
    std::string after;
    int uueLines;
  } cases[] = {
      {"\r" + next, 2}, {"\n" + next, 2}, {"\r\n\r" + next, 2}, {std::string(1, '\0') + next, 1},
      {"", 1},          {"\r", 1}};
  // A line end after a full piece adds nothing to the count, and next is counted after it. After a
  // NUL the text is over, so next is ignored and the count stays 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.after));
    analyse(bytes + piece + c.after);
    EXPECT_EQ(run.message.uueLines, c.uueLines);
  }

  MessageFixture longWord;
  longWord.kludge("MSGID: " + std::string(400, '7') + " 1");
  analyse(longWord);
  EXPECT_EQ(run.message.msgidText.size(), 254u);
}

TEST_F(Analysis, ShortAndMissingFiles) {
  EXPECT_EQ(analyse(std::string("abc")),
            (std::vector<std::string>{"^ Message header is incomplete", "^ No MSGID Kludge",
                                      "^ Unlisted From Address", "^ No INTL Kludge",
                                      "^ Unlisted To Address"}));
  // The three bytes land at the start of the header, in the name field, and the attribute the file
  // doesn't reach reads as zero.
  EXPECT_EQ(std::string(run.message.header.fromUserName), "abc");
  EXPECT_EQ(run.message.header.attribute, 0);

  run.log.currentFile = dir.file("missing.msg");
  EXPECT_FALSE(analyseMessage(run));
  EXPECT_EQ(logLines(dir).back(), "! KLVN " + dir.file("missing.msg") + " Can't open this message");
}

// A message up to the bound is read once and its text kept for the readers
// after the analysis; a larger one (a hostile sender's 20 MB) is not held
// whole. Both are examined alike, up to the NUL that ends the text.
TEST_F(Analysis, OnlyAMessageWithinTheBoundIsKept) {
  const size_t header = sizeof(StoredMessageHeader);
  const struct {
    size_t fileSize;
    bool kept;
  } cases[] = {
      {header, true},
      {header + 100, true},
      {static_cast<size_t>(kKeptFileMax), true},
      {static_cast<size_t>(kKeptFileMax) + 1, false},
      {20u << 20, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.fileSize);
    MessageFixture message;
    message.from("A", 450, 10).to("B", 450, 20);
    std::string bytes = message.bytes().substr(0, header);
    std::string ending = "\x01MSGID: 2:450/10 0000abcd\r";
    bool withText = c.fileSize > header;
    if (withText) {
      // The 10 bytes are the NUL and the nine characters after it, so the file comes out at
      // exactly fileSize. For header + 100 this leaves 100 - 26 - 10 = 64 body bytes.
      std::string body(c.fileSize - header - ending.size() - 10, 'b');
      for (size_t at = 70; at < body.size(); at += 71) body[at] = '\r';
      // Ends the last body line so that the MSGID starts a line of its own; a 64-byte body gets no
      // return from the loop above, which begins at offset 70.
      body.back() = '\r';
      bytes += body + ending + '\0' + "after NUL";
    }
    ASSERT_EQ(bytes.size(), c.fileSize);
    std::string name = dir.file("big.msg");
    std::ofstream(name, std::ios::binary) << bytes;
    run.log.currentFile = name;
    ASSERT_TRUE(analyseMessage(run));
    const std::string* kept = keptMessageText(run.message);
    ASSERT_EQ(kept != nullptr, c.kept);
    // The kept text is all that follows the header, including the NUL and the bytes after it. A
    // file with only a header yields an empty string, not null.
    if (kept != nullptr) EXPECT_EQ(*kept, bytes.substr(header));
    EXPECT_EQ(run.message.msgidText, withText ? "2:450/10" : "");
    closeMessage(run);
    EXPECT_EQ(keptMessageText(run.message), nullptr);
  }
}
