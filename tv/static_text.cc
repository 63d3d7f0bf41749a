#include "tv/static_text.h"

#include <vector>

namespace {
std::vector<std::string> wrapLines(const std::string& text, size_t width) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start <= text.size()) {
    size_t end = text.find('\n', start);
    std::string paragraph =
        text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    while (paragraph.size() > width && width > 0) {
      size_t cut = paragraph.rfind(' ', width);
      if (cut == std::string::npos || cut == 0) cut = width;
      lines.push_back(paragraph.substr(0, cut));
      paragraph.erase(0, paragraph[cut] == ' ' ? cut + 1 : cut);
    }
    lines.push_back(paragraph);
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return lines;
}
}  // namespace

TStaticText::TStaticText(const TRect& bounds, std::string text)
    : TView(bounds), text_(std::move(text)) {}

void TStaticText::draw() {
  uint8_t colour = getColor(1);
  std::vector<std::string> lines = wrapLines(text_, static_cast<size_t>(size.x));
  for (int y = 0; y < size.y; ++y) {
    writeChar(0, y, ' ', colour, size.x);
    if (y < static_cast<int>(lines.size())) writeStr(0, y, lines[y], colour);
  }
}

const TPalette& TStaticText::getPalette() const {
  static const TPalette palette("\x06");
  return palette;
}
