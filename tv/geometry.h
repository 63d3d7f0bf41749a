// Points and rectangles of the view layer. A rectangle covers columns a.x to
// b.x - 1 and lines a.y to b.y - 1, in the coordinates of its owner.
#pragma once
#include <algorithm>

struct TPoint {
  int x = 0;
  int y = 0;
};

struct TRect {
  TPoint a, b;

  TRect() = default;
  TRect(int ax, int ay, int bx, int by) : a{ax, ay}, b{bx, by} {}

  int width() const { return b.x - a.x; }
  int height() const { return b.y - a.y; }
  bool empty() const { return a.x >= b.x || a.y >= b.y; }
  bool contains(TPoint p) const { return p.x >= a.x && p.x < b.x && p.y >= a.y && p.y < b.y; }

  TRect intersect(const TRect& r) const {
    return TRect(std::max(a.x, r.a.x), std::max(a.y, r.a.y), std::min(b.x, r.b.x),
                 std::min(b.y, r.b.y));
  }
  void move(int dx, int dy) {
    a.x += dx;
    b.x += dx;
    a.y += dy;
    b.y += dy;
  }
};
