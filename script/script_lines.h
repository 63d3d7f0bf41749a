// A script file read whole when it is to run over a message, then handed
// out line by line from memory, so that a jump costs no file access.
#pragma once
#include <string>
#include <string_view>

// The lines come as from a 255-byte buffer filled with fgets: at most 254
// characters, the rest of a longer line coming as the next line, and a
// line ending at its first NUL byte. number() is that of the physical line
// the last piece came from.
class ScriptLines {
 public:
  // Reads the whole file; false when it cannot be opened as a regular file.
  bool load(const std::string& name);
  // The line is a view into the loaded text, valid until the next load.
  bool next(std::string_view& line);
  void rewind();
  int number() const { return number_; }

 private:
  std::string text_;
  bool hasNul_ = false;  // most scripts have none, and then a line needs no strnlen
  size_t position_ = 0;
  int number_ = 0;
  bool lineEnded_ = true;
};

// Takes CR, LF and blanks off the end of a line, as every script line is.
void trimLineEnd(std::string_view& line);

// Reads from the first line up to the label line; false at the end of the
// script.
bool findLabel(ScriptLines& script, const std::string& label, bool exactCase);
