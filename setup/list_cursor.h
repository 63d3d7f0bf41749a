// The current entry of a list being edited entry by entry, with its 1-based
// position. A list under edit is never empty: opening it on an empty list
// adds one empty entry, and deleting the only entry does nothing.
#pragma once
#include <cstddef>
#include <cstring>
#include <new>
#include <vector>

enum class ListOperation { insert, remove, first, previous, next, last };

template <typename Entry>
class ListCursor {
 public:
  // Opens the list at its first entry.
  explicit ListCursor(std::vector<Entry>& list) : list_(list) {
    if (list_.empty()) list_.push_back(emptyEntry());
  }

  Entry& current() { return list_[index_]; }
  size_t position() const { return index_ + 1; }
  size_t count() const { return list_.size(); }

  void apply(ListOperation operation) {
    switch (operation) {
      case ListOperation::insert:
        // Without memory for a new entry the list stays as it is.
        try {
          list_.insert(list_.begin() + static_cast<std::ptrdiff_t>(index_) + 1, emptyEntry());
          ++index_;
        } catch (const std::bad_alloc&) {
        }
        break;
      case ListOperation::remove:
        if (list_.size() > 1) {
          list_.erase(list_.begin() + static_cast<std::ptrdiff_t>(index_));
          if (index_ > 0) --index_;
        }
        break;
      case ListOperation::first: index_ = 0; break;
      case ListOperation::previous:
        if (index_ > 0) --index_;
        break;
      case ListOperation::next:
        if (index_ + 1 < list_.size()) ++index_;
        break;
      case ListOperation::last: index_ = list_.size() - 1; break;
    }
  }

 private:
  static Entry emptyEntry() {
    Entry entry;
    std::memset(&entry, 0, sizeof entry);
    return entry;
  }

  std::vector<Entry>& list_;
  size_t index_ = 0;
};
