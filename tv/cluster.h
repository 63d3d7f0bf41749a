// TCluster and its two kinds: a group of boxes laid out in columns as high
// as the view, each column as wide as its longest text plus six. It is one
// Tab stop; the arrows move between its items and Space presses one. Its
// transfer piece is its 16-bit value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tv/view.h"

class TCluster : public TView {
 public:
  TCluster(const TRect& bounds, std::vector<std::string> items);

  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;
  size_t dataSize() const override;
  void setData(const void* record) override;
  void getData(void* record) override;

  // First column of an item; its line is item % height.
  int column(int item) const;
  uint16_t value = 0;

 protected:
  virtual bool mark(int item) const = 0;
  virtual void press(int item) = 0;
  virtual void movedTo(int item);
  void drawBoxes(const char* icon, char marker);

  std::vector<std::string> items_;
  int sel_ = 0;  // the item with the cursor

 private:
  int findItem(TPoint local) const;
  void moveTo(int item);
};

// Bit i of the value is box i.
class TCheckBoxes : public TCluster {
 public:
  using TCluster::TCluster;
  void draw() override;

 protected:
  bool mark(int item) const override;
  void press(int item) override;
};

// The value is the index of the chosen button.
class TRadioButtons : public TCluster {
 public:
  using TCluster::TCluster;
  void draw() override;
  // The cursor starts on the chosen button.
  void setData(const void* record) override;

 protected:
  bool mark(int item) const override;
  void press(int item) override;
  void movedTo(int item) override;
};
