#include "config/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

bool replaceFile(const std::string& fileName, const std::function<bool(FILE*)>& write) {
  std::string tempName = fileName + ".XXXXXX";
  int fd = mkstemp(tempName.data());
  if (fd < 0) return false;
  struct stat old;
  if (stat(fileName.c_str(), &old) == 0) {
    fchmod(fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
  }
  FILE* file = fdopen(fd, "wb");
  if (file == nullptr) {
    close(fd);
    unlink(tempName.c_str());
    return false;
  }
  bool written = write(file);
  written = std::fflush(file) == 0 && written;
  written = fsync(fileno(file)) == 0 && written;
  written = std::fclose(file) == 0 && written;
  if (written && std::rename(tempName.c_str(), fileName.c_str()) == 0) return true;
  unlink(tempName.c_str());
  return false;
}
