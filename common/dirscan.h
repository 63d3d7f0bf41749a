// Directory scans by file mask. A mask is a regular expression searched
// anywhere in the name (a leading "*" becomes a backslash, so "*.msg" finds
// ".msg"); entries come in ascending byte order, read once per scan.
#pragma once
#include <regex.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct SplitPath {
  std::string drive;      // always empty on this platform
  std::string directory;  // keeps its trailing "/"
  std::string name;
  std::string extension;  // always empty
};

SplitPath splitPath(std::string_view path);

// The directory part of a path with its trailing "/"; "" for a bare name
// (the current directory).
std::string parentDirectory(std::string_view path);

// A compiled mask; an expression that does not compile matches nothing,
// and neither does one whose intervals would copy its atoms more than
// kMaskCopyLimit times (the regular-expression compiler takes gigabytes or
// overflows its stack on such as \(.*\)\{1,32767\}).
inline constexpr size_t kMaskCopyLimit = 1024;

class FileMask {
 public:
  explicit FileMask(std::string& mask);  // may turn a leading "*" into "\"
  ~FileMask();
  FileMask(const FileMask&) = delete;
  FileMask& operator=(const FileMask&) = delete;
  bool matches(const std::string& name) const;

 private:
  regex_t regex_{};
  bool valid_ = false;
};

bool maskMatches(const std::string& name, std::string& mask);

struct FindState {
  int32_t position = 0;
  int32_t count = 0;
  std::vector<std::string> entries;
  std::string mask;
  std::string foundName;
  std::unique_ptr<FileMask> compiled;
};

// 0 with foundName set on a match; -1 when nothing matches or the
// directory cannot be read.
int findFirst(std::string_view pathWithMask, FindState& state);
int findNext(FindState& state);
bool fileExists(std::string_view pathWithMask);

// "dir/name", or "dirname" when dir already ends in "/" or "\".
// An empty directory gives "/name" (the root), as message numbering wants.
std::string joinDirectory(std::string_view directory, std::string_view name);
