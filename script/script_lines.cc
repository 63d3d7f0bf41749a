#include "script/script_lines.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

#include "common/regular_file.h"

namespace {
constexpr size_t kLineBuffer = 255;  // a text field: 254 characters and the NUL
}  // namespace

void trimLineEnd(std::string& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.pop_back();
}

bool ScriptLines::load(const std::string& name) {
  return readRegularFile(name, text_);
}

bool ScriptLines::read(std::string& line) {
  if (position_ == text_.size()) return false;
  const char* start = text_.data() + position_;
  size_t room = std::min(text_.size() - position_, kLineBuffer - 1);
  const char* newline = static_cast<const char*>(std::memchr(start, '\n', room));
  size_t length = newline != nullptr ? static_cast<size_t>(newline - start) + 1 : room;
  position_ += length;
  line.assign(start, strnlen(start, length));
  if (lineEnded_) ++number_;
  lineEnded_ = !line.empty() && line.back() == '\n';
  return true;
}

void ScriptLines::rewind() {
  position_ = 0;
  number_ = 0;
  lineEnded_ = true;
}

bool findLabel(ScriptLines& script, const std::string& label, bool exactCase) {
  script.rewind();
  std::string line;
  while (script.read(line)) {
    if (line.empty() || line[0] != ':') continue;
    trimLineEnd(line);
    std::string name = line.substr(1);
    if (exactCase ? name == label : strcasecmp(name.c_str(), label.c_str()) == 0) return true;
  }
  return false;
}
