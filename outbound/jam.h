// Posting into JAM message bases (.jhr headers, .jdx index, .jdt text).
// The tracker only appends: it creates a missing base, adds one message per
// posting and keeps the base header's counters. No lock is taken. A kill
// leaves every earlier posting readable; the next posting mends the rest.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>

#include "message/run_context.h"

#pragma pack(push, 1)
struct JamBaseHeader {
  char signature[4];  // "JAM\0"
  uint32_t dateCreated;
  uint32_t modCounter;
  uint32_t activeMsgs;
  uint32_t passwordCrc;
  uint32_t baseMsgNum;
  uint8_t reserved[1000];
};

struct JamMessageHeader {
  char signature[4];
  uint16_t revision;
  uint16_t reservedWord;
  uint32_t subfieldLen;
  uint32_t timesRead;
  uint32_t msgIdCrc;
  uint32_t replyCrc;
  uint32_t replyTo;
  uint32_t reply1st;
  uint32_t replyNext;
  uint32_t dateWritten;
  uint32_t dateReceived;
  uint32_t dateProcessed;
  uint32_t messageNumber;
  uint32_t attribute;
  uint32_t attribute2;
  uint32_t txtOffset;
  uint32_t txtLen;
  uint32_t passwordCrc;
  uint32_t cost;
};

struct JamSubfieldHeader {
  uint16_t loId;
  uint16_t hiId;
  uint32_t datLen;
};

struct JamIndexRecord {
  uint32_t toCrc;
  uint32_t hdrOffset;
};
#pragma pack(pop)

static_assert(sizeof(JamBaseHeader) == 1024);
static_assert(offsetof(JamBaseHeader, dateCreated) == 4);
static_assert(offsetof(JamBaseHeader, modCounter) == 8);
static_assert(offsetof(JamBaseHeader, activeMsgs) == 12);
static_assert(offsetof(JamBaseHeader, passwordCrc) == 16);
static_assert(offsetof(JamBaseHeader, baseMsgNum) == 20);
static_assert(offsetof(JamBaseHeader, reserved) == 24);
static_assert(sizeof(JamMessageHeader) == 76);
static_assert(offsetof(JamMessageHeader, revision) == 4);
static_assert(offsetof(JamMessageHeader, subfieldLen) == 8);
static_assert(offsetof(JamMessageHeader, msgIdCrc) == 16);
static_assert(offsetof(JamMessageHeader, replyTo) == 24);
static_assert(offsetof(JamMessageHeader, dateWritten) == 36);
static_assert(offsetof(JamMessageHeader, dateProcessed) == 44);
static_assert(offsetof(JamMessageHeader, messageNumber) == 48);
static_assert(offsetof(JamMessageHeader, attribute) == 52);
static_assert(offsetof(JamMessageHeader, txtOffset) == 60);
static_assert(offsetof(JamMessageHeader, txtLen) == 64);
static_assert(offsetof(JamMessageHeader, passwordCrc) == 68);
static_assert(offsetof(JamMessageHeader, cost) == 72);
static_assert(sizeof(JamSubfieldHeader) == 8);
static_assert(sizeof(JamIndexRecord) == 8);

// The name of a subfield id ("SENDERNAME"), or nullptr for an unknown id.
const char* jamSubfieldName(uint16_t id);

// Seconds since 1970 of a local date and time, taken as they stand (no
// time-zone conversion); every fourth year is a leap year (1970 to 2099).
uint32_t jamTimeOf(int year, int month, int day, int hour, int minute, int second);
uint32_t jamTimeNow();

struct JamPosting {
  std::string basePath;  // without extension
  std::string fromName;
  std::string fromText;  // as the script gave it
  std::string toName;
  std::string subject;
  std::string templateName;
};

// WRITETOJAMECHO: the expanded template with tear and origin lines as one
// new message of the base, which is created when missing.
void postToJamBase(RunContext& run, const JamPosting& posting);
