/*
 * Adds one message to a JAM base, making the base first when its header file is missing or was cut
 * short with nothing indexed. The text is built in a work file and read into memory, then written
 * to .jdt, followed by the message header with its subfields in .jhr, the index record in .jdx and
 * the base header last, so that each record follows what it points to. The base header read at the
 * start is carried in memory until that last write. File sizes taken before the first write serve
 * as positions for the new data and as lengths to cut back to on failure. In a dry run the posting
 * is only described.
 */
#include "outbound/jam.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>

#include "common/busy.h"
#include "common/dirscan.h"
#include "common/exit_status.h"
#include "common/fields.h"
#include "common/new_file.h"
#include "common/write_all.h"
#include "message/dry_run.h"
#include "message/templates.h"

namespace {
// Fills the CRC fields of base header, message header and index record, since no checksum is
// computed here.
constexpr uint32_t kNoCrc = 0xFFFFFFFF;
// Two JAM attribute bits joined: 0x00000001 for a message made locally, 0x01000000 for echomail.
constexpr uint32_t kLocalEchomail = 0x01000001;
// Attribute bit of a deleted message; its index record may remain, so countActive tests it in the
// header.
constexpr uint32_t kDeleted = 0x80000000;
// A relative name, so the file lies in the current directory; buildText opens it truncating, and a
// leftover of the same name does no harm.
constexpr const char* kWorkFileName = "kelvane.tmp";

// Only the subfields a posting writes. The values go to disk as they are, so they must agree with
// the ids in kSubfieldNames.
enum SubfieldId : uint16_t {
  originAddress = 0,
  senderName = 2,
  receiverName = 3,
  msgid = 4,
  subjectLine = 6
};

struct SubfieldName {
  uint16_t id;
  const char* name;
};
constexpr SubfieldName kSubfieldNames[] = {{0, "OADDRESS"},
                                           {1, "DADDRESS"},
                                           {2, "SENDERNAME"},
                                           {3, "RECEIVERNAME"},
                                           {4, "MSGID"},
                                           {5, "REPLYID"},
                                           {6, "SUBJECT"},
                                           {7, "PID"},
                                           {8, "TRACE"},
                                           {9, "ENCLOSEDFILE"},
                                           {10, "ENCLOSEDFILEWALIAS"},
                                           {11, "ENCLOSEDFREQ"},
                                           {12, "ENCLOSEDFILEWCARD"},
                                           {13, "ENCLOSEDINDIRECTFILE"},
                                           {1000, "EMBINDAT"},
                                           {2000, "FTSKLUDGE"},
                                           {2001, "SEENBY2D"},
                                           {2002, "PATH2D"},
                                           {2003, "FLAGS"},
                                           {2004, "TZUTCINFO"}};

// Flushing first makes bytes still in the stream's buffer count. The size comes from fstat, so the
// stream's position does not matter.
off_t fileSize(FILE* file) {
  std::fflush(file);
  struct stat status;
  return fstat(fileno(file), &status) == 0 ? status.st_size : 0;
}

// Packs an 8-byte header and the bare data, with no terminator or padding: "Bob" takes 8 + 3 = 11
// bytes, with datLen 3.
void appendSubfield(std::string& subfields, uint16_t id, const std::string& data) {
  JamSubfieldHeader header{id, 0, static_cast<uint32_t>(data.size())};
  subfields.append(reinterpret_cast<const char*>(&header), sizeof header);
  subfields += data;
}

// Readers open all four files of a base, the lastread file too; those
// missing are made empty, those there are left alone.
bool createCompanionFiles(const std::string& basePath) {
  for (const char* extension : {".jdt", ".jdx", ".jlr"}) {
    std::string path = basePath + extension;
    // O_EXCL turns a file already there into EEXIST, which counts as success below.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd >= 0)
      close(fd);
    else if (errno != EEXIST)
      return false;
  }
  return true;
}

// Makes the base with no messages. The header file stands for the base to
// readers and to the next posting, so it appears last, and whole. nullptr
// with errno EEXIST when another program made it meanwhile.
FILE* makeBase(const std::string& basePath, JamBaseHeader& header, bool replacing) {
  NewFile file;
  if (!openNewFile(parentDirectory(basePath), file)) return nullptr;
  // Zeroing leaves modCounter and activeMsgs at 0 and the reserved bytes clean on disk.
  clearBuffer(&header, sizeof header);
  std::memcpy(header.signature, "JAM", 4);
  header.dateCreated = jamTimeNow();
  header.passwordCrc = kNoCrc;
  // The first message gets this number, as message numbers are the index position plus baseMsgNum.
  header.baseMsgNum = 1;
  std::string path = basePath + ".jhr";
  // The chain stops at the first failure, so the .jhr name is published only after the header is
  // written and the companion files exist.
  bool made =
      writeAll(file.fd, std::string_view(reinterpret_cast<const char*>(&header), sizeof header)) &&
      createCompanionFiles(basePath) &&
      (replacing ? publishReplacing(file, path) : publishNewFile(file, path));
  FILE* jhr = made ? fdopen(file.fd, "r+b") : nullptr;
  if (jhr != nullptr) return jhr;
  // Kept across the clean-up, which may change errno; openBaseHeader tests it for EEXIST.
  int error = errno;
  closeNewFile(file);
  errno = error;
  return nullptr;
}

// True when the base indexes no message, so a header file cut short can be
// made anew without losing any.
bool indexesNothing(const std::string& basePath) {
  struct stat status;
  // A missing index counts as empty. Any other stat error counts as not empty, so a base that
  // can't be judged is not made anew.
  if (stat((basePath + ".jdx").c_str(), &status) != 0) return errno == ENOENT;
  return status.st_size == 0;
}

// The base's header file positioned anywhere, with its base header read
// (ModCounter already raised) or, for a new base, written.
FILE* openBaseHeader(RunContext& run, const std::string& basePath, JamBaseHeader& header) {
  std::string path = basePath + ".jhr";
  FILE* jhr = std::fopen(path.c_str(), "r+b");
  if (jhr == nullptr && errno == ENOENT) {
    jhr = makeBase(basePath, header, false);
    if (jhr != nullptr) return jhr;
    // Another program made the base meanwhile: post into theirs.
    if (errno == EEXIST) jhr = std::fopen(path.c_str(), "r+b");
  }
  if (jhr == nullptr) {
    writeLog(run.log, LogMark::error, "Can't Create JAM Base");
    return nullptr;
  }
  // Fewer than 1024 bytes make this fail, which leads to the repair below.
  if (std::fread(&header, sizeof header, 1, jhr) == 1) {
    // Raised in memory only; it reaches the disk with the base header at the end of a posting.
    ++header.modCounter;
    return jhr;
  }
  std::fclose(jhr);
  // A kill while the base was made in place can leave its header file cut;
  // with nothing indexed, making the base anew loses no message.
  if (!indexesNothing(basePath)) {
    writeLog(run.log, LogMark::error, "Can't Open JAM Base");
    return nullptr;
  }
  jhr = makeBase(basePath, header, true);
  if (jhr == nullptr) {
    writeLog(run.log, LogMark::error, "Can't Create JAM Base");
    return nullptr;
  }
  writeLogf(run.log, LogMark::error, "Repaired JAM base %s", basePath.c_str());
  return jhr;
}

// The message text, built in the work file: template, tear and origin line.
bool buildText(RunContext& run, const JamPosting& posting, std::string& text) {
  FILE* work = std::fopen(kWorkFileName, "w+b");
  if (work == nullptr) {
    writeLogf(run.log, LogMark::error, "Can't create %s", kWorkFileName);
    return false;
  }
  expandTemplate(run, work, posting.templateName);
  writeTearLine(work);
  writeOriginLine(posting.fromText, work);
  // The writes above are not checked one by one; ferror reports an earlier failure that this flush
  // alone might miss.
  bool ok = std::fflush(work) == 0 && !std::ferror(work);
  if (ok) {
    off_t size = fileSize(work);
    try {
      // The text is held whole in memory. When there is no room for it, the work file is closed
      // and removed before the run exits.
      text.resize(static_cast<size_t>(size));
    } catch (const std::bad_alloc&) {
      std::fclose(work);
      std::remove(kWorkFileName);
      exitRemovingBusy(exitOutOfMemory);
    }
    // A stream must be repositioned between writing and reading.
    std::rewind(work);
    ok = std::fread(text.data(), 1, text.size(), work) == text.size();
  }
  std::fclose(work);
  std::remove(kWorkFileName);
  if (!ok) writeLogf(run.log, LogMark::error, "Can't write %s", kWorkFileName);
  return ok;
}

// The index records that lead to a live message header: what ActiveMsgs
// should say.
uint32_t countActive(FILE* jhr, const std::string& jdxPath) {
  FILE* jdx = std::fopen(jdxPath.c_str(), "rb");
  if (jdx == nullptr) return 0;
  uint32_t count = 0;
  JamIndexRecord record;
  // A record cut short at the end of the index ends the loop uncounted.
  while (std::fread(&record, sizeof record, 1, jdx) == 1) {
    JamMessageHeader header;
    // An offset below 1024 would point into the base header, so it leads to no message. The seeks
    // move jhr, and the caller must position it again before writing.
    if (record.hdrOffset >= sizeof(JamBaseHeader) &&
        std::fseek(jhr, record.hdrOffset, SEEK_SET) == 0 &&
        std::fread(&header, sizeof header, 1, jhr) == 1 &&
        std::memcmp(header.signature, "JAM", 4) == 0 && !(header.attribute & kDeleted))
      ++count;
  }
  std::fclose(jdx);
  return count;
}

// Joins the address text, a blank and eight hex digits: "2:450/17" with serial 31 gives "2:450/17
// 0000001f". Each call draws a new serial, so it is called once per posting.
std::string msgidText(RunContext& run, const std::string& fromText) {
  char serial[16];
  std::snprintf(serial, sizeof serial, " %08lx",
                static_cast<unsigned long>(nextSerial(run.msgidSerialCounter)));
  return fromText + serial;
}

// What a posting would do, for a try: the text is expanded into nothing
// (its log lines and serial are those of a posting) and the base only looked at.
void describePosting(RunContext& run, const JamPosting& posting) {
  if (FILE* nowhere = std::fopen("/dev/null", "wb")) {
    expandTemplate(run, nowhere, posting.templateName);
    std::fclose(nowhere);
  }
  msgidText(run, posting.fromText);
  struct stat status;
  if (stat((posting.basePath + ".jhr").c_str(), &status) != 0) {
    // Only a missing header file raises the question whether the directory would take a new one,
    // as a real posting makes the base only then.
    if (!wouldTakeNewFile(parentDirectory(posting.basePath))) {
      writeLog(run.log, LogMark::error, "Can't Create JAM Base");
      return;
    }
    run.log.dryRun->would("create the JAM base " + posting.basePath);
  }
  run.log.dryRun->would("append a message to " + posting.basePath + ".jhr, .jdt and .jdx");
  writeLog(run.log, LogMark::file, "Posted message to JAM");
}
}  // namespace

uint32_t jamTimeOf(int year, int month, int day, int hour, int minute, int second) {
  static constexpr int kDaysBeforeMonth[12] = {0,   31,  59,  90,  120, 151,
                                               181, 212, 243, 273, 304, 334};
  int64_t years = year - 1970;
  // Counts the leap days of the years before this one: for 2024, 54 * 365 + 55 / 4 = 19710 + 13 =
  // 19723 days.
  int64_t days = years * 365 + (years + 1) / 4;
  days += kDaysBeforeMonth[(month - 1) % 12] + day - 1;
  // The year's own leap day counts from March on: 1 March 2024 is 19723 + 59 + 1 = 19783 days, or
  // 1709251200 seconds at midnight.
  if (year % 4 == 0 && month >= 3) ++days;
  return static_cast<uint32_t>(days * 86400 + hour * 3600 + minute * 60 + second);
}

// The result is the local wall clock read as if it were UTC, so in a zone two hours ahead it
// exceeds time() by 7200.
uint32_t jamTimeNow() {
  std::time_t now = std::time(nullptr);
  std::tm local;
  localtime_r(&now, &local);
  return jamTimeOf(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour,
                   local.tm_min, local.tm_sec);
}

void postToJamBase(RunContext& run, const JamPosting& posting) {
  // Tested before the base is opened, so a missing template creates no base.
  if (!templateExists(posting.templateName)) {
    writeLogf(run.log, LogMark::error, "File not exist %s", posting.templateName.c_str());
    return;
  }
  if (run.log.dryRun != nullptr) {
    describePosting(run, posting);
    return;
  }
  JamBaseHeader base;
  FILE* jhr = openBaseHeader(run, posting.basePath, base);
  if (jhr == nullptr) return;
  std::string text;
  // Built before .jdx and .jdt are opened: a failure here leaves no part of a message to take
  // back.
  if (!buildText(run, posting, text)) {
    std::fclose(jhr);
    return;
  }

  std::string jhrPath = posting.basePath + ".jhr";
  std::string jdxPath = posting.basePath + ".jdx";
  std::string jdtPath = posting.basePath + ".jdt";
  off_t headerPosition = fileSize(jhr);
  FILE* jdx = std::fopen(jdxPath.c_str(), "ab");
  FILE* jdt = jdx ? std::fopen(jdtPath.c_str(), "ab") : nullptr;
  if (jdt == nullptr) {
    if (jdx) std::fclose(jdx);
    std::fclose(jhr);
    writeLog(run.log, LogMark::error, "Can't Open JAM Base");
    return;
  }
  // Both sizes must be taken before anything is appended: textOffset is where the new text starts,
  // and indexSize gives the message number.
  off_t indexSize = fileSize(jdx);
  off_t textOffset = fileSize(jdt);

  std::fwrite(text.data(), 1, text.size(), jdt);
  // Points to the path of the first file that failed; later writes are skipped while it is set,
  // and the log names that file.
  const std::string* failed = closeWritten(jdt) ? nullptr : &jdtPath;

  JamMessageHeader header;
  clearBuffer(&header, sizeof header);
  std::memcpy(header.signature, "JAM", 4);
  header.revision = 1;
  header.msgIdCrc = kNoCrc;
  header.replyCrc = kNoCrc;
  header.dateWritten = header.dateReceived = jamTimeNow();
  // With 24 bytes of index and baseMsgNum 1, the new message is number 24 / 8 + 1 = 4.
  header.messageNumber =
      static_cast<uint32_t>(indexSize / sizeof(JamIndexRecord)) + base.baseMsgNum;
  header.attribute = kLocalEchomail;
  header.txtOffset = static_cast<uint32_t>(textOffset);
  header.txtLen = static_cast<uint32_t>(text.size());
  header.passwordCrc = kNoCrc;
  std::string subfields;
  appendSubfield(subfields, originAddress, posting.fromText);
  appendSubfield(subfields, senderName, posting.fromName);
  appendSubfield(subfields, receiverName, posting.toName);
  appendSubfield(subfields, subjectLine, posting.subject);
  appendSubfield(subfields, msgid, msgidText(run, posting.fromText));
  header.subfieldLen = static_cast<uint32_t>(subfields.size());

  if (!failed) {
    // The seek is also what allows writing after the base header was read from the same stream.
    bool ok = std::fseek(jhr, headerPosition, SEEK_SET) == 0 &&
              std::fwrite(&header, sizeof header, 1, jhr) == 1 &&
              std::fwrite(subfields.data(), 1, subfields.size(), jhr) == subfields.size() &&
              std::fflush(jhr) == 0;
    if (!ok) failed = &jhrPath;
  }
  JamIndexRecord index{kNoCrc, static_cast<uint32_t>(headerPosition)};
  if (!failed) std::fwrite(&index, sizeof index, 1, jdx);
  // Closed even after a failure, and before countActive opens the index by its path, so that the
  // new record is counted.
  if (!closeWritten(jdx) && !failed) failed = &jdxPath;
  // A kill after the index record and before the base header leaves the
  // count behind the index; recounting mends it.
  bool recount = !failed && indexSize / sizeof(JamIndexRecord) != base.activeMsgs;
  // Suppose 5 records were indexed and activeMsgs was 4. If all are live, the count with the new
  // one is 6, not 5, and the mending is logged. If one is deleted, the count is 5, as expected,
  // and nothing is logged.
  uint32_t active = recount ? countActive(jhr, jdxPath) : base.activeMsgs + 1;
  bool recounted = recount && active != base.activeMsgs + 1;
  if (!failed) {
    base.activeMsgs = active;
    // Back to the start, since jhr stands behind the new message or wherever countActive left it.
    bool ok = std::fseek(jhr, 0, SEEK_SET) == 0 && std::fwrite(&base, sizeof base, 1, jhr) == 1;
    if (!ok) failed = &jhrPath;
  }
  if (!closeWritten(jhr) && !failed) failed = &jhrPath;

  if (failed) {
    // Nothing of a message half written stays in the base.
    (void)!truncate(jdtPath.c_str(), textOffset);
    (void)!truncate(jdxPath.c_str(), indexSize);
    (void)!truncate(jhrPath.c_str(), headerPosition);
    writeLogf(run.log, LogMark::error, "Can't write %s", failed->c_str());
    return;
  }
  if (recounted)
    writeLogf(run.log, LogMark::error, "Recounted JAM base %s: %u messages",
              posting.basePath.c_str(), static_cast<unsigned>(active));
  writeLog(run.log, LogMark::file, "Posted message to JAM");
}

const char* jamSubfieldName(uint16_t id) {
  for (const SubfieldName& entry : kSubfieldNames)
    if (entry.id == id) return entry.name;
  return nullptr;
}
