// The tracker's log: one line per event, appended to the configured file
// (opened and closed per line) and echoed on the console unless quiet.
#pragma once
#include <cstdint>
#include <string>
#include <string_view>

namespace LogMark {
inline constexpr char error = '!';
inline constexpr char warning = '^';
inline constexpr char user = '-';
inline constexpr char netmail = '#';
inline constexpr char bso = '+';
inline constexpr char semaphore = '&';
inline constexpr char file = '%';
inline constexpr char debug = '~';
inline constexpr char external = '@';
}  // namespace LogMark

class DryRun;

struct Log {
  std::string fileName;     // logFile of the configuration
  uint16_t levels = 0;      // logLevels of the configuration
  std::string currentFile;  // the message being processed
  std::string prefix;       // put before the next written line, then emptied
  std::string suffix;       // put after it
  bool quiet = false;
  bool progressLineOpen = false;
  DryRun* dryRun = nullptr;  // a try: lines are noted there, never written
};

// The logLevels bit that lets a mark through (LogLevel::unknownMark for
// marks the tracker does not know).
uint16_t logLevelBit(char mark);

// Writes one line; ends the process with status 7 when the file cannot be
// opened. The message is the suite's or the operator's own text and is
// written as it stands; the current file's name goes through asLogText.
void writeLog(Log& log, char mark, std::string_view message);

// The same with printf-style formatting of the message. Its arguments may
// be anything a sender, a packet or a file name brought: the message is
// passed through asLogText (the formats hold no control bytes).
void writeLogf(Log& log, char mark, const char* format, ...) __attribute__((format(printf, 3, 4)));

// The progress line of the scan for the current file on the console (the
// next echoed line ends it) and its Debug line; neither in quiet mode.
void showScanProgress(Log& log);

// Bytes below 0x20 but tab, and 0x7F, as '?': text from outside can then
// neither end a log line nor drive the operator's terminal.
std::string asLogText(std::string_view text);
