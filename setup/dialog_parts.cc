/*
 * Builds common dialog pieces and inserts them into the dialog given. Boxes are drawn as static
 * texts for top, sides and bottom, so the caller must pass matching coordinates for the three.
 */
#include "setup/dialog_parts.h"

#include <memory>

#include "tv/button.h"
#include "tv/label.h"
#include "tv/static_text.h"

namespace {
constexpr char kUpperLeft = '\xDA';
constexpr char kUpperRight = '\xBF';
constexpr char kLowerLeft = '\xC0';
constexpr char kLowerRight = '\xD9';
constexpr char kHorizontal = '\xC4';
constexpr char kVertical = '\xB3';
}  // namespace

void insertBoxTop(TDialog& dialog, const TRect& bounds, const std::string& caption,
                  int linesBefore) {
  std::string edge = kUpperLeft + std::string(linesBefore, kHorizontal) + " " + caption + " ";
  // The 1 is the closing corner. With width 20, caption "Log" and linesBefore 2, the edge has 8
  // characters, 11 lines follow and the corner makes 20. A negative rest must not reach
  // std::string, where it would become a huge count.
  int rest = bounds.width() - static_cast<int>(edge.size()) - 1;
  edge += std::string(rest > 0 ? rest : 0, kHorizontal) + kUpperRight;
  dialog.insert(std::make_unique<TStaticText>(bounds, edge));
}

void insertBoxSides(TDialog& dialog, int leftColumn, int rightColumn, int firstLine, int lastLine) {
  std::string side(1, kVertical);
  for (int line = firstLine; line < lastLine; ++line) side += std::string("\n") + kVertical;
  for (int column : {leftColumn, rightColumn})
    dialog.insert(
        std::make_unique<TStaticText>(TRect(column, firstLine, column + 1, lastLine + 1), side));
}

void insertBoxBottom(TDialog& dialog, const TRect& bounds) {
  // The width must be at least 2, for the corners.
  std::string edge = kLowerLeft + std::string(bounds.width() - 2, kHorizontal) + kLowerRight;
  dialog.insert(std::make_unique<TStaticText>(bounds, edge));
}

TInputLine* insertLabelledInput(TDialog& dialog, const TRect& input, size_t limit,
                                const TRect& label, const char* text) {
  // The line goes in first because the label needs its pointer.
  TInputLine* line = dialog.insert(std::make_unique<TInputLine>(input, limit));
  dialog.insert(std::make_unique<TLabel>(label, text, line));
  return line;
}

void insertOkButton(TDialog& dialog, const TRect& bounds) {
  dialog.insert(std::make_unique<TButton>(bounds, "~O~k", cmOK, bfDefault));
}
