#include "script/arguments.h"

#include <algorithm>

#include "common/fields.h"

std::string ScriptArguments::word() {
  std::string field;
  position_ = nextField(text_, field, position_, ' ');
  return field;
}

// The double quote is the separator: an unquoted name runs on to the next
// quote, and the fields after it shift, as operators' scripts expect.
std::string ScriptArguments::quoted() {
  std::string field;
  position_ = nextField(text_, field, position_, '"');
  return field;
}

std::string ScriptArguments::rest() {
  std::string remaining = text_.substr(std::min(position_, text_.size()));
  position_ = text_.size();
  return remaining;
}
