/*
 * Keeps the code under test inside one temporary directory. The Sandbox methods make that
 * directory, empty it and make it the working directory, while the `__wrap_` functions check path
 * arguments before passing a call to the real function. The two halves depend on each other: a
 * relative path without ".." stays in the directory only between enter() and leave(), and write()
 * and tree() also resolve names against the working directory. The jump budget is separate state,
 * set by limitJumps() and spent by the findLabel wrapper.
 */
#include "fuzz/sandbox.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "script/script_lines.h"

namespace fs = std::filesystem;

namespace {
int jumpsLeft = -1;

// Relative, and no ".." among its components.
bool staysInside(const char* path) {
  if (path == nullptr || path[0] == '/') return false;
  std::string_view rest(path);
  for (;;) {
    size_t slash = rest.find('/');
    // Whole components are compared, so "a/../b" fails at its second component while "..a/b"
    // passes. For the last component slash is npos and substr takes all that remains.
    if (rest.substr(0, slash) == "..") return false;
    if (slash == std::string_view::npos) return true;
    rest.remove_prefix(slash + 1);
  }
}

bool refused(const char* path) {
  if (staysInside(path)) return false;
  // The wrappers return only a failure value, so errno is set here for callers that look at it.
  errno = EACCES;
  return true;
}
}  // namespace

Sandbox::Sandbox() : home_(fs::current_path().string()) {
  std::string pattern = (fs::temp_directory_path() / "kelvane-fuzz-XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name afterwards.
  if (mkdtemp(pattern.data()) == nullptr) {
    std::perror("mkdtemp");
    std::abort();
  }
  path_ = pattern;
}

Sandbox::~Sandbox() {
  // The error_code overload keeps a failed removal from throwing out of the destructor.
  std::error_code ignored;
  fs::remove_all(path_, ignored);
}

void Sandbox::enter() {
  if (chdir(path_.c_str()) != 0) std::abort();
  // Files left by the previous input would otherwise influence this one.
  for (const fs::directory_entry& entry : fs::directory_iterator(path_))
    fs::remove_all(entry.path());
}

void Sandbox::leave() {
  if (chdir(home_.c_str()) != 0) std::abort();
}

void Sandbox::write(const std::string& name, std::string_view bytes) {
  fs::path path(name);
  // A bare name such as "nodelist.001" has no parent, and create_directories is not called with an
  // empty path.
  if (path.has_parent_path()) fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary)
      .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string Sandbox::tree() {
  std::string listing;
  // The iterator does not report the starting directory, so "." is added by hand; its modification
  // time can reveal an entry that was created and deleted again.
  std::vector<fs::path> paths{"."};
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator("."))
    paths.push_back(entry.path());
  for (const fs::path& path : paths) {
    struct stat status;
    // lstat describes a symbolic link itself instead of its target.
    if (lstat(path.c_str(), &status) != 0) continue;
    listing += path.string() + " " + std::to_string(status.st_mode) + " " +
               std::to_string(status.st_size) + " " + std::to_string(status.st_mtim.tv_sec) + "." +
               std::to_string(status.st_mtim.tv_nsec) + "\n";
    if (S_ISREG(status.st_mode)) {
      std::ifstream in(path, std::ios::binary);
      listing.append(std::istreambuf_iterator<char>(in), {});
      listing += "\n";
    }
  }
  return listing;
}

void limitJumps(int count) { jumpsLeft = count; }

// The project's calls, renamed to __wrap_* when its libraries were linked.
extern "C" {
FILE* __wrap_fopen(const char* path, const char* mode) {
  return refused(path) ? nullptr : fopen(path, mode);
}

FILE* __wrap_freopen(const char* path, const char* mode, FILE* stream) {
  // A null path names no file: it asks for a new mode on the stream already open, so it must get
  // past refused(), which rejects null.
  if (path != nullptr && refused(path)) return nullptr;
  return freopen(path, mode, stream);
}

int __wrap_open(const char* path, int flags, ...) {
  mode_t mode = 0;
  if (flags & (O_CREAT | O_TMPFILE)) {
    va_list args;
    va_start(args, flags);
    mode = va_arg(args, mode_t);
    va_end(args);
  }
  return refused(path) ? -1 : open(path, flags, mode);
}

int __wrap_creat(const char* path, mode_t mode) { return refused(path) ? -1 : creat(path, mode); }
int __wrap_remove(const char* path) { return refused(path) ? -1 : remove(path); }
int __wrap_unlink(const char* path) { return refused(path) ? -1 : unlink(path); }
int __wrap_rmdir(const char* path) { return refused(path) ? -1 : rmdir(path); }
int __wrap_mkdir(const char* path, mode_t mode) { return refused(path) ? -1 : mkdir(path, mode); }
int __wrap_truncate(const char* path, off_t length) {
  return refused(path) ? -1 : truncate(path, length);
}

int __wrap_stat(const char* path, struct stat* info) {
  return refused(path) ? -1 : stat(path, info);
}

int __wrap_lstat(const char* path, struct stat* info) {
  return refused(path) ? -1 : lstat(path, info);
}

int __wrap_mkstemp(char* pattern) { return refused(pattern) ? -1 : mkstemp(pattern); }

int __wrap_rename(const char* from, const char* to) {
  return refused(from) || refused(to) ? -1 : rename(from, to);
}
int __wrap_link(const char* from, const char* to) {
  return refused(from) || refused(to) ? -1 : link(from, to);
}

// New files are published from their descriptor, or its /proc name.
int __wrap_linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
  bool byDescriptor = (flags & AT_EMPTY_PATH) != 0 && from[0] == '\0';
  // 14 is the length of the prefix. Such a name is absolute, so refused() would turn it away.
  bool fromDescriptor = byDescriptor || std::strncmp(from, "/proc/self/fd/", 14) == 0;
  // A name relative to another directory descriptor would not be resolved against the working
  // directory, which staysInside() relies on.
  if ((fromDir != AT_FDCWD && !byDescriptor) || toDir != AT_FDCWD ||
      (!fromDescriptor && refused(from)) || refused(to)) {
    errno = EACCES;
    return -1;
  }
  return linkat(fromDir, from, toDir, to, flags);
}

DIR* __wrap_opendir(const char* path) { return refused(path) ? nullptr : opendir(path); }

int __wrap_scandir(const char* path, dirent*** list, int (*filter)(const dirent*),
                   int (*compare)(const dirent**, const dirent**)) {
  return refused(path) ? -1 : scandir(path, list, filter, compare);
}

// A null command asks whether a shell exists, and 0 answers no.
int __wrap_system(const char* command) { return command == nullptr ? 0 : -1; }

FILE* __wrap_popen(const char*, const char*) {
  errno = EACCES;
  return nullptr;
}

// The script engine's jump, findLabel(ScriptLines&, const std::string&,
// bool), under its linker name (JUMP_CALL in CMakeLists.txt).
bool __wrap__Z9findLabelR11ScriptLinesRKNSt7__cxx1112basic_stringIcSt11char_traitsIcESaIcEEEb(
    ScriptLines& script, const std::string& label, bool exactCase) {
  // Zero is tested before the decrement, so a spent budget stays at 0 and never turns negative,
  // which would mean no limit. After limitJumps(2), two calls reach findLabel and the third
  // returns false.
  if (jumpsLeft == 0) return false;
  if (jumpsLeft > 0) --jumpsLeft;
  return findLabel(script, label, exactCase);
}

// The busy-flag wait sleeps until the mailer drops a node's flag. Nobody
// else works in the sandbox, so the wait plays that part: it removes every
// busy flag (*.?sy) and returns at once.
unsigned __wrap_sleep(unsigned) {
  std::error_code ignored;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(".", ignored)) {
    std::string name = entry.path().filename().string();
    // The length test comes first because size() - 4 would wrap around for a shorter name.
    if (name.size() >= 4 && name.compare(name.size() - 2, 2, "sy") == 0 &&
        name[name.size() - 4] == '.')
      fs::remove(entry.path(), ignored);
  }
  return 0;
}
}
