/*
 * Splits paths and scans directories by mask. findFirst reads and sorts the whole directory into
 * the caller's FindState and compiles the mask there, and findNext then walks that copy from the
 * stored position, so findFirst has to come first. FileMask counts what a mask would expand to
 * before it hands it to the regular-expression compiler. fileExists and maskMatches are one-shot
 * forms of the same steps.
 */
#include "common/dirscan.h"

#include <dirent.h>

#include <algorithm>

// Cuts after the last slash: "a/b/c" gives "a/b/" and "c", and "a/" gives an empty name.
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

std::string parentDirectory(std::string_view path) { return splitPath(path).directory; }

namespace {
// Past the bracket expression that starts at open, or the end of the mask
// when it is not closed (the compiler rejects it then).
size_t bracketEnd(std::string_view mask, size_t open) {
  size_t i = open + 1;
  if (i < mask.size() && mask[i] == '^') ++i;
  // A "]" right after the opening, or after its "^", is an ordinary member and does not close the
  // expression, as in "[]a]".
  if (i < mask.size() && mask[i] == ']') ++i;
  while (i < mask.size()) {
    if (mask[i] == ']') return i + 1;
    // A class such as "[:digit:]" has a "]" of its own, so it is skipped whole. In "[[:digit:]x]"
    // only the last "]" closes.
    if (mask[i] == '[' && i + 1 < mask.size() &&
        (mask[i + 1] == ':' || mask[i + 1] == '.' || mask[i + 1] == '=')) {
      size_t close = mask.find(std::string{mask[i + 1], ']'}, i + 2);
      if (close == std::string_view::npos) return mask.size();
      i = close + 2;
    } else {
      ++i;
    }
  }
  return mask.size();
}

// The most copies of its atom an interval "m", "m," or "m,n" makes,
// counted up to just past the limit.
size_t intervalCopies(std::string_view bounds) {
  size_t low = 0, high = 0;
  bool comma = false, highGiven = false;
  for (char c : bounds) {
    if (c == ',') {
      comma = true;
    } else if (c >= '0' && c <= '9') {
      size_t& bound = comma ? high : low;
      // Capping after each digit keeps a long row of digits from overflowing.
      bound = std::min(bound * 10 + static_cast<size_t>(c - '0'), kMaskCopyLimit + 1);
      highGiven = highGiven || comma;
    }
  }
  // "3" gives 3, "2,5" gives 5 and the open "2," gives 3. The result is at least 1, even for "0",
  // because the caller subtracts 1 from it.
  return std::max<size_t>(comma && !highGiven ? low + 1 : std::max(low, high), 1);
}

// How many atoms the basic expression expands to once every interval has
// copied its atom, counted up to just past the limit.
size_t expandedAtoms(std::string_view mask) {
  const size_t cap = kMaskCopyLimit + 1;
  auto capped = [cap](size_t value) { return std::min(value, cap); };
  struct Level {
    size_t total = 0;
    size_t last = 0;  // the atom an interval would repeat
  };
  // One level for each open group, with the outermost always present. For \(ab\)\{3\} the group
  // closes with 2 atoms, which become the outer level's last atom, and the interval raises the
  // total to 2 + 2 * 2 = 6.
  std::vector<Level> levels(1);
  auto addAtom = [&](size_t atoms) {
    levels.back().total = capped(levels.back().total + atoms);
    levels.back().last = atoms;
  };
  for (size_t i = 0; i < mask.size();) {
    if (mask[i] == '[') {
      i = bracketEnd(mask, i);
      addAtom(1);
    } else if (mask[i] != '\\' || i + 1 == mask.size()) {
      ++i;
      addAtom(1);
    } else if (mask[i + 1] == '(') {
      i += 2;
      levels.emplace_back();
    } else if (mask[i + 1] == ')' && levels.size() > 1) {
      i += 2;
      // An empty group counts as one atom, so that an interval after it still adds to the count.
      size_t group = std::max<size_t>(levels.back().total, 1);
      levels.pop_back();
      addAtom(group);
    } else if (mask[i + 1] == '{') {
      size_t close = mask.find("\\}", i + 2);
      if (close == std::string_view::npos) return 0;  // the compiler rejects it
      size_t copies = intervalCopies(mask.substr(i + 2, close - i - 2));
      Level& level = levels.back();
      level.total = capped(level.total + capped(level.last * (copies - 1)));
      // The copies together become the atom for a following interval, so stacked intervals
      // multiply: a\{2\}\{3\} counts 6.
      level.last = capped(level.last * copies);
      i = close + 2;
    } else {
      i += 2;
      addAtom(1);
    }
  }
  size_t atoms = 0;
  // Groups that were never closed still have their levels here and are counted too.
  for (const Level& level : levels) atoms = capped(atoms + level.total);
  return atoms;
}
}  // namespace

FileMask::FileMask(std::string& mask) {
  // Changes the caller's string: "*.msg" becomes "\.msg", a literal dot and "msg". A string
  // changed this way no longer begins with "*", so using it again gives the same mask.
  if (!mask.empty() && mask[0] == '*') mask[0] = '\\';
  // The count must come first, since it keeps regcomp from ever seeing a mask over the limit.
  // valid_ also tells the destructor whether there is anything to free.
  valid_ = expandedAtoms(mask) <= kMaskCopyLimit && regcomp(&regex_, mask.c_str(), REG_NOSUB) == 0;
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
  // opendir gets the name without its trailing slash: "netmail/" becomes "netmail", a bare mask
  // reads "." and the root stays "/".
  if (!directory.empty()) directory.pop_back();
  if (directory.empty()) directory = parts.directory.empty() ? "." : "/";

  state.entries.clear();
  state.position = 0;
  state.count = 0;
  DIR* dir = opendir(directory.c_str());
  if (dir == nullptr) {
    // With a count below the position, a later findNext ends at once and does not touch compiled.
    state.count = -1;
    return -1;
  }
  while (dirent* entry = readdir(dir)) state.entries.emplace_back(entry->d_name);
  closedir(dir);
  // readdir promises no order. Byte order puts "10.msg" before "2.msg".
  std::sort(state.entries.begin(), state.entries.end());  // byte order
  state.count = static_cast<int32_t>(state.entries.size());

  // Kept in the state as a copy because FileMask may rewrite it. Only the first 254 bytes of the
  // mask count.
  state.mask = parts.name.substr(0, 254);
  state.compiled = std::make_unique<FileMask>(state.mask);
  return findNext(state);
}

int findNext(FindState& state) {
  while (state.position < state.count) {
    // The position moves on before the test, so the next call resumes after a match. The names are
    // those read by findFirst: later files are not seen, and one deleted since may still be
    // returned.
    const std::string& name = state.entries[state.position++];
    if (state.compiled->matches(name)) {
      state.foundName = name;
      return 0;
    }
  }
  return -1;
}

// The name is searched as a mask, so "a.cfg" is also found when only "a.cfg.old" exists. Each call
// reads the whole directory.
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
