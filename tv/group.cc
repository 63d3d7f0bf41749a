/*
 * Keeps an ordered list of child views and passes drawing, events and record data to them. The
 * order of the list serves as drawing order from back to front, as focus order and as the layout
 * of the data record, so changing it changes all three. execute() is the modal loop: it fetches
 * and handles events until some handler calls endModal.
 */
#include "tv/group.h"

#include <algorithm>
#include <cstring>

TGroup::TGroup(const TRect& bounds) : TView(bounds) {}

TGroup::~TGroup() = default;

// Stores only the address, so the view must be detached before it is destroyed.
void TGroup::attach(TView& view) {
  view.owner = this;
  if ((view.options & ofCentered) == ofCentered) {
    view.origin.x = (size.x - view.size.x) / 2;
    view.origin.y = (size.y - view.size.y) / 2;
  }
  children_.push_back(&view);
}

void TGroup::detach(TView& view) {
  // Done while the view still has its owner, so focusChanged(false) runs with the link in place.
  if (current_ == &view) setCurrent(nullptr);
  children_.erase(std::remove(children_.begin(), children_.end(), &view), children_.end());
  view.owner = nullptr;
}

void TGroup::draw() {
  for (TView* child : children_) child->draw();
}

void TGroup::handleEvent(TEvent& event) {
  if (event.what & (evKeyDown | evCommand)) {
    // Children may open modal views that change the list: walk a copy.
    std::vector<TView*> views = children_;
    // A key or command goes to the preprocessing children, the current view, then the
    // postprocessing ones, until one clears it. A child with both flags can see it three times and
    // uses phase() to tell the passes apart.
    phase_ = phPreProcess;
    for (TView* child : views) {
      if (event.what == evNothing) break;
      if (child->options & ofPreProcess) child->handleEvent(event);
    }
    phase_ = phFocused;
    if (event.what != evNothing && current_ != nullptr) current_->handleEvent(event);
    phase_ = phPostProcess;
    for (TView* child : views) {
      if (event.what == evNothing) break;
      if (child->options & ofPostProcess) child->handleEvent(event);
    }
    phase_ = phFocused;
  } else if (event.what & evMouse) {
    // Searched from the front, so the topmost view under the pointer gets the event and no other
    // does. The break also means the iterator is not used after a handler may have changed the
    // list.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
      TView* child = *it;
      if (!child->mouseInView(event.where)) continue;
      if (event.what == evMouseDown && (child->options & ofSelectable)) setCurrent(child);
      child->handleEvent(event);
      break;
    }
  } else if (event.what == evBroadcast) {
    std::vector<TView*> views = children_;
    for (TView* child : views) child->handleEvent(event);
  }
}

// Zero means still running, so a command of 0 would not end the loop. The loop stops once the
// current event has been handled.
void TGroup::endModal(uint16_t command) { endState_ = command; }

uint16_t TGroup::execute() {
  endState_ = 0;
  while (endState_ == 0) {
    TEvent event;
    getEvent(event);
    handleEvent(event);
  }
  return endState_;
}

size_t TGroup::dataSize() const {
  size_t total = 0;
  for (const TView* child : children_) total += child->dataSize();
  return total;
}

// The pieces lie end to end in child order, without padding, and the record must hold dataSize()
// bytes. Two clusters of 2 bytes each are read at offsets 0 and 2.
void TGroup::setData(const void* record) {
  const char* at = static_cast<const char*>(record);
  for (TView* child : children_) {
    child->setData(at);
    at += child->dataSize();
  }
}

void TGroup::getData(void* record) {
  char* at = static_cast<char*>(record);
  for (TView* child : children_) {
    child->getData(at);
    at += child->dataSize();
  }
}

void TGroup::setCurrent(TView* view) {
  if (view == current_) return;
  TView* previous = current_;
  // Changed before the callbacks, so both views already find the new current view.
  current_ = view;
  if (previous != nullptr) previous->focusChanged(false);
  if (view != nullptr) view->focusChanged(true);
}

void TGroup::focusFirst() {
  for (TView* child : children_) {
    if (child->options & ofSelectable) {
      setCurrent(child);
      return;
    }
  }
}

void TGroup::selectNext(bool backwards) {
  size_t count = children_.size();
  if (count == 0) return;
  auto found = std::find(children_.begin(), children_.end(), current_);
  // Without a current view the start is chosen so that the first step lands on the first child, or
  // on the last when going backwards.
  size_t start = found != children_.end() ? static_cast<size_t>(found - children_.begin())
                 : backwards              ? 0
                                          : count - 1;
  for (size_t step = 1; step <= count; ++step) {
    // Adding count keeps the unsigned difference from dropping below zero: from index 0 of 4, one
    // step back is (0 + 4 - 1) % 4 = 3. The last step returns to the start, so a lone selectable
    // view keeps the focus.
    size_t index = backwards ? (start + count - step) % count : (start + step) % count;
    if (children_[index]->options & ofSelectable) {
      setCurrent(children_[index]);
      return;
    }
  }
}
