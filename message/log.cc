/*
 * Builds each log line and sends it to the log file and the console, or to the notes of a try.
 * Formatted messages pass through writeLogf, which cleans them and hands them to writeLog; there
 * the level filter, the file and the echo are dealt with in that order. A log that cannot be
 * opened ends the process. The Log passed in carries state between calls: a pending prefix and
 * suffix, and whether a progress line still stands unfinished on the console.
 */
#include "message/log.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <string>

#include "common/busy.h"
#include "common/exit_status.h"
#include "common/stamps.h"
#include "common/write_all.h"
#include "config/main_config.h"
#include "message/dry_run.h"

namespace {
// Reports on stdout because the log is the very thing that failed.
[[noreturn]] void endForWantOfLog(const Log& log) {
  std::printf("Fatal : Can't Open/Create Log File %s\n", log.fileName.c_str());
  exitRemovingBusy(exitLog);
}

struct LevelRow {
  char mark;
  uint16_t bit;
  const char* consoleName;
};

constexpr LevelRow kLevels[] = {
    {'!', LogLevel::error, "Error"},       {'^', LogLevel::warning, "Warning"},
    {'-', LogLevel::user, "User"},         {'#', LogLevel::netmail, "Netmail"},
    {'+', LogLevel::bso, "BSO"},           {'&', LogLevel::semaphore, "Semaphore"},
    {'%', LogLevel::file, "File"},         {'~', LogLevel::debug, "Debug"},
    {'@', LogLevel::external, "External"},
};

// asLogText's rule, in place.
void showControlBytes(char* text, size_t size) {
  for (size_t i = 0; i < size; ++i) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // Bytes from 0x80 up stay, so text in national character sets survives.
    if ((c < 0x20 && c != '\t') || c == 0x7F) text[i] = '?';
  }
}

// asLogText's work, onto the end of a line being built.
void appendLogText(std::string& line, std::string_view text) {
  size_t start = line.size();
  line.append(text);
  showControlBytes(line.data() + start, text.size());
}

// "%2.2d" of a stamp's part.
void appendTwoDigits(std::string& line, int value) {
  // A value of 7 gives "07"; 100 or more is written in full, since the digit arithmetic holds for
  // two digits only.
  if (value < 100) {
    line += static_cast<char>('0' + value / 10);
    line += static_cast<char>('0' + value % 10);
  } else {
    line += std::to_string(value);
  }
}

const LevelRow* rowOf(char mark) {
  for (const LevelRow& row : kLevels)
    if (row.mark == mark) return &row;
  return nullptr;
}
}  // namespace

uint16_t logLevelBit(char mark) {
  // By index: every line the engine reads asks for the Debug bit.
  static constexpr auto kBits = [] {
    std::array<uint16_t, 256> bits{};
    // Marks without a row share the unknownMark bit, so the level setting decides about them too.
    bits.fill(LogLevel::unknownMark);
    for (const LevelRow& row : kLevels) bits[static_cast<unsigned char>(row.mark)] = row.bit;
    return bits;
  }();
  return kBits[static_cast<unsigned char>(mark)];
}

void writeLog(Log& log, char mark, std::string_view message) {
  // A line stopped here leaves prefix and suffix in place; they wait for the next line that
  // passes.
  if ((log.levels & logLevelBit(mark)) == 0) return;

  // A try only looks whether the log would open.
  if (log.dryRun != nullptr) {
    if (!wouldOpenForAppending(log.fileName)) endForWantOfLog(log);
    log.dryRun->logged(mark, log.prefix + std::string(message) + log.suffix);
    log.prefix.clear();
    log.suffix.clear();
    return;
  }
  // One open, one write and one close per line: another program may read
  // or rotate the log between lines.
  int fd = open(log.fileName.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) endForWantOfLog(log);
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  // Kept from line to line so that a line costs no allocation.
  static std::string line;
  line.clear();
  line += mark;
  line += ' ';
  appendTwoDigits(line, static_cast<uint8_t>(local.tm_mday));
  line.append(" ").append(monthName(local.tm_mon + 1)).append(" ");
  appendTwoDigits(line, static_cast<uint8_t>(local.tm_hour));
  line += ':';
  appendTwoDigits(line, static_cast<uint8_t>(local.tm_min));
  line += ':';
  appendTwoDigits(line, static_cast<uint8_t>(local.tm_sec));
  line.append(" KLVN ");
  // Each part ends at a NUL, as a C string would.
  auto text = [](std::string_view part) { return part.substr(0, part.find('\0')); };
  // Only the file name is cleaned here. Prefix, message and suffix go in as they are, so a caller
  // with outside text must use writeLogf or asLogText first.
  appendLogText(line, text(log.currentFile));
  line.append(" ").append(text(log.prefix));
  line.append(text(message)).append(text(log.suffix));
  line += '\n';
  writeAll(fd, line);
  close(fd);

  if (!log.quiet) {
    // The progress line ends without a newline; without this one the echo would be glued to it.
    if (log.progressLineOpen) {
      std::fputs("\n", stdout);
      log.progressLineOpen = false;
    }
    const LevelRow* row = rowOf(mark);
    std::printf("%s : %s%.*s%s\n", row ? row->consoleName : "Unknown", log.prefix.c_str(),
                static_cast<int>(message.size()), message.data(), log.suffix.c_str());
  }
  log.prefix.clear();
  log.suffix.clear();
}

void writeLogf(Log& log, char mark, const char* format, ...) {
  // Tested before formatting, so a filtered line costs no vsnprintf. writeLog tests again for its
  // direct callers.
  if ((log.levels & logLevelBit(mark)) == 0) return;
  char message[8192];
  va_list args;
  va_start(args, format);
  // Longer messages are cut to 8191 characters and the closing NUL.
  std::vsnprintf(message, sizeof message, format, args);
  va_end(args);
  std::string_view formatted(message);
  showControlBytes(message, formatted.size());
  writeLog(log, mark, formatted);
}

void showScanProgress(Log& log) {
  log.progressLineOpen = true;
  if (log.quiet) return;
  // Blanks 79 columns before writing, so a short name leaves no tail of a longer one before it.
  // The flag is already set, so the Debug line below, if let through, starts on a line of its own.
  std::printf("\r%79s\rScaning : %s", "", asLogText(log.currentFile).c_str());
  writeLogf(log, LogMark::debug, "Scaning : %s", log.currentFile.c_str());
}

std::string asLogText(std::string_view text) {
  std::string shown;
  appendLogText(shown, text);
  return shown;
}
