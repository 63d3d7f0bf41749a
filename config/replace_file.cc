#include "config/replace_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "common/dirscan.h"
#include "common/new_file.h"

namespace {
constexpr int kMaxLinks = 40;  // as the kernel's own limit on a path

// The new file takes the old one's owner before its mode: a change of owner
// clears the set-id bits.
void keepAttributes(int fd, const std::string& target) {
  struct stat old;
  if (stat(target.c_str(), &old) != 0) {
    mode_t mask = umask(0);
    umask(mask);
    fchmod(fd, 0666 & ~mask);
    return;
  }
  struct stat made;
  if (fstat(fd, &made) == 0 && (made.st_uid != old.st_uid || made.st_gid != old.st_gid) &&
      (geteuid() == 0 || geteuid() == old.st_uid)) {
    // A group the owner is not in is refused; the new file then stays ours.
    [[maybe_unused]] int refused = fchown(fd, old.st_uid, old.st_gid);
  }
  fchmod(fd, old.st_mode & 07777);
}
}  // namespace

bool resolveLinks(const std::string& fileName, std::string& target) {
  target = fileName;
  for (int hop = 0; hop <= kMaxLinks; ++hop) {
    struct stat info;
    if (lstat(target.c_str(), &info) != 0) return errno == ENOENT;
    if (!S_ISLNK(info.st_mode)) return true;
    std::vector<char> text(info.st_size > 0 ? info.st_size + 1 : 4096);
    ssize_t length = readlink(target.c_str(), text.data(), text.size());
    if (length < 0) return false;
    if (static_cast<size_t>(length) >= text.size()) {  // grew since lstat
      errno = ENAMETOOLONG;
      return false;
    }
    std::string next(text.data(), length);
    if (next.empty()) {
      errno = ENOENT;
      return false;
    }
    target = next.front() == '/' ? next : parentDirectory(target) + next;
  }
  errno = ELOOP;
  return false;
}

bool replaceFile(const std::string& fileName, const std::function<bool(FILE*)>& write) {
  std::string target;
  if (!resolveLinks(fileName, target)) return false;
  NewFile file;
  if (!openNewFile(parentDirectory(target), file)) return false;
  keepAttributes(file.fd, target);
  FILE* stream = fdopen(file.fd, "wb");
  if (stream == nullptr) {
    closeNewFile(file);
    return false;
  }
  bool written = write(stream);
  written = std::fflush(stream) == 0 && written;
  written = fsync(file.fd) == 0 && written;
  written = written && publishReplacing(file, target);
  written = std::fclose(stream) == 0 && written;
  file.fd = -1;  // closed with the stream
  closeNewFile(file);
  return written;
}
