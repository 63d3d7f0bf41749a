#include "message/analysis.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string_view>

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/fields.h"
#include "common/regular_file.h"
#include "message/dry_run.h"

namespace {
enum ControlWord { intl = 1, topt, fmpt, flags, msgid, via };

constexpr KeywordEntry kControlWords[] = {{"INTL", intl},   {"TOPT", topt},    {"FMPT", fmpt},
                                          {"FLAGS", flags}, {"MSGID:", msgid}, {"Via", via},
                                          {"", 0}};

constexpr KeywordEntry kFlagWords[] = {{"ZON", 1}, {"DIR", 2},  {"LOK", 3}, {"KFS", 4},
                                       {"CFM", 5}, {"XMA", 6},  {"IMM", 7}, {"TFS", 8},
                                       {"A/S", 9}, {"HUB", 10}, {"", 0}};

constexpr size_t kLinePiece = 4096;

void dropKeptText(AnalysedMessage& m) {
  m.keptText.clear();
  m.textKept = false;
}

void reset(AnalysedMessage& m) {
  std::memset(&m.header, 0, sizeof m.header);
  m.intlDest.clear();
  m.intlOrig.clear();
  m.toptText.clear();
  m.fmptText.clear();
  m.msgidText.clear();
  m.flagSeen.fill(false);
  m.bodyEmpty = true;
  m.hasVia = false;
  m.isDupe = false;
  m.isLoop = false;
  m.uueLines = 0;
  m.msgidAddress = FtnAddress{};
  m.fromText.clear();
  m.fromAddress = FtnAddress{};
  m.toText.clear();
  m.toAddress = FtnAddress{};
  m.leftForNextRun = false;
  // Fresh sets rather than cleared ones: clearing costs a set's bucket
  // count, and one hostile message would make that large for the rest of
  // the run.
  m.loopBase = std::unordered_set<std::string>();
  m.lastViaAdded.clear();
  m.unknownFlagsLogged = std::unordered_set<std::string>();
  dropKeptText(m);
}

[[noreturn]] void outOfMemory(RunContext& run, const char* message) {
  writeLog(run.log, LogMark::error, message);
  exitRemovingBusy(exitOutOfMemory);
}

bool listedAsNonStandard(std::string_view word, std::string_view nonStandard) {
  std::string_view listed;
  size_t pos = 0;
  for (;;) {
    pos = nextField(nonStandard, listed, pos, ',');
    if (listed.empty()) return false;
    if (listed == word) return true;
  }
}

void readFlags(RunContext& run, std::string_view line, size_t pos) {
  const auto& field = run.config.nonStandardFlags;
  std::string_view nonStandard(field, strnlen(field, sizeof field));
  std::string_view word;
  for (;;) {
    pos = nextField(line, word, pos, ' ');
    if (word.empty()) return;
    int code = lookupKeyword(kFlagWords, word, 0, true);
    if (code != 0) {
      run.message.flagSeen[code - 1] = true;
    } else if (!listedAsNonStandard(word, nonStandard)) {
      std::string unknown(word);
      if (run.message.unknownFlagsLogged.insert(unknown).second)
        writeLogf(run.log, LogMark::warning, "Unknown flag %s", unknown.c_str());
    }
  }
}

// The address of a Via line: up to the first "@" or comma, whichever comes
// first, without trailing blanks, commas and "@".
std::string viaAddress(std::string_view line, size_t pos) {
  std::string_view upToComma, upToAt;
  nextField(line, upToComma, pos, ',');
  nextField(line, upToAt, pos, '@');
  std::string_view address = upToAt.size() < upToComma.size() ? upToAt : upToComma;
  while (!address.empty() &&
         (address.back() == ' ' || address.back() == ',' || address.back() == '@'))
    address.remove_suffix(1);
  return std::string(address);
}

// An address seen before is a loop unless it repeats the one added last.
void checkLoop(RunContext& run, const std::string& address) {
  AnalysedMessage& m = run.message;
  try {
    if (m.loopBase.insert(address).second)
      m.lastViaAdded = address;
    else if (address != m.lastViaAdded)
      m.isLoop = true;
  } catch (const std::bad_alloc&) {
    outOfMemory(run, "Not Enough memmory to add loop base record\n");
  }
}

void examineControlLine(RunContext& run, std::string_view line) {
  AnalysedMessage& m = run.message;
  std::string_view keyword;
  size_t pos = nextField(line, keyword, 1, ' ');
  switch (lookupKeyword(kControlWords, keyword, 0, true)) {
    case intl:
      pos = nextField(line, m.intlDest, pos, ' ');
      nextField(line, m.intlOrig, pos, ' ');
      break;
    case topt: nextField(line, m.toptText, pos, ' '); break;
    case fmpt: nextField(line, m.fmptText, pos, ' '); break;
    case flags: readFlags(run, line, pos); break;
    case msgid:
      nextField(line, m.msgidText, pos, ' ');
      try {
        if (!run.dupeBase.insert(std::string(line)).second) m.isDupe = true;
      } catch (const std::bad_alloc&) {
        outOfMemory(run, "Not Enough memmory to add dupe base record\n");
      }
      break;
    case via:
      m.hasVia = true;
      checkLoop(run, viaAddress(line, pos));
      break;
    default: break;
  }
}

bool looksUuencoded(std::string_view line) {
  if (line[0] != 'M' || line.size() <= 15) return false;
  size_t blank = line.find(' ');
  if (blank != std::string_view::npos &&
      line.find_first_not_of(' ', blank) != std::string_view::npos)
    return false;
  for (char c : line)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

void examineLine(RunContext& run, std::string_view line) {
  if (line[0] == '\x01') {
    examineControlLine(run, line);
    return;
  }
  run.message.bodyEmpty = false;
  if (looksUuencoded(line)) ++run.message.uueLines;
}

// CR ends a line, LF is ignored, NUL or the end of the file ends the text;
// a line longer than 4096 characters is examined in pieces.
class TextExaminer {
 public:
  explicit TextExaminer(RunContext& run) : run_(run) { line_.reserve(kLinePiece); }

  // Examines the bytes that follow those before; false once the text's
  // NUL is reached. The bytes up to the next CR, LF or NUL go into the line
  // at once, or are examined where they lie when they make a whole line; a
  // full piece is examined only when another byte follows it.
  bool examine(std::string_view bytes) {
    const char* at = bytes.data();
    const char* end = at + bytes.size();
    while (at != end) {
      if (line_.size() == kLinePiece) {
        examineLine(run_, line_);
        line_.clear();
      }
      const char* stop = at + std::min<size_t>(end - at, kLinePiece - line_.size());
      stop = firstOf('\r', at, stop);
      stop = firstOf('\n', at, stop);
      stop = firstOf('\0', at, stop);
      if (line_.empty() && stop != end && *stop == '\r') {
        if (stop != at) examineLine(run_, std::string_view(at, stop - at));
        at = stop + 1;
        continue;
      }
      line_.append(at, stop);
      at = stop;
      if (at == end || line_.size() == kLinePiece) continue;
      char byte = *at++;
      if (byte == '\0') return false;
      if (byte == '\n') continue;
      if (!line_.empty()) examineLine(run_, line_);
      line_.clear();
    }
    return true;
  }

  // A last line without its CR still counts.
  void finish() {
    if (!line_.empty()) examineLine(run_, line_);
  }

 private:
  // The first c in [from, to), or to.
  static const char* firstOf(char c, const char* from, const char* to) {
    const void* found = std::memchr(from, c, static_cast<size_t>(to - from));
    return found != nullptr ? static_cast<const char*>(found) : to;
  }

  RunContext& run_;
  std::string line_;
};

void readText(RunContext& run, FILE* file) {
  TextExaminer examiner(run);
  char buffer[16384];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0 &&
         examiner.examine({buffer, got})) {
  }
  examiner.finish();
}

// A small message is read whole and kept for the readers after the
// analysis. False when the header is incomplete.
bool readKeptMessage(RunContext& run, int fd, off_t size) {
  AnalysedMessage& m = run.message;
  bool readable = readOpenFile(fd, size, m.keptText);
  size_t headerBytes = std::min(m.keptText.size(), sizeof m.header);
  std::memcpy(&m.header, m.keptText.data(), headerBytes);
  m.keptText.erase(0, headerBytes);
  m.textKept = readable && headerBytes == sizeof m.header;
  TextExaminer examiner(run);
  examiner.examine(m.keptText);
  examiner.finish();
  return headerBytes == sizeof m.header;
}

// A larger message is read through its stream, never held whole.
bool readLargeMessage(RunContext& run) {
  AnalysedMessage& m = run.message;
  FILE* file = messageStream(m);
  if (file == nullptr || std::fread(&m.header, 1, sizeof m.header, file) < sizeof m.header)
    return false;
  readText(run, file);
  return true;
}

void resolveAddresses(RunContext& run) {
  AnalysedMessage& m = run.message;
  char numbers[32];
  if (!m.msgidText.empty())
    parseAddress(m.msgidText, m.msgidAddress);
  else
    writeLog(run.log, LogMark::warning, "No MSGID Kludge");

  if (!m.intlOrig.empty()) {
    m.fromText = m.intlOrig;
  } else {
    std::snprintf(numbers, sizeof numbers, "%u:%u/%u", m.msgidAddress.zone, m.header.origNet,
                  m.header.origNode);
    m.fromText = numbers;
  }
  if (!m.fmptText.empty()) m.fromText += "." + m.fmptText;
  m.fromText.resize(std::min(m.fromText.size(), kTextMax));
  parseAddress(m.fromText, m.fromAddress);
  if (!run.nodeIndex.isListed(m.fromAddress))
    writeLog(run.log, LogMark::warning, "Unlisted From Address");

  if (!m.intlDest.empty()) {
    m.toText = m.intlDest;
  } else {
    writeLog(run.log, LogMark::warning, "No INTL Kludge");
    std::snprintf(numbers, sizeof numbers, "%u:%u/%u", m.fromAddress.zone, m.header.destNet,
                  m.header.destNode);
    m.toText = numbers;
  }
  if (!m.toptText.empty()) m.toText += "." + m.toptText;
  m.toText.resize(std::min(m.toText.size(), kTextMax));
  parseAddress(m.toText, m.toAddress);
  if (!run.nodeIndex.isListed(m.toAddress))
    writeLog(run.log, LogMark::warning, "Unlisted To Address");
}
}  // namespace

bool analyseMessage(RunContext& run) {
  AnalysedMessage& m = run.message;
  off_t size = 0;
  int fd = openRegularFile(run.log.currentFile, O_RDWR, &size);
  if (fd < 0) {
    writeLog(run.log, LogMark::error, "Can't open this message");
    return false;
  }
  reset(m);
  m.msgFd = fd;
  m.messageClosed = false;
  bool whole = size >= static_cast<off_t>(sizeof m.header) && size <= kKeptFileMax
                   ? readKeptMessage(run, fd, size)
                   : readLargeMessage(run);
  if (!whole) writeLog(run.log, LogMark::warning, "Message header is incomplete");
  resolveAddresses(run);
  return true;
}

const std::string* keptMessageText(const AnalysedMessage& m) {
  return m.textKept ? &m.keptText : nullptr;
}

FILE* messageStream(AnalysedMessage& m) {
  if (m.msgStream == nullptr && !m.messageClosed) {
    m.msgStream = fdopen(m.msgFd, "r+b");
    // A buffer of our own spares the stream its size query.
    if (m.msgStream != nullptr)
      std::setvbuf(m.msgStream, m.streamBuffer.data(), _IOFBF, m.streamBuffer.size());
  }
  return m.msgStream;
}

namespace {
// A run that ends early on a fatal error (std::exit) still gives the
// message it was working on the header its actions changed.
const AnalysedMessage* messageOfRun = nullptr;

void writeChangedHeaderAtExit() {
  const AnalysedMessage* m = messageOfRun;
  if (m != nullptr && m->headerChanged && !m->messageClosed) rewriteHeader(m->msgFd, m->header);
}
}  // namespace

void noteHeaderChanged(RunContext& run) {
  if (describeInstead(run.log, "rewrite the header of " + run.log.currentFile)) return;
  static const bool atExit = std::atexit(writeChangedHeaderAtExit) == 0;
  (void)atExit;
  messageOfRun = &run.message;
  run.message.headerChanged = true;
}

void writeChangedHeader(RunContext& run) {
  AnalysedMessage& m = run.message;
  if (!m.headerChanged || m.messageClosed) return;
  m.headerChanged = false;
  if (!rewriteHeader(m.msgFd, m.header))
    writeLogf(run.log, LogMark::error, "Can't write %s", run.log.currentFile.c_str());
}

void messageFileMayChange(RunContext& run) {
  AnalysedMessage& m = run.message;
  writeChangedHeader(run);
  dropKeptText(m);
  // Nor may the stream serve what it read before.
  if (m.msgStream != nullptr) std::fflush(m.msgStream);
}

void closeMessage(RunContext& run) {
  writeChangedHeader(run);
  closeRemovedMessage(run.message);
}

void closeRemovedMessage(AnalysedMessage& m) {
  if (m.msgStream != nullptr)
    std::fclose(m.msgStream);
  else if (m.msgFd >= 0)
    close(m.msgFd);
  m.msgStream = nullptr;
  m.msgFd = -1;
  m.messageClosed = true;
  m.headerChanged = false;
  if (messageOfRun == &m) messageOfRun = nullptr;
  dropKeptText(m);
}
