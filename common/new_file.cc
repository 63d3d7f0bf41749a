/*
 * Creates a file out of sight, then links or renames it to its final name. openNewFile tries an
 * unnamed file first and falls back to a temporary name; an empty tempName tells the later steps
 * which kind they hold. publishNewFile uses a link, which refuses a taken name, while
 * publishReplacing ends in a rename, which overwrites. closeNewFile comes last in either case and
 * removes a temporary name that was never published.
 */
#include "common/new_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <set>

namespace {
constexpr char kTempPrefix[] = ".kelvane-new.";

std::string inDirectory(const std::string& directory, const std::string& name) {
  if (directory.empty() || directory.back() == '/') return directory + name;
  return directory + "/" + name;
}

std::string procPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Links an unnamed file by its descriptor, which spares the walk through
// /proc; kernels before 6.10 refuse that without privileges (ENOENT), and
// then the /proc name serves for the rest of the run.
bool linkUnnamed(int fd, const std::string& name) {
  static bool byDescriptorRefused = false;
  if (!byDescriptorRefused) {
    if (linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return true;
    // Other errors, such as EEXIST for a taken name, go straight back to the caller with errno
    // intact.
    if (errno != ENOENT && errno != EPERM) return false;
  }
  bool linked =
      linkat(AT_FDCWD, procPath(fd).c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0;
  // Remembered only once the /proc name has worked, so a failure of both ways does not rule out
  // the descriptor for later files.
  if (linked) byDescriptorRefused = true;
  return linked;
}

// Temporary names in the directory can only be left by a killed run: the
// suite runs one program at a time.
void removeLeftTempFiles(const std::string& directory) {
  static std::set<std::string> cleaned;
  // The directory is noted before the scan, so each is tried at most once a run, even one that
  // cannot be opened.
  if (!cleaned.insert(directory).second) return;
  DIR* dir = opendir(directory.empty() ? "." : directory.c_str());
  if (dir == nullptr) return;
  while (dirent* entry = readdir(dir)) {
    if (std::strncmp(entry->d_name, kTempPrefix, sizeof kTempPrefix - 1) == 0)
      unlink(inDirectory(directory, entry->d_name).c_str());
  }
  closedir(dir);
}

bool openNamedTemp(NewFile& file, bool clearLeftTemps) {
  if (clearLeftTemps) removeLeftTempFiles(file.directory);
  file.tempName = inDirectory(file.directory, std::string(kTempPrefix) + "XXXXXX");
  file.fd = mkstemp(file.tempName.data());
  if (file.fd < 0) {
    file.tempName.clear();
    return false;
  }
  // The mask can only be read by setting it, hence the two calls. mkstemp creates the file with
  // mode 0600; this gives it what open would have: a mask of 027 makes 0640.
  mode_t mask = umask(0);
  umask(mask);
  fchmod(file.fd, 0644 & ~mask);
  return true;
}
}  // namespace

bool openNewFile(const std::string& directory, NewFile& file, bool clearLeftTemps) {
  file = NewFile{};
  file.directory = directory;
  file.fd = open(directory.empty() ? "." : directory.c_str(), O_TMPFILE | O_RDWR, 0644);
  if (file.fd >= 0) return true;
  // These errors mean that unnamed files are not supported here. Others, such as a missing
  // directory, are reported without trying a temporary name.
  if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  return openNamedTemp(file, clearLeftTemps);
}

bool publishNewFile(NewFile& file, const std::string& name) {
  if (file.tempName.empty()) return linkUnnamed(file.fd, name);
  // A failed link keeps tempName, so the caller can try another name with the same file.
  if (link(file.tempName.c_str(), name.c_str()) != 0) return false;
  unlink(file.tempName.c_str());
  file.tempName.clear();
  return true;
}

bool publishReplacing(NewFile& file, const std::string& name) {
  removeLeftTempFiles(file.directory);
  if (file.tempName.empty()) {
    // An unnamed file is replaced in by a rename from a temporary name.
    for (int attempt = 0; attempt < 100; ++attempt) {
      std::string temp =
          inDirectory(file.directory, std::string(kTempPrefix) + std::to_string(getpid()) + "." +
                                          std::to_string(attempt));
      // The copy shares the descriptor but has no temporary name, which sends publishNewFile down
      // its unnamed path. file learns the new name only after the link succeeded.
      NewFile named = file;
      named.tempName.clear();
      if (publishNewFile(named, temp)) {
        file.tempName = temp;
        break;
      }
      if (errno != EEXIST) return false;
    }
    if (file.tempName.empty()) return false;
  }
  // If the rename fails, tempName stays set and closeNewFile removes the leftover.
  if (std::rename(file.tempName.c_str(), name.c_str()) != 0) return false;
  file.tempName.clear();
  return true;
}

bool closeNewFile(NewFile& file) {
  // A negative descriptor counts as closed, for a caller whose stream has already closed it.
  bool closed = file.fd < 0 || close(file.fd) == 0;
  file.fd = -1;
  if (!file.tempName.empty()) unlink(file.tempName.c_str());
  file.tempName.clear();
  return closed;
}
