// TInputLine: a one-line text editor over a buffer of limit bytes holding at
// most limit - 1 characters and a NUL; its transfer piece is the whole
// buffer. Loading it and giving it the focus select the whole text, which the
// next typed character replaces. An edited text is NUL-padded to the limit.
// Positions are byte offsets; in UTF-8 mode the cursor and the deleting keys
// take a multi-byte character whole, and one that would not fit is refused.
#pragma once
#include <string>
#include <vector>

#include "tv/view.h"

class TInputLine : public TView {
 public:
  TInputLine(const TRect& bounds, size_t limit);

  void draw() override;
  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  size_t dataSize() const override;
  void setData(const void* record) override;
  void getData(void* record) override;
  void focusChanged(bool focused) override;

  std::string text() const;
  void selectAll();

 private:
  void setText(const std::string& text);
  void deleteSelection();
  void scrollToCursor();
  // Byte offsets of the characters after and before the one at the offset.
  int nextPos(int at) const;
  int prevPos(int at) const;

  std::vector<char> data_;
  int curPos_ = 0;
  int firstPos_ = 0;
  int selStart_ = 0;
  int selEnd_ = 0;
};
