// TGroup: a view made of views, drawn and tabbed through in insertion order.
// Key and command events go to the pre-processing views, the current view
// and then the post-processing views; a mouse press goes to the view under
// it. A group can run modally until endModal.
#pragma once
#include <memory>
#include <vector>

#include "tv/view.h"

class TGroup : public TView {
 public:
  enum Phase { phFocused, phPreProcess, phPostProcess };

  explicit TGroup(const TRect& bounds);
  ~TGroup() override;

  // Takes the view over; it lives as long as the group.
  template <typename View>
  View* insert(std::unique_ptr<View> view) {
    View* raw = view.get();
    owned_.push_back(std::move(view));
    attach(*raw);
    return raw;
  }
  // Shows a view that the caller keeps (a modal dialog, a menu box).
  void attach(TView& view);
  void detach(TView& view);

  void draw() override;
  void handleEvent(TEvent& event) override;
  void endModal(uint16_t command) override;
  size_t dataSize() const override;
  void setData(const void* record) override;
  void getData(void* record) override;

  // Runs getEvent and handleEvent until endModal; returns its command.
  uint16_t execute();

  TView* current() const { return current_; }
  void setCurrent(TView* view);
  void focusFirst();
  void selectNext(bool backwards);
  const std::vector<TView*>& children() const { return children_; }
  Phase phase() const { return phase_; }

 private:
  std::vector<std::unique_ptr<TView>> owned_;
  std::vector<TView*> children_;  // insertion order, last drawn on top
  TView* current_ = nullptr;
  Phase phase_ = phFocused;
  uint16_t endState_ = 0;
};
