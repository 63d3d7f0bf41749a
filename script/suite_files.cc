/*
 * Tells whether a path leads to one of the suite's own files or to a message within the scan mask.
 * Both tests compare device and inode numbers instead of spelling, so relative paths, hard links
 * and symbolic links are seen through.
 */
#include "script/suite_files.h"

#include <sys/stat.h>

#include <vector>

#include "common/busy.h"
#include "common/dirscan.h"
#include "common/fields.h"
#include "config/lists.h"
#include "config/main_config.h"
#include "nodelist/node_index.h"
#include "script/checker.h"

namespace {
bool sameFile(const struct stat& file, const std::string& name) {
  struct stat other;
  return stat(name.c_str(), &other) == 0 && other.st_dev == file.st_dev &&
         other.st_ino == file.st_ino;
}

// stat fails on an empty path, so a name without a directory part is looked up in the current
// directory.
std::string directoryOrDot(const std::string& directory) {
  return directory.empty() ? "." : directory;
}
}  // namespace

// Only the directories must exist; the file itself is judged by its name against the mask.
bool isScannedMessage(const RunContext& run, const std::string& path) {
  SplitPath scan = splitPath(fieldText(run.config.scanFiles));
  SplitPath named = splitPath(path);
  struct stat scanDirectory;
  if (stat(directoryOrDot(scan.directory).c_str(), &scanDirectory) != 0 ||
      !sameFile(scanDirectory, directoryOrDot(named.directory)))
    return false;
  return maskMatches(named.name, scan.name);
}

bool isSuiteFile(const RunContext& run, const std::string& path) {
  struct stat file;
  if (stat(path.c_str(), &file) != 0) return false;
  // Entries that don't exist simply never match, as sameFile is false when stat fails.
  std::vector<std::string> names = {kConfigFileName,  kScriptListName,  kDomainListName,
                                    kAkaListName,     kNodeIndexName,   kBusyFlagName,
                                    run.log.fileName, kFallbackTemplate};
  for (const ScriptEntry& entry : run.scriptList) {
    std::string script = fieldText(entry.scriptPath);
    names.push_back(script);
    for (const std::string& name : templatesNamedIn(script)) names.push_back(name);
  }
  for (const std::string& name : names)
    if (sameFile(file, name)) return true;
  return false;
}
