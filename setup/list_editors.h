// The three list editors: record-at-a-time dialogs over the AKA, script and
// domain lists, with a counter line "position/count" and buttons (and keys)
// that insert, delete and move between entries. Every operation first
// stores the shown entry and then shows the new current one. The lists live
// outside the dialogs; each opening starts again at the first entry.
#pragma once
#include <optional>
#include <vector>

#include "config/lists.h"
#include "config/main_config.h"
#include "setup/list_cursor.h"
#include "tv/application.h"
#include "tv/cluster.h"
#include "tv/dialog.h"
#include "tv/input_line.h"

// A read-only line with the position and count, in the static-text colour;
// it never takes the focus and shows no cursor.
class CounterLine : public TInputLine {
 public:
  explicit CounterLine(const TRect& bounds);
  ~CounterLine() override;

  void handleEvent(TEvent& event) override;
  const TPalette& getPalette() const override;

  void show(size_t position, size_t count);
};

// The operation a key (Ins, Del, Home, Left, Right, End) or a list button's
// command asks for.
std::optional<ListOperation> listOperationOf(const TEvent& event);

template <typename Entry>
class ListDialog : public TDialog {
 public:
  void handleEvent(TEvent& event) override;

 protected:
  ListDialog(const TRect& bounds, const char* title, uint16_t helpCtx, std::vector<Entry>& list,
             const TRect& counter);

  void insertListButtons(const TRect (&bounds)[6]);
  void show();
  void store();
  virtual void showFields(Entry& entry) = 0;
  virtual void storeFields(Entry& entry) = 0;

 private:
  ListCursor<Entry> cursor_;
  CounterLine* counter_;
};

class AkaListDialog : public ListDialog<AkaEntry> {
 public:
  AkaListDialog(std::vector<AkaEntry>& akas, MainConfig& config);
  ~AkaListDialog() override;

 private:
  void showFields(AkaEntry& entry) override;
  void storeFields(AkaEntry& entry) override;

  MainConfig& config_;
  TInputLine* mainAddress_;
  TInputLine* zone_;
  TInputLine* net_;
  TInputLine* address_;
};

class ScriptListDialog : public ListDialog<ScriptEntry> {
 public:
  explicit ScriptListDialog(std::vector<ScriptEntry>& scripts);
  ~ScriptListDialog() override;

 private:
  void showFields(ScriptEntry& entry) override;
  void storeFields(ScriptEntry& entry) override;

  TInputLine* path_;
};

class DomainListDialog : public ListDialog<DomainEntry> {
 public:
  explicit DomainListDialog(std::vector<DomainEntry>& domains);
  ~DomainListDialog() override;

 private:
  void showFields(DomainEntry& entry) override;
  void storeFields(DomainEntry& entry) override;

  TInputLine* name_;
  TInputLine* outbound_;
  TCheckBoxes* isDefault_;
  TCheckBoxes* hasMainZone_;
  TInputLine* mainZone_;
  TInputLine* zones_;
};
