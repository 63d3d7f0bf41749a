#include "common/address.h"

#include <cstdio>
#include <cstdlib>

#include "common/fields.h"

uint16_t decimalValue(std::string_view text) {
  std::string copy(text);
  return static_cast<uint16_t>(std::strtol(copy.c_str(), nullptr, 10));
}

void parseAddress(std::string_view text, FtnAddress& address) {
  address = FtnAddress{};
  std::string field;
  size_t pos = nextField(text, field, 0, ':');
  if (field.empty()) return;
  address.zone = decimalValue(field);
  pos = nextField(text, field, pos, '/');
  if (field.empty()) return;
  address.net = decimalValue(field);

  size_t end = text.find_first_of(".@", pos);
  if (end == std::string_view::npos) end = text.size();
  if (end <= pos) return;
  address.node = decimalValue(text.substr(pos, end - pos));
  if (end == text.size() || text[end] == '@') return;

  size_t pointStart = end + 1;
  size_t pointEnd = text.find('@', pointStart);
  if (pointEnd == std::string_view::npos) pointEnd = text.size();
  address.point = decimalValue(text.substr(pointStart, pointEnd - pointStart));
}

std::string formatAddress(const FtnAddress& a) {
  char out[32];
  if (a.point == 0)
    std::snprintf(out, sizeof out, "%u:%u/%u", a.zone, a.net, a.node);
  else
    std::snprintf(out, sizeof out, "%u:%u/%u.%u", a.zone, a.net, a.node, a.point);
  return out;
}

std::string addressDomain(std::string_view text) {
  size_t at = text.find('@');
  return at == std::string_view::npos ? std::string() : std::string(text.substr(at));
}
