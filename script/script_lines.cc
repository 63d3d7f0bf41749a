#include "script/script_lines.h"

#include <algorithm>
#include <cstring>

#include "common/fields.h"
#include "common/regular_file.h"

namespace {
constexpr size_t kLineBuffer = 255;  // a text field: 254 characters and the NUL
}  // namespace

void trimLineEnd(std::string_view& line) {
  while (!line.empty() && (line.back() == '\r' || line.back() == '\n' || line.back() == ' '))
    line.remove_suffix(1);
}

bool ScriptLines::load(const std::string& name) {
  bool loaded = readRegularFile(name, text_);
  hasNul_ = std::memchr(text_.data(), '\0', text_.size()) != nullptr;
  return loaded;
}

bool ScriptLines::next(std::string_view& line) {
  if (position_ == text_.size()) return false;
  const char* start = text_.data() + position_;
  size_t room = std::min(text_.size() - position_, kLineBuffer - 1);
  const char* newline = static_cast<const char*>(std::memchr(start, '\n', room));
  size_t length = newline != nullptr ? static_cast<size_t>(newline - start) + 1 : room;
  position_ += length;
  line = std::string_view(start, hasNul_ ? strnlen(start, length) : length);
  if (lineEnded_) ++number_;
  // The piece's own end says whether the next piece starts a new line: a
  // line cut at its NUL byte still ends at its line feed.
  lineEnded_ = start[length - 1] == '\n';
  return true;
}

void ScriptLines::rewind() {
  position_ = 0;
  number_ = 0;
  lineEnded_ = true;
}

bool findLabel(ScriptLines& script, const std::string& label, bool exactCase) {
  script.rewind();
  std::string_view line;
  while (script.next(line)) {
    if (line.empty() || line[0] != ':') continue;
    trimLineEnd(line);
    std::string_view name = line.substr(1);
    if (exactCase ? name == label : equalIgnoringCase(name, label)) return true;
  }
  return false;
}
