/*
 * Two maps in the run context answer lookups from memory: the names in each known directory, and
 * the device, inode and length of each written packet. A write updates both, and a forgotten
 * directory is listed anew at the next question.
 */
#include "outbound/known_packets.h"

#include <dirent.h>

#include "common/dirscan.h"

void noteDirectoryMade(RunContext& run, const std::string& directory) {
  run.knownDirectoryNames[directory].clear();
}

bool packetKnownMissing(RunContext& run, const std::string& path) {
  SplitPath parts = splitPath(path);
  auto known = run.knownDirectoryNames.find(parts.directory);
  if (known == run.knownDirectoryNames.end()) {
    DIR* dir = opendir(parts.directory.empty() ? "." : parts.directory.c_str());
    // Nothing is stored on failure, so the caller opens the packet itself and a later question
    // tries the listing again.
    if (dir == nullptr) return false;
    std::unordered_set<std::string> names;
    while (dirent* entry = readdir(dir)) names.insert(entry->d_name);
    closedir(dir);
    known = run.knownDirectoryNames.emplace(parts.directory, std::move(names)).first;
  }
  return !known->second.contains(parts.name);
}

void forgetDirectoryNames(RunContext& run, const std::string& path) {
  run.knownDirectoryNames.erase(splitPath(path).directory);
}

bool packetAsWritten(const RunContext& run, const std::string& path, const struct stat& found) {
  auto written = run.writtenPackets.find(path);
  return written != run.writtenPackets.end() && written->second.device == found.st_dev &&
         written->second.inode == found.st_ino && written->second.size == found.st_size;
}

void notePacketWritten(RunContext& run, const std::string& path, const struct stat& file,
                       off_t size) {
  run.writtenPackets[path] = {file.st_dev, file.st_ino, size};
  SplitPath parts = splitPath(path);
  auto known = run.knownDirectoryNames.find(parts.directory);
  // A directory not yet known stays so: a set begun with this one name would make its other files
  // look missing.
  if (known != run.knownDirectoryNames.end()) known->second.insert(parts.name);
}
