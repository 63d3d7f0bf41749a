/*
 * Joins menu bar, desktop and status line into one screen and supplies events to whichever view is
 * running. getEvent first hands out what putEvent queued; only when the queue is empty does it
 * redraw and read the terminal. execView runs a view in an event loop nested inside the caller's,
 * and fitScreen lays everything out again after a change of terminal size.
 */
#include "tv/application.h"

#include <cstdlib>

#include "tv/end_signals.h"
#include "tv/screen.h"

namespace {
TRect screenRect() { return TRect(0, 0, TScreen::width(), TScreen::height()); }
}  // namespace

TApplication::TApplication(StatusLineBuilder statusLine, MenuBarBuilder menuBar,
                           DeskTopBuilder deskTop)
    : TGroup(TRect(0, 0, 0, 0)) {
  // The base starts with an empty rectangle because the size is read only after the screen has
  // started. The desktop goes in first, so the bars are drawn after it and are tried before it for
  // mouse events.
  TScreen::start();
  setBounds(screenRect());
  this->deskTop = insert(deskTop(screenRect()));
  this->statusLine = insert(statusLine(screenRect()));
  this->menuBar = insert(menuBar(screenRect()));
  setCurrent(this->deskTop);
}

TApplication::~TApplication() { TScreen::stop(); }

bool TApplication::terminalUsable() { return TScreen::usable(); }

std::unique_ptr<TDeskTop> TApplication::initDeskTop(TRect bounds) {
  ++bounds.a.y;
  --bounds.b.y;
  return std::make_unique<TDeskTop>(bounds);
}

void TApplication::run() { execute(); }

uint16_t TApplication::execView(TGroup& view) {
  deskTop->attach(view);
  deskTop->setCurrent(&view);
  if (view.current() == nullptr) view.focusFirst();
  uint16_t result = view.execute();
  deskTop->detach(view);
  return result;
}

void TApplication::fitScreen() {
  TRect screen = screenRect();
  setBounds(screen);
  deskTop->setBounds(TRect(0, 1, screen.b.x, screen.b.y - 1));
  menuBar->setBounds(TRect(0, 0, screen.b.x, 1));
  statusLine->setBounds(TRect(0, screen.b.y - 1, screen.b.x, screen.b.y));
  for (TView* view : deskTop->children()) {
    if ((view->options & ofCentered) != ofCentered) continue;
    view->origin.x = (deskTop->size.x - view->size.x) / 2;
    view->origin.y = (deskTop->size.y - view->size.y) / 2;
  }
}

// Follows the current views down to the innermost one, then climbs back through the owners to the
// first non-zero help context. That is set before draw() so the status line shows it. The cursor
// comes after, since drawing may move it.
void TApplication::redraw() {
  TView* focused = this;
  for (auto* group = dynamic_cast<TGroup*>(focused);
       group != nullptr && group->current() != nullptr; group = dynamic_cast<TGroup*>(focused))
    focused = group->current();
  statusLine->context = 0;
  for (const TView* view = focused; view != nullptr; view = view->owner) {
    if (view->helpCtx != 0) {
      statusLine->context = view->helpCtx;
      break;
    }
  }
  draw();
  TPoint cursor = focused->makeGlobal(focused->cursor);
  TScreen::setCursor(cursor.x, cursor.y, focused != this && (focused->state & sfCursorVis) != 0);
  TScreen::flush();
}

void TApplication::getEvent(TEvent& event) {
  if (!pending_.empty()) {
    event = pending_.front();
    pending_.pop_front();
    return;
  }
  do {
    redraw();
    event = TScreen::readEvent();
    if (int sig = endSignal()) {
      // std::exit does not unwind the stack, so the terminal is given back here and not left to
      // the destructor.
      TScreen::stop();
      endBySignal(sig);
    }
    if (TScreen::resized()) fitScreen();
  } while (event.what == evNothing);
  // The status line sees keys before the running view does, which keeps its keys working inside
  // modal dialogs. Queued events returned above skip this step.
  if (event.what == evKeyDown ||
      (event.what == evMouseDown && statusLine->mouseInView(event.where)))
    statusLine->handleEvent(event);
}

void TApplication::endBySignal(int sig) { std::exit(128 + sig); }

void TApplication::putEvent(const TEvent& event) { pending_.push_back(event); }

void TApplication::handleEvent(TEvent& event) {
  TGroup::handleEvent(event);
  if (event.what == evCommand && event.command == cmQuit) {
    endModal(cmQuit);
    clearEvent(event);
  }
}

const TPalette& TApplication::getPalette() const {
  // Colour attributes, background << 4 | foreground: the desktop, the menus
  // and status line, then the grey dialogs (frame passive, active and icon,
  // two spare, static text, label normal, lit and hot key, button normal,
  // default, focused, disabled, hot key and shadow, cluster normal, focused
  // and hot key, input line text, selection and arrows).
  static const TPalette palette(
      "\x71"
      "\x70\x78\x74\x20\x28\x24"
      "\x70\x7F\x7A\x13\x13\x70\x70\x7F\x7E\x20\x2B\x2F\x78\x2E\x70\x30\x3F\x3E\x1F\x2F\x1A");
  return palette;
}
