#include "tv/menu.h"

#include <algorithm>
#include <cctype>

#include "tv/group.h"

namespace {
// The menu colours of the application palette: normal, disabled, hot key,
// lit, lit disabled, lit hot key.
const TPalette& menuPalette() {
  static const TPalette palette("\x02\x03\x04\x05\x06\x07");
  return palette;
}

int boxWidth(const TSubMenu& menu) {
  int names = 0;
  int params = 0;
  for (const TMenuItem& item : menu.items) {
    names = std::max(names, cstrlen(item.name));
    params = std::max(params, static_cast<int>(item.param.size()));
  }
  // The 4 covers the frame and one blank on each side, the 3 the gap before the accelerators. A
  // longest name of 6 with "Alt-X" gives 6 + 8 + 4 = 18 columns.
  return names + (params > 0 ? params + 3 : 0) + 4;
}
}  // namespace

TMenuBox::TMenuBox(const TSubMenu& menu, TPoint at)
    : TView(
          TRect(at.x, at.y, at.x + boxWidth(menu), at.y + static_cast<int>(menu.items.size()) + 2)),
      menu(menu) {}

void TMenuBox::draw() {
  uint8_t normal = getColor(1);
  int right = size.x - 1;
  int bottom = size.y - 1;
  writeChar(0, 0, 0xDA, normal);
  writeChar(1, 0, 0xC4, normal, size.x - 2);
  writeChar(right, 0, 0xBF, normal);
  for (int i = 0; i < static_cast<int>(menu.items.size()); ++i) {
    const TMenuItem& item = menu.items[i];
    int y = i + 1;
    if (item.name.empty()) {
      writeChar(0, y, 0xC3, normal);
      writeChar(1, y, 0xC4, normal, size.x - 2);
      writeChar(right, y, 0xB4, normal);
      continue;
    }
    bool lit = i == current;
    uint8_t colour = getColor(lit ? 4 : 1);
    writeChar(0, y, 0xB3, normal);
    writeChar(1, y, ' ', colour, size.x - 2);
    writeHotStr(2, y, item.name, colour, getColor(lit ? 6 : 3));
    writeStr(right - 1 - static_cast<int>(item.param.size()), y, item.param, colour);
    writeChar(right, y, 0xB3, normal);
  }
  writeChar(0, bottom, 0xC0, normal);
  writeChar(1, bottom, 0xC4, normal, size.x - 2);
  writeChar(right, bottom, 0xD9, normal);
  // The shadow lies outside the box's own bounds: two columns on the right from row 1 down, and
  // the row beneath from column 2 on.
  for (int y = 1; y <= size.y; ++y) {
    shadowCell(size.x, y);
    shadowCell(size.x + 1, y);
  }
  for (int x = 2; x < size.x; ++x) shadowCell(x, size.y);
}

const TPalette& TMenuBox::getPalette() const { return menuPalette(); }

int TMenuBox::itemAt(TPoint global) const {
  TPoint at = makeLocal(global);
  int item = at.y - 1;
  if (at.x <= 0 || at.x >= size.x - 1 || item < 0 || item >= static_cast<int>(menu.items.size()))
    return -1;
  return menu.items[item].name.empty() ? -1 : item;
}

TMenuBar::TMenuBar(const TRect& bounds, std::vector<TSubMenu> menus)
    : TView(bounds), menus_(std::move(menus)) {
  options |= ofPreProcess;
}

int TMenuBar::titleX(int menu) const {
  int x = 1;
  // Each title takes its length and a blank on either side: titles of 4 characters start at
  // columns 1, 7 and 13.
  for (int i = 0; i < menu; ++i) x += cstrlen(menus_[i].name) + 2;
  return x;
}

int TMenuBar::titleAt(int x) const {
  for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
    int start = titleX(i);
    if (x >= start && x < start + cstrlen(menus_[i].name) + 2) return i;
  }
  return -1;
}

void TMenuBar::draw() {
  uint8_t normal = getColor(1);
  writeChar(0, 0, ' ', normal, size.x);
  for (int i = 0; i < static_cast<int>(menus_.size()); ++i) {
    bool lit = i == lit_;
    uint8_t colour = getColor(lit ? 4 : 1);
    int x = titleX(i);
    writeChar(x, 0, ' ', colour, cstrlen(menus_[i].name) + 2);
    writeHotStr(x + 1, 0, menus_[i].name, colour, getColor(lit ? 6 : 3));
  }
}

int TMenuBar::stepItem(int menu, int from, int step) const {
  const std::vector<TMenuItem>& items = menus_[menu].items;
  int count = static_cast<int>(items.size());
  int item = from;
  for (int tries = 0; tries < count; ++tries) {
    // Adding count keeps the remainder from going negative: with 5 items, a step of -1 from 0
    // gives 4. Starting at -1 with step 1 gives 0, which is how track finds the first item to
    // light. Separators are passed over, and the count of tries ends the search after one full
    // round.
    item = (item + step + count) % count;
    if (!items[item].name.empty()) return item;
  }
  return from;
}

uint16_t TMenuBar::track(int menu) {
  uint16_t chosen = 0;
  bool done = false;
  while (!done) {
    TMenuBox box(menus_[menu], TPoint{titleX(menu), origin.y + 1});
    box.current = stepItem(menu, -1, 1);
    lit_ = menu;
    owner->attach(box);
    int next = menu;
    while (next == menu && !done) {
      TEvent event;
      getEvent(event);
      const std::vector<TMenuItem>& items = menus_[menu].items;
      if (event.what == evKeyDown) {
        switch (event.keyCode) {
          case kbUp: box.current = stepItem(menu, box.current, -1); break;
          case kbDown: box.current = stepItem(menu, box.current, 1); break;
          case kbLeft:
            next = (menu + static_cast<int>(menus_.size()) - 1) % static_cast<int>(menus_.size());
            break;
          case kbRight: next = (menu + 1) % static_cast<int>(menus_.size()); break;
          case kbEnter:
            chosen = items[box.current].command;
            done = true;
            break;
          case kbEsc:
          case kbF10: done = true; break;
          default:
            for (int i = 0; i < static_cast<int>(menus_.size()); ++i)
              if (event.keyCode == altCode(hotKey(menus_[i].name))) next = i;
            for (const TMenuItem& item : items) {
              if (!item.name.empty() && event.charCode != 0 &&
                  std::toupper(event.charCode) == hotKey(item.name)) {
                chosen = item.command;
                done = true;
                break;
              }
            }
        }
      } else if (event.what == evMouseDown) {
        int item = box.itemAt(event.where);
        int title = mouseInView(event.where) ? titleAt(makeLocal(event.where).x) : -1;
        if (item >= 0) {
          chosen = items[item].command;
          done = true;
        } else if (title >= 0 && title != menu) {
          next = title;
        } else if (!box.mouseInView(event.where)) {
          done = true;
        }
      } else if (event.what == evCommand) {
        // A command from the status line closes the menu and is handled
        // where the menu was opened; the menu key only closes it.
        if (event.command != cmMenu) putEvent(event);
        done = true;
      }
    }
    owner->detach(box);
    menu = next;
  }
  lit_ = -1;
  return chosen;
}

void TMenuBar::handleEvent(TEvent& event) {
  int menu = -1;
  if (event.what == evMouseDown && mouseInView(event.where)) {
    menu = titleAt(makeLocal(event.where).x);
  } else if (event.what == evCommand && event.command == cmMenu) {
    menu = 0;
  } else if (event.what == evKeyDown) {
    for (int i = 0; i < static_cast<int>(menus_.size()); ++i)
      if (event.keyCode == altCode(hotKey(menus_[i].name))) menu = i;
    // Accelerators are looked up only when no title's Alt key matched, so titles win over an item
    // with the same key.
    if (menu < 0) {
      for (const TSubMenu& submenu : menus_) {
        for (const TMenuItem& item : submenu.items) {
          if (item.keyCode != 0 && item.keyCode == event.keyCode) {
            // The event is changed in place and not cleared, so the caller carries on with a
            // command instead of a key.
            event.what = evCommand;
            event.command = item.command;
            return;
          }
        }
      }
    }
  }
  if (menu < 0) return;
  // The opening event is used up before track runs; a choice comes back as a separate queued
  // event, and 0 means there is nothing to send.
  clearEvent(event);
  uint16_t command = track(menu);
  if (command != 0) {
    TEvent chosen;
    chosen.what = evCommand;
    chosen.command = command;
    putEvent(chosen);
  }
}

const TPalette& TMenuBar::getPalette() const { return menuPalette(); }
