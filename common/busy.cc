#include "common/busy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/dirscan.h"
#include "common/new_file.h"
#include "common/write_all.h"

namespace {
bool held = false;

std::string hostName() {
  char name[256] = {};
  if (gethostname(name, sizeof name - 1) != 0) return "";
  return name;
}

// The process that a flag of this host names; 0 for any other content.
pid_t ownerOnThisHost(const std::string& content) {
  size_t blank = content.find(' ');
  if (blank == 0 || blank == std::string::npos || blank > 10) return 0;
  long long pid = 0;
  for (size_t i = 0; i < blank; ++i) {
    if (content[i] < '0' || content[i] > '9') return 0;
    pid = pid * 10 + (content[i] - '0');
  }
  std::string host = hostName();
  if (pid <= 0 || pid > INT_MAX || host.empty()) return 0;
  if (content.compare(blank + 1, std::string::npos, host + "\n") != 0) return 0;
  return static_cast<pid_t>(pid);
}

// The process named by the open flag when it is gone; 0 when the flag
// stands (unreadable, empty, foreign, or its process alive).
pid_t staleOwner(int fd) {
  char bytes[320];
  ssize_t got = read(fd, bytes, sizeof bytes);
  if (got <= 0) return 0;
  pid_t pid = ownerOnThisHost(std::string(bytes, static_cast<size_t>(got)));
  if (pid == 0 || kill(pid, 0) == 0 || errno != ESRCH) return 0;
  return pid;
}

// Other names that the busy test takes ("kelvane.bsy.old") are left to the
// operator, and so is a stale flag beside them.
bool onlyTheFlagItself() {
  FindState state;
  if (findFirst(kBusyFlagName, state) != 0 || state.foundName != kBusyFlagName) return false;
  return findNext(state) != 0;
}

// Two programs may find the same stale flag, and by the time one of them
// acts the other may have replaced it with its own live flag: removing by
// name could remove that. So the flag is renamed to a name of this process
// (which the busy test still finds, so no newcomer starts meanwhile) and
// counts as taken over only when the renamed file is the very one that was
// read; the open descriptor keeps its inode from being reused. Anything else
// was a live flag and is linked back, never over another. The renamed stale
// flag stays until this process has its own, so that from the stale flag
// on there is always a name for the busy test to find.
pid_t moveStaleFlagAside(const std::string& aside) {
  if (!onlyTheFlagItself()) return 0;
  int fd = open(kBusyFlagName, O_RDONLY | O_NOFOLLOW);
  if (fd < 0) return 0;
  pid_t pid = staleOwner(fd);
  struct stat opened {};
  if (pid == 0 || fstat(fd, &opened) != 0 || std::rename(kBusyFlagName, aside.c_str()) != 0) {
    close(fd);
    return 0;
  }
  struct stat moved {};
  bool same = lstat(aside.c_str(), &moved) == 0 && moved.st_dev == opened.st_dev &&
              moved.st_ino == opened.st_ino;
  close(fd);
  if (same) return pid;
  link(aside.c_str(), kBusyFlagName);
  unlink(aside.c_str());
  return 0;
}

// A takeover killed between moving a stale flag aside and removing it
// leaves the aside name, which the busy test still finds. When both the
// taker (named in the name) and the process the flag named are gone, nobody
// holds it. Returns the process the last such flag named, 0 for none.
pid_t removeAbandonedAsides() {
  const std::string prefix = std::string(kBusyFlagName) + ".stale.";
  pid_t removed = 0;
  DIR* dir = opendir(".");
  if (dir == nullptr) return 0;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.compare(0, prefix.size(), prefix) != 0) continue;
    std::string taker = name.substr(prefix.size());
    if (taker.empty() || taker.size() > 9 ||
        taker.find_first_not_of("0123456789") != std::string::npos)
      continue;
    if (kill(static_cast<pid_t>(std::stoi(taker)), 0) == 0 || errno != ESRCH) continue;
    int fd = open(name.c_str(), O_RDONLY | O_NOFOLLOW);
    if (fd < 0) continue;
    pid_t pid = staleOwner(fd);
    close(fd);
    if (pid != 0 && unlink(name.c_str()) == 0) {
      std::printf("Removed stale %s of process %d\n", kBusyFlagName, pid);
      removed = pid;
    }
  }
  closedir(dir);
  return removed;
}

BusyTake createFlag() {
  NewFile file;
  // Opened before this run holds the flag: a temporary name in the
  // directory may still be another run's.
  if (!openNewFile("", file, false)) return BusyTake::notCreated;
  std::string line = std::to_string(getpid()) + " " + hostName() + "\n";
  bool published = writeAll(file.fd, line) && publishNewFile(file, kBusyFlagName);
  int error = errno;
  closeNewFile(file);
  if (published) {
    held = true;
    return BusyTake::taken;
  }
  return error == EEXIST || busyFlagPresent() ? BusyTake::busy : BusyTake::notCreated;
}
}  // namespace

bool busyFlagPresent() { return fileExists(kBusyFlagName); }

BusyTake takeBusyFlag(int& stalePid) {
  stalePid = busyFlagPresent() ? removeAbandonedAsides() : 0;
  std::string aside = std::string(kBusyFlagName) + ".stale." + std::to_string(getpid());
  pid_t takenOver = 0;
  if (busyFlagPresent()) {
    takenOver = moveStaleFlagAside(aside);
    if (takenOver == 0) return BusyTake::busy;
  }
  BusyTake take = createFlag();
  if (takenOver != 0) {
    unlink(aside.c_str());
    std::printf("Removed stale %s of process %d\n", kBusyFlagName, takenOver);
    stalePid = takenOver;
  }
  return take;
}

void releaseBusyFlag() {
  if (held) std::remove(kBusyFlagName);
  held = false;
}

void exitRemovingBusy(int status) {
  releaseBusyFlag();
  std::exit(status);
}
