#include "common/dirscan.h"

#include <dirent.h>

#include <algorithm>

SplitPath splitPath(std::string_view path) {
  SplitPath parts;
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) {
    parts.name = path;
  } else {
    parts.directory = path.substr(0, slash + 1);
    parts.name = path.substr(slash + 1);
  }
  return parts;
}

FileMask::FileMask(std::string& mask) {
  if (!mask.empty() && mask[0] == '*') mask[0] = '\\';
  valid_ = regcomp(&regex_, mask.c_str(), REG_NOSUB) == 0;
}

FileMask::~FileMask() {
  if (valid_) regfree(&regex_);
}

bool FileMask::matches(const std::string& name) const {
  return valid_ && regexec(&regex_, name.c_str(), 0, nullptr, 0) == 0;
}

bool maskMatches(const std::string& name, std::string& mask) {
  return FileMask(mask).matches(name);
}

int findFirst(std::string_view pathWithMask, FindState& state) {
  SplitPath parts = splitPath(pathWithMask);
  std::string directory = parts.directory;
  if (!directory.empty()) directory.pop_back();
  if (directory.empty()) directory = parts.directory.empty() ? "." : "/";

  state.entries.clear();
  state.position = 0;
  state.count = 0;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    state.count = -1;
    return -1;
  }
  while (dirent* entry = readdir(dir)) state.entries.emplace_back(entry->d_name);
  closedir(dir);
  std::sort(state.entries.begin(), state.entries.end());  // byte order
  state.count = static_cast<int32_t>(state.entries.size());

  state.mask = parts.name.substr(0, 254);
  state.compiled = std::make_unique<FileMask>(state.mask);
  return findNext(state);
}

int findNext(FindState& state) {
  while (state.position < state.count) {
    const std::string& name = state.entries[state.position++];
    if (state.compiled->matches(name)) {
      state.foundName = name;
      return 0;
    }
  }
  return -1;
}

bool fileExists(std::string_view pathWithMask) {
  FindState state;
  return findFirst(pathWithMask, state) == 0;
}

std::string joinDirectory(std::string_view directory, std::string_view name) {
  std::string joined(directory);
  if (joined.empty() || (joined.back() != '/' && joined.back() != '\\')) joined += '/';
  joined += name;
  return joined;
}
