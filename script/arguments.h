// Reads a script command's fields in turn: words end at the next blank,
// quoted fields run from after a double quote to the next one, and the
// rest is everything left, blanks included.
#pragma once
#include <string>

class ScriptArguments {
 public:
  explicit ScriptArguments(std::string text) : text_(std::move(text)) {}
  std::string word();
  std::string quoted();
  std::string rest();
  const std::string& whole() const { return text_; }

 private:
  std::string text_;
  size_t position_ = 0;
};
