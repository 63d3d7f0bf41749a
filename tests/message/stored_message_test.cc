/*
 * Exercises how new messages get their numbers, dates, headers and first control lines.
 * startNewMessage opens a file that has no number yet, and finishNewMessage or
 * MessageCursor::publish gives it the next free N.msg name. That number comes from the highest one
 * remembered in MessageNumbering, or found by a directory scan, and from the first two bytes of
 * lastread. The Numbering fixture keeps one MessageNumbering across calls, so successive next()
 * calls act as one run; assigning a new one or calling forget() forces a new scan.
 */
#include "message/stored_message.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "tests/temp_dir.h"

namespace {
struct Numbering : testing::Test {
  TempDir dir;
  MainConfig config = defaultMainConfig();
  Log log;
  MessageNumbering numbering;

  Numbering() {
    log.fileName = dir.file("test.log");
    log.levels = 0x3FF;
    log.quiet = true;
  }
  // The name the next new message gets, with the file published and closed.
  std::string next(const std::string& directory, bool written = true) {
    // Starts empty, so a result of "failed:" with nothing after it means that no name was handed
    // out.
    std::string name;
    NewFile file;
    FILE* stream = startNewMessage(directory, file, log);
    if (stream == nullptr) return "failed:";
    std::fputs("text", stream);
    bool published = finishNewMessage(stream, file, written, name, config, log, numbering);
    return published ? name : "failed:" + name;
  }
  std::string lastread() { return dir.read("net/lastread"); }
};
}  // namespace

TEST_F(Numbering, StartsAtOneAndPassesEveryNameHoldingMsg) {
  dir.write("net/keep", "");
  EXPECT_EQ(next(dir.file("net")), dir.file("net/1.msg"));
  EXPECT_EQ(next(dir.file("net") + "/"), dir.file("net/2.msg"));
  dir.write("net/7.msg", "");
  dir.write("net/12.msg.bak", "");
  numbering = MessageNumbering{};  // a new run scans again
  EXPECT_EQ(next(dir.file("net")), dir.file("net/13.msg"));
  EXPECT_FALSE(dir.exists("net/lastread"));
}

TEST_F(Numbering, LastreadRaisesTheStartAndIsKeptOnlyWhenAsked) {
  dir.write("net/12.msg", "");
  dir.write("net/lastread", std::string("\x28\x00tail", 6));  // 40
  // lastread stores its number low byte first, so \x28\x00 is 40. The larger of 12 and 40 is
  // raised by one.
  EXPECT_EQ(next(dir.file("net")), dir.file("net/41.msg"));
  EXPECT_EQ(lastread(), std::string("\x28\x00tail", 6));

  config.updateLastread = 1;
  // Only the two number bytes of lastread change, to 42 or 0x2a; the bytes after them survive.
  EXPECT_EQ(next(dir.file("net")), dir.file("net/42.msg"));
  EXPECT_EQ(lastread(), std::string("\x2a\x00tail", 6));

  TempDir fresh;
  EXPECT_EQ(next(fresh.path()), fresh.file("1.msg"));
  EXPECT_EQ(fresh.read("lastread"), std::string("\x01\x00", 2));
}

TEST_F(Numbering, LastreadThatCannotBeKeptStopsCreation) {
  config.updateLastread = 1;
  dir.write("net/lastread/blocker", "");  // a directory where the file should be
  EXPECT_EQ(next(dir.file("net")), "failed:");
  EXPECT_NE(dir.read("test.log").find("Can't create " + dir.file("net/lastread") + "."),
            std::string::npos);
}

TEST_F(Numbering, RemembersTheHighestNumberAndStepsPastNewFiles) {
  dir.write("net/5.msg", "");
  EXPECT_EQ(next(dir.file("net")), dir.file("net/6.msg"));
  std::remove(dir.file("net/5.msg").c_str());  // not rescanned: numbers only rise
  EXPECT_EQ(next(dir.file("net/")), dir.file("net/7.msg"));
  dir.write("net/8.msg", "another program's");
  dir.write("net/9.msg", "another program's");
  // The remembered number is 7; 8 and 9 turn out to be taken, so the search goes on to 10 without
  // overwriting them.
  EXPECT_EQ(next(dir.file("net")), dir.file("net/10.msg"));
  EXPECT_EQ(dir.read("net/8.msg"), "another program's");

  // After a removal the directory is scanned again.
  std::remove(dir.file("net/10.msg").c_str());
  numbering.forget(dir.file("net") + "/");
  EXPECT_EQ(next(dir.file("net")), dir.file("net/10.msg"));
  // A raised lastread still counts.
  dir.write("net/lastread", std::string("\x64\x00", 2));
  // lastread counts at later calls too, not just at the first scan: 0x64 is 100, which beats the
  // remembered 10.
  EXPECT_EQ(next(dir.file("net")), dir.file("net/101.msg"));
}

TEST_F(Numbering, AMessageNotWrittenWholeIsNeverPublished) {
  dir.write("net/3.msg", "");
  EXPECT_EQ(next(dir.file("net"), false), "failed:");
  EXPECT_EQ(next(dir.file("net")), dir.file("net/4.msg"));
  EXPECT_EQ(dir.read("net/4.msg"), "text");
  size_t files = 0;
  for ([[maybe_unused]] auto& entry : std::filesystem::directory_iterator(dir.file("net"))) ++files;
  // These are 3.msg and 4.msg: the abandoned message left no file behind and used up no number.
  EXPECT_EQ(files, 2u);
}

TEST_F(Numbering, NeverWrapsPast65535) {
  // A message number has to fit the two bytes of lastread. 65535 + 1 would wrap to 0, so creation
  // fails instead, and neither 0.msg nor 1.msg may appear.
  dir.write("top/65535.msg", "last");
  EXPECT_EQ(next(dir.file("top")), "failed:");
  EXPECT_EQ(dir.read("top/65535.msg"), "last");
  EXPECT_FALSE(dir.exists("top/0.msg"));
  EXPECT_FALSE(dir.exists("top/1.msg"));
}

TEST_F(Numbering, ACursorHandsOutTheNumbersSingleMessagesWould) {
  config.updateLastread = 1;
  dir.write("net/2.msg", "");
  dir.write("net/lastread", std::string("\x04\x00", 2));
  MessageCursor cursor(dir.file("net"), config, log, numbering);
  std::string name;
  auto nextOfCursor = [&] {
    NewFile file;
    EXPECT_TRUE(openNewFile(dir.file("net"), file));
    bool published = cursor.publish(file, name);
    closeNewFile(file);
    return published ? name : "failed:" + name;
  };
  EXPECT_EQ(nextOfCursor(), dir.file("net/5.msg"));
  EXPECT_EQ(lastread(), std::string("\x05\x00", 2));
  dir.write("net/6.msg", "someone else's");  // never overwritten
  EXPECT_EQ(nextOfCursor(), dir.file("net/7.msg"));
  EXPECT_EQ(dir.read("net/6.msg"), "someone else's");
  EXPECT_EQ(lastread(), std::string("\x07\x00", 2));
  // The run's numbering knows where the cursor stopped.
  EXPECT_EQ(next(dir.file("net")), dir.file("net/8.msg"));

  TempDir other;
  config.updateLastread = 1;
  other.write("ro/lastread/blocker", "");  // lastread cannot be kept
  MessageCursor blocked(other.file("ro"), config, log, numbering);
  NewFile file;
  ASSERT_TRUE(openNewFile(other.file("ro"), file));
  EXPECT_FALSE(blocked.publish(file, name));
  // name still held net/7.msg from the first cursor, so the failed publish must have cleared it.
  EXPECT_EQ(name, "");
  closeNewFile(file);
  EXPECT_FALSE(other.exists("ro/1.msg"));
}

TEST(MessageDate, NineteenCharactersWithTwoBlanks) {
  // The date is given in local time, so the zone is pinned to make the expected texts hold on any
  // machine. The setting stays in force for the whole process.
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(messageDateText(889081689), "05 Mar 98  07:08:09");
  EXPECT_EQ(messageDateText(1041379200), "01 Jan 03  00:00:00");
}

TEST(NewMessage, HeaderAndFirstControlLines) {
  TempDir dir;
  FILE* file = std::fopen(dir.file("1.msg").c_str(), "w+b");
  ASSERT_TRUE(writeNewMessage(file, std::string(40, 'F'), {2, 450, 10, 3}, "SysOp", {2, 450, 20, 0},
                              std::string(80, 's'), "@fidonet", true, 0x1234abcd));
  std::fclose(file);
  std::string bytes = dir.read("1.msg");
  StoredMessageHeader header;
  std::memcpy(&header, bytes.data(), sizeof header);
  // The 40 characters are cut to 35, and the 80 of the subject to 71, which leaves room for the
  // closing NUL in each field.
  EXPECT_EQ(std::string(header.fromUserName), std::string(35, 'F'));
  EXPECT_EQ(std::string(header.toUserName), "SysOp");
  EXPECT_EQ(std::string(header.subject), std::string(71, 's'));
  EXPECT_EQ(std::strlen(header.dateTime), 19u);
  EXPECT_EQ(header.origNet, 450);
  EXPECT_EQ(header.origNode, 10);
  EXPECT_EQ(header.destNet, 450);
  EXPECT_EQ(header.destNode, 20);
  EXPECT_EQ(header.origZone, 0);
  EXPECT_EQ(header.attribute, 0x0181);
  // The zone travels in INTL and MSGID, since origZone stays 0. FMPT appears because the sender
  // has a point; the receiver has none, so there is no TOPT.
  EXPECT_EQ(bytes.substr(190),
            "\x01INTL 2:450/20 2:450/10\r\x01"
            "FMPT 3\r\x01MSGID: 2:450/10.3@fidonet 1234abcd\r");

  file = std::fopen(dir.file("2.msg").c_str(), "w+b");
  ASSERT_TRUE(writeNewMessage(file, "a", {1, 2, 3, 0}, "b", {1, 2, 4, 9}, "s", "", false, 1));
  std::fclose(file);
  bytes = dir.read("2.msg");
  // These two bytes are the attribute word, low byte first: 0x0101 here against 0x0181 above, so
  // passing true sets bit 0x80.
  EXPECT_EQ(bytes[186], 0x01);
  EXPECT_EQ(bytes[187], 0x01);
  // An empty domain adds nothing to the MSGID address, and the serial 1 is padded to eight hex
  // digits.
  EXPECT_EQ(bytes.substr(190), "\x01INTL 1:2/4 1:2/3\r\x01TOPT 9\r\x01MSGID: 1:2/3 00000001\r");
}

TEST(NewMessage, SerialsIncreaseWithinARun) {
  uint32_t counter = 0;
  uint32_t first = nextSerial(counter);
  uint32_t second = nextSerial(counter);
  EXPECT_LT(first, second);
  EXPECT_EQ(counter, 2u);
}
