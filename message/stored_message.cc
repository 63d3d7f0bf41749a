/*
 * Creates netmail messages and gives them their numbers. A writer gets a stream from
 * startNewMessage, fills it, for instance with writeNewMessage, and passes it to finishNewMessage,
 * which publishes it through a short-lived MessageCursor. The cursor takes its starting number
 * from lastread and from the run's MessageNumbering, scanning the directory only when the
 * numbering knows nothing of it. In a try the same path runs, but streams lead to /dev/null and
 * the names are only looked at.
 */
#include "message/stored_message.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "common/dirscan.h"
#include "common/fields.h"
#include "common/stamps.h"
#include "message/dry_run.h"

std::string messageDateText(std::time_t when) {
  DateStamp date = dateStampOf(when);
  TimeStamp time = timeStampOf(when);
  char text[64];
  std::snprintf(text, sizeof text, "%2.2d %s %2.2d  %2.2d:%2.2d:%2.2d", date.day,
                monthName(date.month).c_str(), twoDigitYear(date.year), time.hour, time.minute,
                time.second);
  return text;
}

// The counter keeps serials apart within one second: at time 1000 with the counter at 5, two calls
// give 1005 and 1006. The sum wraps at 32 bits.
uint32_t nextSerial(uint32_t& msgidSerialCounter) {
  return static_cast<uint32_t>(std::time(nullptr)) + msgidSerialCounter++;
}

namespace {
// The highest leading number among the names matching "*.msg".
uint16_t highestMessageNumber(const std::string& directory, uint16_t start) {
  uint16_t highest = start;
  FindState found;
  if (findFirst(joinDirectory(directory, "*.msg"), found) != 0) return highest;
  do {
    // strtoul stops at the first non-digit, so "12.msg" gives 12 and a name without leading digits
    // gives 0, which never raises the result.
    auto number = static_cast<uint16_t>(std::strtoul(found.foundName.c_str(), nullptr, 10));
    if (number > highest) highest = number;
  } while (findNext(found) == 0);
  return highest;
}

std::string messageName(const std::string& directory, unsigned number) {
  return joinDirectory(directory, std::to_string(number) + ".msg");
}
}  // namespace

// Makes "mail" and "mail/" share one entry; a lone "/" is kept.
std::string MessageNumbering::keyOf(const std::string& directory) {
  std::string key = directory;
  while (key.size() > 1 && (key.back() == '/' || key.back() == '\\')) key.pop_back();
  return key;
}

std::optional<uint16_t> MessageNumbering::highest(const std::string& directory) const {
  auto found = highest_.find(keyOf(directory));
  if (found == highest_.end()) return std::nullopt;
  return found->second;
}

void MessageNumbering::remember(const std::string& directory, uint16_t number) {
  highest_[keyOf(directory)] = number;
}

void MessageNumbering::forget(const std::string& directory) { highest_.erase(keyOf(directory)); }

FILE* startNewMessage(const std::string& directory, NewFile& file, const Log& log) {
  if (log.dryRun != nullptr) {
    // A try writes the message nowhere, into a directory that could take it.
    if (!wouldTakeNewFile(directory)) return nullptr;
    // finishNewMessage builds its cursor from this directory, in a try as well.
    file.directory = directory;
    return std::fopen("/dev/null", "wb");
  }
  if (!openNewFile(directory, file)) return nullptr;
  FILE* stream = fdopen(file.fd, "w+b");
  // When fdopen fails no stream owns the descriptor, so it is released here.
  if (stream == nullptr) closeNewFile(file);
  return stream;
}

bool finishNewMessage(FILE* stream, NewFile& file, bool written, std::string& fileName,
                      const MainConfig& config, Log& log, MessageNumbering& numbering) {
  fileName.clear();
  // Flushing comes before publishing: once the name exists, other programs may read the file, so
  // its bytes must be out by then.
  bool ok = std::fflush(stream) == 0 && !std::ferror(stream) && written;
  if (ok) {
    MessageCursor cursor(file.directory, config, log, numbering);
    ok = cursor.publish(file, fileName);
  }
  // fclose closes the descriptor; closeNewFile must not be given a number that is already closed.
  file.fd = -1;  // the stream owns the descriptor
  if (std::fclose(stream) != 0 && ok) {
    // The close failed after the message got its name, so the name is taken away again.
    std::remove(fileName.c_str());
    ok = false;
  }
  closeNewFile(file);
  return ok;
}

MessageCursor::MessageCursor(std::string directory, const MainConfig& config, Log& log,
                             MessageNumbering& numbering)
    : directory_(std::move(directory)), config_(config), log_(log), numbering_(numbering) {}

MessageCursor::~MessageCursor() {
  if (lastreadFd_ >= 0) close(lastreadFd_);
}

bool MessageCursor::start() {
  uint16_t counter = 0;
  std::string lastreadName = joinDirectory(directory_, "lastread");
  bool trying = log_.dryRun != nullptr;
  // A try opens lastread for reading only and never creates it.
  int fd = open(lastreadName.c_str(), trying ? O_RDONLY : O_RDWR);
  if (fd >= 0) {
    unsigned char bytes[2] = {0, 0};
    ssize_t got = pread(fd, bytes, 2, 0);
    // Low byte first: 0x2C 0x01 reads as 300. A one-byte file gives that byte, an empty one 0.
    counter = static_cast<uint16_t>(got == 2 ? bytes[0] | bytes[1] << 8 : bytes[0]);
    if (!config_.updateLastread || trying) {
      close(fd);
      fd = -1;
    }
  } else if (config_.updateLastread && !trying) {
    fd = open(lastreadName.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  }
  if (config_.updateLastread && fd < 0 && !trying) {
    writeLogf(log_, LogMark::error, "Can't create %s.", lastreadName.c_str());
    return false;
  }
  lastreadFd_ = fd;
  std::optional<uint16_t> known = numbering_.highest(directory_);
  // lastread is a floor either way: with 120 there and 95 the highest known number, the next
  // message becomes 121.
  last_ = known ? std::max(*known, counter) : highestMessageNumber(directory_, counter);
  started_ = true;
  return true;
}

bool MessageCursor::publish(NewFile& file, std::string& fileName) {
  fileName.clear();
  if (!started_ && !start()) return false;

  // An existing file under the chosen number is never replaced: try the next.
  unsigned number = last_ + 1;
  bool published = false;
  for (; number <= 0xFFFF; ++number) {
    published = takeName(file, messageName(directory_, number));
    // Relies on takeName leaving EEXIST in errno for a taken name; on another error a higher
    // number is not tried.
    if (published || errno != EEXIST) break;
  }
  if (number > 0xFFFF) return false;
  // Set before the failure return, so the caller can tell a failed link from having no number
  // left.
  fileName = messageName(directory_, number);
  if (!published) return false;

  last_ = number;
  numbering_.remember(directory_, static_cast<uint16_t>(number));
  if (config_.updateLastread && log_.dryRun != nullptr)
    log_.dryRun->would("write " + std::to_string(number) + " into " +
                       joinDirectory(directory_, "lastread"));
  if (lastreadFd_ >= 0) {
    // Same byte order as start reads. A failed write is ignored, as the message is already
    // published.
    unsigned char bytes[2] = {static_cast<unsigned char>(number & 0xFF),
                              static_cast<unsigned char>(number >> 8)};
    (void)!pwrite(lastreadFd_, bytes, 2, 0);
  }
  return true;
}

bool MessageCursor::takeName(NewFile& file, const std::string& name) {
  if (log_.dryRun == nullptr) return publishNewFile(file, name);
  // A try only looks: the name is free when nothing stands there.
  struct stat status;
  // lstat counts a dangling symbolic link as taken, as making a link under that name would.
  if (lstat(name.c_str(), &status) == 0) {
    errno = EEXIST;
    return false;
  }
  log_.dryRun->would("write " + name);
  return true;
}

bool writeNewMessage(FILE* file, const std::string& fromName, const FtnAddress& from,
                     const std::string& toName, const FtnAddress& to, const std::string& subject,
                     const std::string& domain, bool killAnswers, uint32_t serial) {
  StoredMessageHeader header;
  // Zeroes what is not set below. Zones and points stay 0 in the header; the control lines carry
  // them.
  std::memset(&header, 0, sizeof header);
  setFieldText(header.fromUserName, fromName);
  setFieldText(header.toUserName, toName);
  setFieldText(header.subject, subject);
  setFieldText(header.dateTime, messageDateText(std::time(nullptr)));
  header.destNode = to.node;
  header.origNode = from.node;
  header.origNet = from.net;
  header.destNet = to.net;
  header.attribute = Attribute::privateMail | Attribute::local;
  if (killAnswers) header.attribute |= Attribute::killSent;

  bool ok = std::fwrite(&header, sizeof header, 1, file) == 1;
  // The "&& ok" stands last so that each line is still attempted after a failure while the failure
  // is kept. INTL names the destination before the origin.
  ok = std::fprintf(file, "\x01INTL %u:%u/%u %u:%u/%u\r", to.zone, to.net, to.node, from.zone,
                    from.net, from.node) > 0 &&
       ok;
  // The literal is split because F is a hex digit and would be read as part of the \x01 escape;
  // the T of TOPT is not.
  if (from.point != 0)
    ok = std::fprintf(file,
                      "\x01"
                      "FMPT %u\r",
                      from.point) > 0 &&
         ok;
  if (to.point != 0) ok = std::fprintf(file, "\x01TOPT %u\r", to.point) > 0 && ok;
  ok = std::fprintf(file, "\x01MSGID: %s%s %08lx\r", formatAddress(from).c_str(), domain.c_str(),
                    static_cast<unsigned long>(serial)) > 0 &&
       ok;
  return ok;
}

// pwrite leaves the file offset alone, so a stream on the same descriptor keeps its place. A short
// write counts as failure.
bool rewriteHeader(int fd, const StoredMessageHeader& header) {
  // Past any stream, which only reads: one write at the start, no seek.
  return pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
}
