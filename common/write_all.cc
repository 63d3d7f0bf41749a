/*
 * Repeats write or pwrite until all bytes are out, as one call may take only part of them; an
 * interrupted call is retried and any other failure ends the loop.
 */
#include "common/write_all.h"

#include <unistd.h>

#include <cerrno>

bool writeAll(int fd, std::string_view bytes) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t got = write(fd, bytes.data() + written, bytes.size() - written);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    written += static_cast<size_t>(got);
  }
  return true;
}

bool writeAllAt(int fd, std::string_view bytes, off_t offset) {
  size_t written = 0;
  while (written < bytes.size()) {
    ssize_t got = pwrite(fd, bytes.data() + written, bytes.size() - written,
                         offset + static_cast<off_t>(written));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) return false;
    written += static_cast<size_t>(got);
  }
  return true;
}

bool closeWritten(FILE* file) {
  // The error flag is read first because fclose frees the stream; fclose flushes the rest, so its
  // result counts too.
  bool ok = !std::ferror(file);
  return std::fclose(file) == 0 && ok;
}
