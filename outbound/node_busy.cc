#include "outbound/node_busy.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unordered_map>

#include "common/dirscan.h"
#include "common/write_all.h"
#include "message/dry_run.h"
#include "outbound/bso.h"

namespace {
// A node's flag is a second name of a file this run keeps in the zone's
// outbound directory, which holds the run's process id: so the flag
// appears with that id (a flag left by a killed run tells the next run it
// is stale), and taking and leaving a node cost one link and one unlink,
// not a file made and freed each time. The files, and the flag a hold has
// not given back yet, go when the run ends, on a fatal error too.
std::unordered_map<std::string, std::string> flagSources;  // by zone directory

void removeFlagSourcesAtExit() {
  for (const auto& [directory, source] : flagSources) unlink(source.c_str());
}

const std::string& processLine() {
  static const std::string line = std::to_string(getpid()) + "\n";
  return line;
}

// The process id a flag begins with (blanks before it allowed), 0 for none.
pid_t flagProcess(const char* bytes, size_t size) {
  size_t at = 0;
  while (at < size && (bytes[at] == ' ' || bytes[at] == '\t')) ++at;
  long long pid = 0;
  size_t digits = 0;
  for (; at < size && bytes[at] >= '0' && bytes[at] <= '9' && digits < 10; ++at, ++digits)
    pid = pid * 10 + (bytes[at] - '0');
  bool ends = at == size || bytes[at] == '\n' || bytes[at] == '\r' || bytes[at] == ' ';
  if (digits == 0 || !ends || pid <= 0 || pid > INT_MAX) return 0;
  return static_cast<pid_t>(pid);
}

// Why the flag is stale ("" while it stands): the process it names is gone
// from this machine, or it is older than any session.
std::string staleReason(int fd, const struct stat& status) {
  char bytes[32];
  ssize_t got = read(fd, bytes, sizeof bytes);
  pid_t pid = got > 0 ? flagProcess(bytes, static_cast<size_t>(got)) : 0;
  if (pid != 0 && kill(pid, 0) != 0 && errno == ESRCH)
    return "process " + std::to_string(pid) + " is gone";
  // This run holds no such flag: an earlier process of the same id left it.
  if (pid == getpid()) return "left by an earlier process " + std::to_string(pid);
  if (std::time(nullptr) - status.st_mtime > kStaleFlagSeconds) return "older than 12 hours";
  return "";
}

// True while the flag exists and stands. A stale one is removed (logged),
// unless it was replaced since it was read: then the new one stands.
bool flagStands(RunContext& run, const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return false;
    struct stat status;
    return lstat(path.c_str(), &status) == 0;  // unreadable or a link: respected
  }
  struct stat opened;
  std::string reason = fstat(fd, &opened) == 0 ? staleReason(fd, opened) : "";
  close(fd);
  if (reason.empty()) return true;
  struct stat now;
  if (lstat(path.c_str(), &now) != 0) return false;
  if (now.st_dev != opened.st_dev || now.st_ino != opened.st_ino) return true;
  if (unlink(path.c_str()) != 0) return errno != ENOENT;
  writeLogf(run.log, LogMark::error, "Removed stale busy flag %s (%s)", path.c_str(),
            reason.c_str());
  return false;
}

int createFlagFile(RunContext& run, const std::string& flag, const std::string& base) {
  auto create = [&] {
    return open(flag.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
  };
  int fd = create();
  if (fd < 0 && remadeVanishedDirectories(run, base)) fd = create();
  return fd;
}

constexpr char kSourcePrefix[] = ".kelvane-flag.";

// A killed run leaves its source file behind: the first run to use the
// zone's directory after it removes it, once its process is gone.
void removeSourcesOfGoneRuns(const std::string& zoneDirectory) {
  DIR* dir = opendir(zoneDirectory.empty() ? "." : zoneDirectory.c_str());
  if (dir == nullptr) return;
  constexpr size_t prefixSize = sizeof kSourcePrefix - 1;
  while (dirent* entry = readdir(dir)) {
    const char* name = entry->d_name;
    if (std::strncmp(name, kSourcePrefix, prefixSize) != 0) continue;
    pid_t pid = flagProcess(name + prefixSize, std::strlen(name + prefixSize));
    if (pid != 0 && kill(pid, 0) != 0 && errno == ESRCH) unlink((zoneDirectory + name).c_str());
  }
  closedir(dir);
}

// Where the run's source file for a flag of the directory lies: a point's
// flag uses its zone's.
std::string sourceDirectory(const std::string& directory) {
  if (!directory.ends_with(".pnt/")) return directory;
  return splitPath(directory.substr(0, directory.size() - 1)).directory;
}

// The run's source file in the zone's directory, made on first use; ""
// when none can be made.
std::string flagSourceIn(const std::string& zoneDirectory) {
  auto found = flagSources.find(zoneDirectory);
  if (found != flagSources.end()) return found->second;
  removeSourcesOfGoneRuns(zoneDirectory);
  std::string source = zoneDirectory + kSourcePrefix + std::to_string(getpid());
  // One of an earlier process of the same id may still be the file of its
  // stale flags: it is unlinked, not written over.
  unlink(source.c_str());
  int fd = open(source.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return "";
  static const bool atExit = std::atexit(removeFlagSourcesAtExit) == 0;
  (void)atExit;
  bool written = writeAll(fd, processLine());
  if (close(fd) != 0 || !written) {
    unlink(source.c_str());
    return "";
  }
  flagSources.emplace(zoneDirectory, source);
  return source;
}

// Gives the node its flag, never over one that exists: false with errno
// EEXIST when the node has one, another errno when none can be made.
bool publishOwnFlag(RunContext& run, const std::string& flag, const std::string& base) {
  std::string zoneDirectory = sourceDirectory(splitPath(flag).directory);
  for (int attempt = 0; attempt < 2; ++attempt) {
    std::string source = flagSourceIn(zoneDirectory);
    if (!source.empty() && link(source.c_str(), flag.c_str()) == 0) return true;
    if (errno != ENOENT) return false;
    // Another program removed the zone's directory, or a point's: they are
    // made again, and the source with them.
    unlink(source.c_str());
    flagSources.erase(zoneDirectory);
    errno = ENOENT;
    if (!remadeVanishedDirectories(run, base)) return false;
  }
  return false;
}

enum class Take { taken, busy, failed };

// One attempt at the node; a stale flag removed gives one more at once.
Take takeNode(RunContext& run, const std::string& base) {
  const std::string bsy = base + ".bsy", csy = base + ".csy";
  for (int attempt = 0; attempt < 2; ++attempt) {
    if (flagStands(run, csy)) return Take::busy;
    if (publishOwnFlag(run, bsy, base)) return Take::taken;
    if (errno != EEXIST) return Take::failed;
    if (flagStands(run, bsy)) return Take::busy;
  }
  return Take::busy;
}

void leaveForNextRun(RunContext& run) { run.message.leftForNextRun = true; }
}  // namespace

bool isBaseBusy(const std::string& base, std::string_view besides) {
  SplitPath parts = splitPath(base);
  DIR* dir = opendir(parts.directory.empty() ? "." : parts.directory.c_str());
  if (dir == nullptr) return false;
  bool busy = false;
  const std::string& stem = parts.name;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() == stem.size() + 4 && name.compare(0, stem.size(), stem) == 0 &&
        name[stem.size()] == '.' && name.compare(stem.size() + 2, 2, "sy") == 0 &&
        name.compare(stem.size(), std::string::npos, besides) != 0) {
      busy = true;
      break;
    }
  }
  closedir(dir);
  return busy;
}

bool isNodeBusy(RunContext& run, const FtnAddress& address, const std::string& domain) {
  std::optional<std::string> base = nodeBasePath(run, address, domain);
  // The run's own flag is no mailer's.
  return base && isBaseBusy(*base, run.heldNodeFlags.holds(*base + ".bsy") ? ".bsy" : "");
}

FlagSet setBusyFlag(RunContext& run, const std::string& base) {
  // The message's own hold becomes the operator's flag, which names no
  // process: the next run must not take it for a killed run's.
  if (run.heldNodeFlags.forget(base + ".bsy")) unlink((base + ".bsy").c_str());
  int fd = createFlagFile(run, base + ".bsy", base);
  if (fd < 0) return errno == EEXIST ? FlagSet::existed : FlagSet::failed;
  close(fd);
  run.busyFlagsSet.insert(base);
  return FlagSet::created;
}

void killBusyFlags(RunContext& run, const std::string& base) {
  run.heldNodeFlags.forget(base + ".bsy");  // a flag the mailer makes next is not ours to remove
  if (unlink((base + ".bsy").c_str()) != 0 && errno == ENOENT) remadeVanishedDirectories(run, base);
  unlink((base + ".csy").c_str());
  run.busyFlagsSet.erase(base);
}

bool holdNode(RunContext& run, const std::string& base, const std::string& address,
              bool useBusyFlags) {
  if (!useBusyFlags || run.busyFlagsSet.contains(base)) return true;
  if (DryRun* dryRun = run.log.dryRun) {
    struct stat status;
    if (lstat((base + ".bsy").c_str(), &status) == 0 ||
        lstat((base + ".csy").c_str(), &status) == 0)
      dryRun->would("wait up to " + std::to_string(kBusyWaitSeconds) + " s while " + base +
                    " is busy");
    return true;
  }
  const std::string flag = base + ".bsy";
  if (run.heldNodeFlags.holds(flag)) return true;
  for (;;) {
    Take take = takeNode(run, base);
    if (take == Take::taken) {
      run.heldNodeFlags.add(flag);
      return true;
    }
    if (take == Take::failed) {
      writeLogf(run.log, LogMark::error, "Can't create %s, message left for the next run",
                flag.c_str());
      leaveForNextRun(run);
      return false;
    }
    int& waited = run.busyWaitSeconds[base];
    if (waited >= kBusyWaitSeconds) {
      writeLogf(run.log, LogMark::warning, "Node %s busy, message left for the next run",
                address.c_str());
      leaveForNextRun(run);
      return false;
    }
    releaseNodes(run);  // the mailer is not kept off them meanwhile
    sleep(1);
    ++waited;
  }
}

void releaseNodes(RunContext& run) { run.heldNodeFlags.removeAll(); }

void releaseNodesHeldLong(RunContext& run) {
  if (!run.heldNodeFlags.empty() &&
      std::chrono::steady_clock::now() - run.heldNodeFlags.since() >= kLongestHold)
    releaseNodes(run);
}
