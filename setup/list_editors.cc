/*
 * Shows one list entry at a time and turns a key or button into a cursor operation. The shared
 * template copies the visible fields into the current entry, applies the operation, then reloads
 * the fields and the counter. Derived dialogs supply the controls and the two functions that copy
 * an entry to and from them, so their controls must exist before the first show(). An entry left
 * by a list operation keeps its edits even if the dialog is cancelled later; the one still on
 * screen is stored on cmOK.
 */
#include "setup/list_editors.h"

#include <cstdio>
#include <cstring>

#include "common/address.h"
#include "setup/commands.h"
#include "setup/dialog_parts.h"
#include "tv/button.h"
#include "tv/static_text.h"

namespace {
// Zones and nets are 16-bit: five digits and the terminator.
constexpr size_t kNumberLimit = 6;
}  // namespace

CounterLine::CounterLine(const TRect& bounds) : TInputLine(bounds, 255) {
  // Cleared in the body, after the base constructor, because an input line turns these bits on for
  // itself.
  options &= static_cast<uint16_t>(~(ofSelectable | ofFirstClick));
  state &= static_cast<uint16_t>(~sfCursorVis);
}

CounterLine::~CounterLine() = default;

// Goes past TInputLine's handler, so typing and clicks cannot change the counter text.
void CounterLine::handleEvent(TEvent& event) { TView::handleEvent(event); }

const TPalette& CounterLine::getPalette() const {
  // Equal entries give the whole line one colour, whichever part TInputLine draws. The object is
  // static because a reference to it is returned.
  static const TPalette palette("\x06\x06\x06\x06");
  return palette;
}

void CounterLine::show(size_t position, size_t count) {
  // As large as the line's limit of 255, since setData takes that many bytes however short the
  // text is.
  char text[255] = {};
  std::snprintf(text, sizeof text, "%lu/%lu", static_cast<unsigned long>(position),
                static_cast<unsigned long>(count));
  setData(text);
}

// Gives nullopt for other events, which tells the dialog to handle them in the ordinary way.
std::optional<ListOperation> listOperationOf(const TEvent& event) {
  if (event.what == evKeyDown) {
    switch (event.keyCode) {
      case kbIns: return ListOperation::insert;
      case kbDel: return ListOperation::remove;
      case kbHome: return ListOperation::first;
      case kbLeft: return ListOperation::previous;
      case kbRight: return ListOperation::next;
      case kbEnd: return ListOperation::last;
    }
  } else if (event.what == evCommand) {
    switch (event.command) {
      case cmListIns: return ListOperation::insert;
      case cmListDel: return ListOperation::remove;
      case cmListHome: return ListOperation::first;
      case cmListPrev: return ListOperation::previous;
      case cmListNext: return ListOperation::next;
      case cmListEnd: return ListOperation::last;
    }
  }
  return std::nullopt;
}

template <typename Entry>
ListDialog<Entry>::ListDialog(const TRect& bounds, const char* title, uint16_t helpCtx,
                              std::vector<Entry>& list, const TRect& counter)
    : TDialog(bounds, title), cursor_(list) {
  this->helpCtx = helpCtx;
  // The dialog owns the line; counter_ merely points to it. show() cannot be called yet, because
  // showFields() is still pure virtual while this constructor runs.
  counter_ = insert(std::make_unique<CounterLine>(counter));
}

// Rectangles, titles and commands are matched by index, so callers pass the bounds in this order:
// bounds[3] places the button that sends cmListPrev.
template <typename Entry>
void ListDialog<Entry>::insertListButtons(const TRect (&bounds)[6]) {
  static const char* const kTitles[6] = {"~I~ns", "~D~el", "~H~ome", "~<~-", "-~>~", "~E~nd"};
  static const uint16_t kCommands[6] = {cmListIns,  cmListDel,  cmListHome,
                                        cmListPrev, cmListNext, cmListEnd};
  for (int i = 0; i < 6; ++i)
    insert(std::make_unique<TButton>(bounds[i], kTitles[i], kCommands[i], bfNormal));
}

template <typename Entry>
void ListDialog<Entry>::show() {
  counter_->show(cursor_.position(), cursor_.count());
  showFields(cursor_.current());
}

template <typename Entry>
void ListDialog<Entry>::store() {
  storeFields(cursor_.current());
}

// Looks for list operations before TDialog sees the event, so Left, Home or Del acts on the list
// even when an input line has the focus.
template <typename Entry>
void ListDialog<Entry>::handleEvent(TEvent& event) {
  if (std::optional<ListOperation> operation = listOperationOf(event)) {
    // Must come before apply(), after which current() may be a different entry and the edits would
    // land in the wrong one. show() asks for current() again, as an insertion or removal can shift
    // the entries.
    store();
    cursor_.apply(*operation);
    show();
    // Keeps the base handler below from passing the same key on to the focused field.
    clearEvent(event);
  } else if (event.what == evCommand && event.command == cmOK) {
    // Stores the last shown entry but leaves the event alone, since TDialog needs cmOK to close.
    store();
  }
  TDialog::handleEvent(event);
}

// The template's bodies are in this file alone, so code elsewhere links to these instantiations.
template class ListDialog<AkaEntry>;
template class ListDialog<ScriptEntry>;
template class ListDialog<DomainEntry>;

AkaListDialog::AkaListDialog(std::vector<AkaEntry>& akas, MainConfig& config)
    : ListDialog(TRect(0, 0, 75, 13), "Address Maintenance", hcAddressMaintenance, akas,
                 TRect(1, 1, 73, 2)),
      config_(config) {
  mainAddress_ = insertLabelledInput(*this, TRect(24, 2, 72, 3), 50, TRect(2, 2, 23, 3),
                                     "Main Network Address");
  insertBoxTop(*this, TRect(2, 3, 73, 4), "AKA", 1);
  // Zone and net show five digits and the cursor after them: the arrow keys
  // move between entries here, so a narrower line could not be scrolled.
  zone_ = insertLabelledInput(*this, TRect(3, 5, 11, 6), kNumberLimit, TRect(3, 4, 11, 5), "Zone");
  insert(std::make_unique<TStaticText>(TRect(11, 4, 12, 5), ":"));
  net_ = insertLabelledInput(*this, TRect(12, 5, 20, 6), kNumberLimit, TRect(12, 4, 20, 5), "Net");
  address_ =
      insertLabelledInput(*this, TRect(21, 5, 72, 6), 50, TRect(21, 4, 72, 5), "Network Address");
  insertListButtons({TRect(5, 7, 16, 9), TRect(16, 7, 27, 9), TRect(27, 7, 38, 9),
                     TRect(38, 7, 48, 9), TRect(48, 7, 58, 9), TRect(58, 7, 69, 9)});
  insertBoxSides(*this, 2, 72, 4, 8);
  insertBoxBottom(*this, TRect(2, 9, 73, 10));
  insertOkButton(*this, TRect(33, 10, 43, 12));
  // Last, because showFields() uses the pointers set above. Inside this constructor the virtual
  // call already reaches this class's override.
  show();
}

AkaListDialog::~AkaListDialog() = default;

void AkaListDialog::showFields(AkaEntry& entry) {
  // Belongs to the configuration, not to the entry. store() has saved it before a move, so it
  // reads the same beside the next entry.
  mainAddress_->setData(config_.mainAddress);
  zone_->setData(entry.akaZone);
  net_->setData(entry.akaNet);
  address_->setData(entry.akaAddress);
}

void AkaListDialog::storeFields(AkaEntry& entry) {
  // A line's getData fills as many bytes as its limit, so the targets need room for 50 bytes per
  // address and 6 each for zone and net.
  mainAddress_->getData(config_.mainAddress);
  zone_->getData(entry.akaZone);
  net_->getData(entry.akaNet);
  address_->getData(entry.akaAddress);
}

ScriptListDialog::ScriptListDialog(std::vector<ScriptEntry>& scripts)
    : ListDialog(TRect(0, 0, 79, 9), "Script", hcScripts, scripts, TRect(1, 1, 77, 2)) {
  path_ = insertLabelledInput(*this, TRect(22, 3, 77, 4), 255, TRect(2, 3, 21, 4), "Script");
  insertListButtons({TRect(2, 6, 13, 8), TRect(13, 6, 24, 8), TRect(24, 6, 35, 8),
                     TRect(35, 6, 45, 8), TRect(45, 6, 55, 8), TRect(55, 6, 66, 8)});
  insertOkButton(*this, TRect(66, 6, 76, 8));
  show();
}

ScriptListDialog::~ScriptListDialog() = default;

void ScriptListDialog::showFields(ScriptEntry& entry) { path_->setData(entry.scriptPath); }
void ScriptListDialog::storeFields(ScriptEntry& entry) { path_->getData(entry.scriptPath); }

DomainListDialog::DomainListDialog(std::vector<DomainEntry>& domains)
    : ListDialog(TRect(0, 0, 79, 18), "Domain", hcDomains, domains, TRect(1, 1, 77, 2)) {
  name_ = insertLabelledInput(*this, TRect(22, 3, 77, 4), 255, TRect(2, 3, 21, 4), "Name");
  outbound_ = insertLabelledInput(*this, TRect(22, 5, 77, 6), 255, TRect(2, 5, 21, 6), "Outbound");
  isDefault_ = insert(
      std::make_unique<TCheckBoxes>(TRect(2, 7, 21, 8), std::vector<std::string>{"Default"}));
  hasMainZone_ = insert(std::make_unique<TCheckBoxes>(TRect(2, 8, 21, 9),
                                                      std::vector<std::string>{"Have Main Zone"}));
  mainZone_ = insertLabelledInput(*this, TRect(22, 10, 30, 11), kNumberLimit, TRect(2, 10, 21, 11),
                                  "Main Zone");
  zones_ = insertLabelledInput(*this, TRect(22, 12, 77, 13), 255, TRect(2, 12, 21, 13),
                               "Zones In Domain");
  insertListButtons({TRect(2, 15, 13, 17), TRect(13, 15, 24, 17), TRect(24, 15, 35, 17),
                     TRect(35, 15, 45, 17), TRect(45, 15, 55, 17), TRect(55, 15, 66, 17)});
  insertOkButton(*this, TRect(66, 15, 76, 17));
  show();
}

DomainListDialog::~DomainListDialog() = default;

void DomainListDialog::showFields(DomainEntry& entry) {
  name_->setData(entry.domainName);
  outbound_->setData(entry.domainOutbound);
  // A box group transfers 16 bits, so the flag goes through a variable of that width instead of
  // the entry's own field.
  uint16_t flag = entry.isDefault;
  isDefault_->setData(&flag);
  flag = entry.hasMainZone;
  hasMainZone_->setData(&flag);
  char zone[16] = {};
  std::snprintf(zone, sizeof zone, "%u", entry.mainZone);
  mainZone_->setData(zone);
  zones_->setData(entry.zonesInDomain);
}

void DomainListDialog::storeFields(DomainEntry& entry) {
  name_->getData(entry.domainName);
  outbound_->getData(entry.domainOutbound);
  // One variable serves both groups, as each getData overwrites it whole. With a single box per
  // group, a ticked box gives 1.
  uint16_t flag = 0;
  isDefault_->getData(&flag);
  entry.isDefault = static_cast<uint8_t>(flag);
  hasMainZone_->getData(&flag);
  entry.hasMainZone = static_cast<uint8_t>(flag);
  char zone[kNumberLimit] = {};
  mainZone_->getData(zone);
  // The length is bounded in case no terminator is found. Empty or non-numeric text gives 0, and
  // larger numbers wrap to 16 bits: "70000" becomes 70000 - 65536 = 4464.
  entry.mainZone = decimalValue(std::string_view(zone, strnlen(zone, sizeof zone)));
  zones_->getData(entry.zonesInDomain);
}
