#include "config/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include "common/new_file.h"

bool replaceFile(const std::string& fileName, const std::function<bool(FILE*)>& write) {
  size_t slash = fileName.rfind('/');
  NewFile file;
  if (!openNewFile(slash == std::string::npos ? "" : fileName.substr(0, slash + 1), file))
    return false;
  struct stat old;
  if (stat(fileName.c_str(), &old) == 0) {
    fchmod(file.fd, old.st_mode & 07777);
  } else {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(file.fd, 0666 & ~mask);
  }
  FILE* stream = fdopen(file.fd, "wb");
  if (stream == nullptr) {
    closeNewFile(file);
    return false;
  }
  bool written = write(stream);
  written = std::fflush(stream) == 0 && written;
  written = fsync(file.fd) == 0 && written;
  written = written && publishReplacing(file, fileName);
  written = std::fclose(stream) == 0 && written;
  file.fd = -1;  // closed with the stream
  closeNewFile(file);
  return written;
}
