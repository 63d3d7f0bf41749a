#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace {
int openRegular(const std::string& name, int flags, struct stat& status) {
  int fd = open(name.c_str(), flags | O_NONBLOCK);
  if (fd < 0) return -1;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  return fd;
}
}  // namespace

int openRegularFile(const std::string& name, int flags, off_t* size) {
  struct stat status;
  int fd = openRegular(name, flags, status);
  if (fd >= 0 && size != nullptr) *size = status.st_size;
  return fd;
}

FILE* openRegularStream(const std::string& name, const char* mode, off_t* size) {
  int fd = openRegularFile(name, std::strchr(mode, '+') ? O_RDWR : O_RDONLY, size);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) close(fd);
  return stream;
}

bool readRegularFile(const std::string& name, std::string& bytes) {
  struct stat status;
  int fd = openRegular(name, O_RDONLY, status);
  if (fd < 0) return false;
  // Reading stops at the size the open saw, sparing the read that would
  // only meet the end; a file that shows no size is read to its end.
  const size_t size = static_cast<size_t>(status.st_size);
  bytes.resize(size > 0 ? size : 4096);
  size_t filled = 0;
  for (;;) {
    if (filled == bytes.size()) {
      if (filled == size) break;
      bytes.resize(2 * bytes.size());
    }
    ssize_t got = read(fd, bytes.data() + filled, bytes.size() - filled);
    if (got <= 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  close(fd);
  return true;
}
