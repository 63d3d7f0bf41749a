/*
 * Turns the steps of a try into printed notes. Callers reach it through the log: with no DryRun
 * set there, describeInstead declines and openForWriting opens the real file. Notes go out at
 * once, or pile up after holdNotes until printNotes empties them.
 */
#include "message/dry_run.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "common/dirscan.h"

void DryRun::logged(char mark, std::string_view line) {
  note(std::string("would log ") + mark + " " + std::string(line));
}

void DryRun::would(const std::string& what) { note("would " + what); }

void DryRun::note(std::string text) {
  notes_.push_back(std::move(text));
  if (!held_) printNotes(0);
}

void DryRun::printNotes(int indent) {
  for (const std::string& text : notes_)
    std::printf("%*s%s\n", indent, "", printableText(text).c_str());
  notes_.clear();
}

bool describeInstead(Log& log, const std::string& what) {
  if (log.dryRun == nullptr) return false;
  log.dryRun->would(what);
  return true;
}

bool wouldTakeNewFile(const std::string& directory) {
  struct stat status;
  return stat(directory.empty() ? "." : directory.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

bool wouldOpenForAppending(const std::string& name) {
  // Without O_CREAT a missing file stays missing, and O_NONBLOCK keeps a FIFO without a reader
  // from blocking the try.
  int fd = open(name.c_str(), O_WRONLY | O_APPEND | O_NONBLOCK);
  if (fd >= 0) {
    close(fd);
    return true;
  }
  // An empty name also fails with ENOENT, but its directory would pass as the current one.
  return errno == ENOENT && !name.empty() && wouldTakeNewFile(splitPath(name).directory);
}

FILE* openForWriting(Log& log, const std::string& name, const char* mode, const std::string& what) {
  if (log.dryRun == nullptr) return std::fopen(name.c_str(), mode);
  if (!wouldTakeNewFile(splitPath(name).directory)) return nullptr;
  log.dryRun->would(what);
  return std::fopen("/dev/null", "wb");
}

std::string printableText(std::string_view text) {
  std::string shown;
  for (char c : text) {
    // Unsigned, so that bytes from 0x80 up are not taken for negative values below 0x20.
    auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
      shown += escaped;
    } else {
      shown += c;
    }
  }
  return shown;
}
