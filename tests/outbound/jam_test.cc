/*
 * Checks JAM time stamps and posting into a JAM message base, above all into one damaged
 * beforehand. The fixture works in a temporary current directory because the base and template are
 * named by relative paths. post() adds one message and returns its new log lines;
 * readablePostings() then follows the .jdx index into the .jhr headers and .jdt text as a reader
 * would. The damage tests post, alter the files, post again and compare the files with copies
 * taken in between.
 */
#include "outbound/jam.h"

#include <gtest/gtest.h>

#include <cstring>
#include <ctime>
#include <filesystem>
#include <functional>

#include "tests/log_lines.h"
#include "tests/temp_dir.h"

// From 1970 to 2000 there are 30 * 365 + 7 leap days = 10957 days; January and February 2000 add
// 60. 11017 * 86400 = 951868800.
TEST(JamTime, FirstOfMarch2000) { EXPECT_EQ(jamTimeOf(2000, 3, 1, 0, 0, 0), 951868800u); }

// The every-fourth-year rule agrees with the calendar from 1970 to 2099.
TEST(JamTime, AgreesWithTheCalendarThrough2099) {
  // The 2038 entry is 2^31 seconds, one more than a signed 32-bit value holds. The range ends in
  // 2099 because 2100 divides by four but is no leap year.
  const int dates[][6] = {{1970, 1, 1, 0, 0, 0},   {1972, 2, 29, 23, 59, 59},
                          {1972, 3, 1, 0, 0, 0},   {1999, 12, 31, 12, 30, 1},
                          {2000, 2, 29, 6, 0, 0},  {2024, 7, 15, 8, 9, 10},
                          {2038, 1, 19, 3, 14, 8}, {2099, 12, 31, 23, 59, 59}};
  for (const auto& d : dates) {
    std::tm calendar{};
    // tm counts years from 1900 and months from 0. timegm reads the fields as UTC, so the
    // machine's time zone has no effect.
    calendar.tm_year = d[0] - 1900;
    calendar.tm_mon = d[1] - 1;
    calendar.tm_mday = d[2];
    calendar.tm_hour = d[3];
    calendar.tm_min = d[4];
    calendar.tm_sec = d[5];
    EXPECT_EQ(jamTimeOf(d[0], d[1], d[2], d[3], d[4], d[5]),
              static_cast<uint32_t>(timegm(&calendar)))
        << d[0] << "-" << d[1] << "-" << d[2];
  }
}

namespace {
// Posts into jam/base inside a temporary working directory.
struct JamBase : testing::Test {
  TempDir dir;
  RunContext run;
  // Member initialisers run before the constructor body, so this keeps the directory from before
  // the change.
  std::filesystem::path previous = std::filesystem::current_path();
  // Number of log lines that earlier calls of post() have returned.
  size_t logSeen = 0;

  JamBase() {
    std::filesystem::current_path(dir.path());
    run.log.fileName = dir.file("kelvane.log");
    run.log.levels = 0x37F;
    run.log.quiet = true;
    run.log.currentFile = "1.msg";
    dir.write("post.tpl", "Report\r");
    // Writing this file creates the jam directory while leaving the base itself absent.
    dir.write("jam/keep", "");
  }
  // The body runs before the members are destroyed, so the process has left the temporary
  // directory by the time dir goes.
  ~JamBase() override { std::filesystem::current_path(previous); }

  // The log lines of one posting, without stamp and file name: "% text".
  std::vector<std::string> post() {
    postToJamBase(run, {"jam/base", "Robot", "2:450/1", "All", "Subject", "post.tpl"});
    std::vector<std::string> all = logLines(dir), fresh;
    for (size_t i = logSeen; i < all.size(); ++i)
      fresh.push_back(all[i].substr(0, 2) + all[i].substr(std::strlen("% KLVN 1.msg ")));
    logSeen = all.size();
    return fresh;
  }

  JamBaseHeader baseHeader() {
    JamBaseHeader base{};
    std::string jhr = dir.read("jam/base.jhr");
    // Copies no more than the file holds, so a short file leaves the remaining fields zero.
    std::memcpy(&base, jhr.data(), std::min(jhr.size(), sizeof base));
    return base;
  }
  // Makes the stored count disagree with the index, leaving the messages behind the base header
  // untouched. It expects a complete base header in the file.
  void setActiveMsgs(uint32_t count) {
    JamBaseHeader base = baseHeader();
    base.activeMsgs = count;
    std::string jhr = dir.read("jam/base.jhr");
    jhr.replace(0, sizeof base, reinterpret_cast<const char*>(&base), sizeof base);
    dir.write("jam/base.jhr", jhr);
  }

  // The postings a reader finds through the index, each with its header,
  // subfields and text whole; any other record fails the test.
  size_t readablePostings() {
    std::string jhr = dir.read("jam/base.jhr"), jdx = dir.read("jam/base.jdx"),
                jdt = dir.read("jam/base.jdt");
    EXPECT_EQ(jdx.size() % sizeof(JamIndexRecord), 0u);
    size_t count = 0;
    for (size_t at = 0; at + sizeof(JamIndexRecord) <= jdx.size(); at += sizeof(JamIndexRecord)) {
      JamIndexRecord record;
      std::memcpy(&record, jdx.data() + at, sizeof record);
      JamMessageHeader header;
      // The offset is checked before the copy: a smaller one would point into the base header, a
      // larger one past the end of the file.
      if (record.hdrOffset < sizeof(JamBaseHeader) ||
          record.hdrOffset + sizeof header > jhr.size()) {
        ADD_FAILURE() << "index record " << at / 8 << " leads outside the .jhr";
        continue;
      }
      std::memcpy(&header, jhr.data() + record.hdrOffset, sizeof header);
      if (header.attribute & 0x80000000) continue;  // deleted
      EXPECT_EQ(std::string(header.signature, 4), std::string("JAM\0", 4));
      // Index records have 8 bytes, so the one at offset 16 is the third and must lead to message
      // number 3.
      EXPECT_EQ(header.messageNumber, at / 8 + 1);
      EXPECT_LE(record.hdrOffset + sizeof header + header.subfieldLen, jhr.size());
      // Text reaching past the .jdt becomes an empty string, which fails the two checks below.
      std::string text = header.txtOffset + header.txtLen <= jdt.size()
                             ? jdt.substr(header.txtOffset, header.txtLen)
                             : "";
      EXPECT_EQ(text.rfind("Report\r", 0), 0u) << "index record " << at / 8;
      EXPECT_TRUE(text.ends_with("(2:450/1)")) << "index record " << at / 8;
      ++count;
    }
    return count;
  }
};
}  // namespace

// What a kill, or another program, can leave in a base, and what the next
// posting makes of it: earlier postings stay as they were and ActiveMsgs
// counts what the index leads to.
TEST_F(JamBase, NextPostingAfterDamage) {
  using Lines = std::vector<std::string>;
  const Lines posted{"% Posted message to JAM"};
  const Lines repaired{"! Repaired JAM base jam/base", "% Posted message to JAM"};
  // Adds bytes by rewriting the whole file, to imitate a write that was broken off.
  auto append = [this](const std::string& name, const std::string& bytes) {
    dir.write(name, dir.read(name) + bytes);
  };
  struct Case {
    const char* name;
    int postingsBefore;
    std::function<void()> damage;
    Lines log;
    size_t readable;  // after the posting
  };
  // The recount messages include the new posting: two indexed messages and one more give 3,
  // whatever ActiveMsgs said before. Leftovers at the end of a file cause no repair message.
  const Case cases[] = {
      {"0-byte .jhr, empty .jdx", 0,
       [&] {
         dir.write("jam/base.jhr", "");
         dir.write("jam/base.jdx", "");
       },
       repaired, 1},
      {"0-byte .jhr alone", 0, [&] { dir.write("jam/base.jhr", ""); }, repaired, 1},
      {"short .jhr, empty .jdx and .jdt", 0,
       [&] {
         // This makes 504 bytes, less than the 1024 of a base header, although the signature is
         // right.
         dir.write("jam/base.jhr", std::string("JAM\0", 4) + std::string(500, '\0'));
         dir.write("jam/base.jdx", "");
         dir.write("jam/base.jdt", "");
       },
       repaired, 1},
      {"empty files but no .jhr", 0,
       [&] {
         for (const char* name : {"jam/base.jdx", "jam/base.jdt", "jam/base.jlr"})
           dir.write(name, "");
       },
       posted, 1},
      {".jdx one record ahead of ActiveMsgs",
       2,
       [&] { setActiveMsgs(1); },
       {"! Recounted JAM base jam/base: 3 messages", "% Posted message to JAM"},
       3},
      {"ActiveMsgs ahead of the index",
       1,
       [&] { setActiveMsgs(4); },
       {"! Recounted JAM base jam/base: 2 messages", "% Posted message to JAM"},
       2},
      {"a deleted message, counted as such", 2,
       [&] {
         std::string jhr = dir.read("jam/base.jhr");
         JamMessageHeader first;
         std::memcpy(&first, jhr.data() + 1024, sizeof first);
         // The second message header follows the 1024-byte base header, the first 76-byte header
         // and that one's subfields. Attribute takes bytes 52 to 55 in little-endian order, so
         // byte 55 holds the top bit.
         jhr[1024 + 76 + first.subfieldLen + 55] = '\x80';  // the second's Attribute, top bit
         dir.write("jam/base.jhr", jhr);
         // One live message remains, so the count agrees with the index and no recount is logged.
         setActiveMsgs(1);
       },
       posted, 2},
      {"whole unindexed header at the .jhr end", 1,
       [&] { append("jam/base.jhr", dir.read("jam/base.jhr").substr(1024)); }, posted, 2},
      {"cut header at the .jhr end", 1,
       [&] { append("jam/base.jhr", dir.read("jam/base.jhr").substr(1024, 40)); }, posted, 2},
      {"cut text at the .jdt end", 1, [&] { append("jam/base.jdt", "Repo"); }, posted, 2},
  };
  // The base header may change with a posting, so only the bytes after it are compared. A file
  // without such bytes gives an empty string, which matches as a prefix.
  auto afterBaseHeader = [](const std::string& jhr) {
    return jhr.size() > sizeof(JamBaseHeader) ? jhr.substr(sizeof(JamBaseHeader)) : "";
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts without a base. The log lies outside jam and survives, so logSeen stays
    // correct.
    std::filesystem::remove_all(dir.file("jam"));
    dir.write("jam/keep", "");
    for (int n = 0; n < c.postingsBefore; ++n) ASSERT_EQ(post(), posted);
    c.damage();
    // Taken after the damage and before the posting, so that the comparisons below cover the
    // damaged bytes too.
    std::string jhr = dir.read("jam/base.jhr"), jdx = dir.read("jam/base.jdx"),
                jdt = dir.read("jam/base.jdt");

    EXPECT_EQ(post(), c.log);
    EXPECT_EQ(readablePostings(), c.readable);
    EXPECT_EQ(baseHeader().activeMsgs, c.readable);
    // rfind at position 0 asks whether the new content begins with the old. Even a cut header
    // therefore stays in place, and the new one goes behind it.
    EXPECT_EQ(afterBaseHeader(dir.read("jam/base.jhr")).rfind(afterBaseHeader(jhr), 0), 0u);
    EXPECT_EQ(dir.read("jam/base.jdx").rfind(jdx, 0), 0u);
    EXPECT_EQ(dir.read("jam/base.jdt").rfind(jdt, 0), 0u);
    EXPECT_TRUE(dir.exists("jam/base.jlr"));
  }
}

// A header file cut short while the index leads into it cannot be made
// anew without dropping what the index names: the base is left alone.
TEST_F(JamBase, CutHeaderFileBeforeAnIndexIsLeftAlone) {
  ASSERT_EQ(post(), (std::vector<std::string>{"% Posted message to JAM"}));
  // 600 bytes cut into the 1024-byte base header. Unlike the short file in the cases above, this
  // one has a .jdx with a record in it.
  std::string jhr = dir.read("jam/base.jhr").substr(0, 600);
  dir.write("jam/base.jhr", jhr);
  std::string jdx = dir.read("jam/base.jdx"), jdt = dir.read("jam/base.jdt");
  EXPECT_EQ(post(), (std::vector<std::string>{"! Can't Open JAM Base"}));
  EXPECT_EQ(dir.read("jam/base.jhr"), jhr);
  EXPECT_EQ(dir.read("jam/base.jdx"), jdx);
  EXPECT_EQ(dir.read("jam/base.jdt"), jdt);
}
