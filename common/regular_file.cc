#include "common/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

int openRegularFile(const std::string& name, int flags, off_t* size) {
  int fd = open(name.c_str(), flags | O_NONBLOCK);
  if (fd < 0) return -1;
  struct stat status;
  if (fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
    close(fd);
    errno = EINVAL;
    return -1;
  }
  if (size != nullptr) *size = status.st_size;
  return fd;
}

FILE* openRegularStream(const std::string& name, const char* mode, off_t* size) {
  int fd = openRegularFile(name, std::strchr(mode, '+') ? O_RDWR : O_RDONLY, size);
  if (fd < 0) return nullptr;
  FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) close(fd);
  return stream;
}
