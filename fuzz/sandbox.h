// The harnesses run the project's code inside a private temporary
// directory. The project's libraries are linked in as one object whose
// calls that name a path or start a command come to sandbox.cc first (see
// CMakeLists.txt): a path that is absolute or climbs out with ".." is
// refused, and system() and popen() start nothing. So no input can reach a
// file outside the directory or run a command. Files the C++ library opens
// for the project (std::ifstream, std::filesystem) are not seen here; the
// script harness refuses inputs that could name such paths.
#pragma once
#include <string>
#include <string_view>

class Sandbox {
 public:
  Sandbox();   // makes the directory
  ~Sandbox();  // removes it with everything in it

  // Empties the directory and makes it the working directory until leave().
  void enter();
  void leave();

  // Writes a file inside the directory (while inside), making its folders.
  static void write(const std::string& name, std::string_view bytes);

  // Every entry of the working directory with its kind, size, modification
  // time and bytes: equal before and after means nothing changed.
  static std::string tree();

 private:
  std::string path_;
  std::string home_;
};

// After this many script jumps a jump finds no label, so the script ends:
// a script that jumps back forever ends like one that names a missing
// label. Negative: no limit.
void limitJumps(int count);
