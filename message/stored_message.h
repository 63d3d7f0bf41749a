// Stored netmail messages (*.msg): a 190-byte header, then the text up to
// the first NUL or the end of the file, lines ended by CR.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>
#include <unordered_map>

#include "common/address.h"
#include "common/new_file.h"
#include "config/main_config.h"
#include "message/log.h"

#pragma pack(push, 1)
struct StoredMessageHeader {
  char fromUserName[36];
  char toUserName[36];
  char subject[72];
  char dateTime[20];
  uint16_t timesRead;
  uint16_t destNode;
  uint16_t origNode;
  uint16_t cost;
  uint16_t origNet;
  uint16_t destNet;
  uint16_t destZone;
  uint16_t origZone;
  uint16_t destPoint;
  uint16_t origPoint;
  uint16_t replyTo;
  uint16_t attribute;
  uint16_t nextReply;
};
#pragma pack(pop)

static_assert(sizeof(StoredMessageHeader) == 190);
static_assert(offsetof(StoredMessageHeader, toUserName) == 36);
static_assert(offsetof(StoredMessageHeader, subject) == 72);
static_assert(offsetof(StoredMessageHeader, dateTime) == 144);
static_assert(offsetof(StoredMessageHeader, timesRead) == 164);
static_assert(offsetof(StoredMessageHeader, destNode) == 166);
static_assert(offsetof(StoredMessageHeader, origNet) == 172);
static_assert(offsetof(StoredMessageHeader, destZone) == 176);
static_assert(offsetof(StoredMessageHeader, replyTo) == 184);
static_assert(offsetof(StoredMessageHeader, attribute) == 186);
static_assert(offsetof(StoredMessageHeader, nextReply) == 188);

namespace Attribute {
inline constexpr uint16_t privateMail = 0x0001;
inline constexpr uint16_t crash = 0x0002;
inline constexpr uint16_t received = 0x0004;
inline constexpr uint16_t sent = 0x0008;
inline constexpr uint16_t fileAttached = 0x0010;
inline constexpr uint16_t inTransit = 0x0020;
inline constexpr uint16_t orphan = 0x0040;
inline constexpr uint16_t killSent = 0x0080;
inline constexpr uint16_t local = 0x0100;
inline constexpr uint16_t hold = 0x0200;
inline constexpr uint16_t bit10 = 0x0400;  // unnamed, kept as it comes
inline constexpr uint16_t fileRequest = 0x0800;
inline constexpr uint16_t returnReceiptRequest = 0x1000;
inline constexpr uint16_t isReturnReceipt = 0x2000;
inline constexpr uint16_t auditRequest = 0x4000;
inline constexpr uint16_t fileUpdateRequest = 0x8000;
}  // namespace Attribute

// The three-letter names scripts use, with their attribute bits.
struct AttributeName {
  const char* name;
  uint16_t bit;
};
inline constexpr AttributeName kAttributeNames[] = {
    {"PVT", Attribute::privateMail},
    {"CRA", Attribute::crash},
    {"RCV", Attribute::received},
    {"SNT", Attribute::sent},
    {"ATT", Attribute::fileAttached},
    {"TRS", Attribute::inTransit},
    {"ORP", Attribute::orphan},
    {"K/S", Attribute::killSent},
    {"LOC", Attribute::local},
    {"HLD", Attribute::hold},
    {"FRQ", Attribute::fileRequest},
    {"RRQ", Attribute::returnReceiptRequest},
    {"RRC", Attribute::isReturnReceipt},
    {"ARQ", Attribute::auditRequest},
    {"URQ", Attribute::fileUpdateRequest},
};

// "dd Mon yy  hh:mm:ss", 19 characters.
std::string messageDateText(std::time_t when);

// A serial for MSGID lines, JAM MSGIDs and packet names: now plus the
// run-wide counter, which then goes up by one.
uint32_t nextSerial(uint32_t& msgidSerialCounter);

// The highest message number seen or handed out per directory in this run,
// so that only the first new message of a directory scans it. Numbers stay
// those a fresh scan would give while nothing else writes there; files that
// others create meanwhile are stepped past by the exclusive creation.
class MessageNumbering {
 public:
  std::optional<uint16_t> highest(const std::string& directory) const;
  void remember(const std::string& directory, uint16_t number);
  // A message of the directory was removed: the next number needs a scan.
  void forget(const std::string& directory);

 private:
  static std::string keyOf(const std::string& directory);
  std::unordered_map<std::string, uint16_t> highest_;
};

// New stored messages appear whole or not at all: each is written into an
// unnamed file of its directory (common/new_file.h) and then published under
// the next free number, above every *.msg name and the lastread file,
// without ever replacing a file (a number taken meanwhile is stepped past).
//
// MessageCursor hands out the numbers of one directory for a run of many new
// messages (the unpacker): lastread is read once (and kept open when it is
// updated), the directory scanned at most once, and each message then costs
// one link, plus a two-byte write to lastread with updateLastread. The run's
// numbering learns every number handed out.
class MessageCursor {
 public:
  MessageCursor(std::string directory, const MainConfig& config, Log& log,
                MessageNumbering& numbering);
  ~MessageCursor();
  MessageCursor(const MessageCursor&) = delete;
  MessageCursor& operator=(const MessageCursor&) = delete;

  // Publishes the written file under the next free number. False with
  // fileName empty when no number is left or lastread cannot be kept (logged),
  // or with fileName set when the link itself failed.
  bool publish(NewFile& file, std::string& fileName);

 private:
  bool start();
  bool takeName(NewFile& file, const std::string& name);

  std::string directory_;
  const MainConfig& config_;
  Log& log_;
  MessageNumbering& numbering_;
  bool started_ = false;
  unsigned last_ = 0;  // the number handed out last, or the starting point
  int lastreadFd_ = -1;
};

// One new message for a stdio writer: startNewMessage opens it unnamed in
// the directory (nullptr when the directory takes no new file), or in a try
// a stream that keeps nothing;
// finishNewMessage publishes it as MessageCursor::publish does when written
// is true and every byte reached the file, and closes it either way. False
// when nothing was published.
FILE* startNewMessage(const std::string& directory, NewFile& file, const Log& log);
bool finishNewMessage(FILE* stream, NewFile& file, bool written, std::string& fileName,
                      const MainConfig& config, Log& log, MessageNumbering& numbering);

// Header and first control lines of a message the tracker writes itself;
// names and subject are cut to their fields. False on a write error.
bool writeNewMessage(FILE* file, const std::string& fromName, const FtnAddress& from,
                     const std::string& toName, const FtnAddress& to, const std::string& subject,
                     const std::string& domain, bool killAnswers, uint32_t serial);

// Writes the header back over the first 190 bytes; false on a write error.
bool rewriteHeader(int fd, const StoredMessageHeader& header);
