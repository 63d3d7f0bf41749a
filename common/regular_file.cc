/*
 * Opens a file by name, keeps it only when fstat shows a regular file, and reads it whole. The int
 * and stream forms all pass through the struct stat form, so its check covers each of them.
 */
#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int openRegularFile(const std::string& name, int flags, struct stat& status) {
  int fd = open(name.c_str(), flags | O_NONBLOCK);
  if (fd < 0) return -1;
  // Checked on the descriptor, so a name switched after the open cannot mislead it.
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}

int openRegularFile(const std::string& name, int flags, off_t* size) {
  struct stat status;
  int fd = openRegularFile(name, flags, status);
  if (fd >= 0 && size != nullptr) *size = status.st_size;
  return fd;
}

FILE* openRegularStream(const std::string& name, const char* mode, off_t* size) {
  int fd = openRegularFile(name, std::strchr(mode, '+') ? O_RDWR : O_RDONLY, size);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  // fdopen takes over fd only on success; after a failure it is still this function's to close.
  if (stream == nullptr) close(fd);
  return stream;
}

bool readOpenFile(int fd, off_t size, std::string& bytes) {
  const size_t expected = static_cast<size_t>(size);
  bytes.resize(expected > 0 ? expected : 4096);
  size_t filled = 0;
  ssize_t got = 0;
  for (;;) {
    if (filled == bytes.size()) {
      // A size of 0 starts at 4096 bytes and doubles until read returns 0; a size of 10 ends here
      // once 10 bytes are in.
      if (filled == expected) break;
      bytes.resize(2 * bytes.size());
    }
    got = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return got >= 0;
}

bool readRegularFile(const std::string& name, std::string& bytes) {
  off_t size = 0;
  int fd = openRegularFile(name, O_RDONLY, &size);
  if (fd < 0) return false;
  readOpenFile(fd, size, bytes);
  close(fd);
  return true;
}
