/*
 * Builds the option dialogs and runs them all through one sequence: a packed record is filled from
 * the configuration, loaded into the controls, edited modally and converted back. A dialog's data
 * is one flat block of bytes, so the order in which data-bearing controls are inserted decides
 * which record field each gets. Labels, frames and OK buttons add no bytes and may stand between
 * them.
 */
#include "setup/option_dialogs.h"

#include <cassert>

#include "setup/commands.h"
#include "setup/dialog_parts.h"
#include "setup/transfer.h"
#include "tv/cluster.h"

namespace {
std::unique_ptr<TDialog> newDialog(int width, int height, const char* title, uint16_t helpCtx) {
  auto dialog = std::make_unique<TDialog>(TRect(0, 0, width, height), title);
  dialog->helpCtx = helpCtx;
  return dialog;
}

// The position is the bit number in the group's 16-bit value: PVT is bit 0 and URQ bit 14, so
// ticking PVT and LOC gives 1 + 256 = 257. Reordering the names would change the meaning of the
// masks.
std::vector<std::string> attributeBoxes() {
  return {"PVT", "CRA", "RCV", "SNT", "ATT", "TRS", "ORP", "K/S",
          "LOC", "HLD", "FRQ", "RRQ", "RRC", "ARQ", "URQ"};
}

// Data is taken by value and edited as a copy, so a cancelled dialog leaves config as it was.
template <typename Data>
void runWithData(TApplication& application, TDialog& dialog, Data data,
                 void (*store)(const Data&, MainConfig&), MainConfig& config) {
  // Catches a control added or dropped without its record field. It compares sizes alone: two
  // input lines of equal limit in swapped order still pass. Builds with NDEBUG drop the check.
  assert(dialog.dataSize() == sizeof data);
  dialog.setData(&data);
  // Any other closing command stores the data.
  if (application.execView(dialog) == cmCancel) return;
  dialog.getData(&data);
  store(data, config);
}
}  // namespace

// Three lines of 255 bytes make up the 765 of GeneralOptionsData. The UTC offset and the depth
// travel as text too.
std::unique_ptr<TDialog> makeGeneralOptionsDialog() {
  auto dialog = newDialog(40, 11, "General Options", hcGeneralOptions);
  insertLabelledInput(*dialog, TRect(15, 2, 37, 3), 255, TRect(2, 2, 13, 3), "SysOp Name");
  insertLabelledInput(*dialog, TRect(15, 4, 37, 5), 255, TRect(2, 4, 13, 5), "UTC");
  insertLabelledInput(*dialog, TRect(15, 6, 37, 7), 255, TRect(2, 6, 13, 7), "UUE Depth");
  insertOkButton(*dialog, TRect(16, 8, 26, 10));
  return dialog;
}

// The rows must follow PathNamesData. Exchanging the two outbound lines would swap their paths
// without changing the size.
std::unique_ptr<TDialog> makePathNamesDialog() {
  auto dialog = newDialog(76, 11, "Path And File Names", hcPathNames);
  insertLabelledInput(*dialog, TRect(22, 2, 73, 3), 255, TRect(2, 2, 21, 3), "Scan Files");
  insertLabelledInput(*dialog, TRect(22, 4, 73, 5), 255, TRect(2, 4, 21, 5), "PKT Outbound");
  insertLabelledInput(*dialog, TRect(22, 6, 73, 7), 255, TRect(2, 6, 21, 7), "Outbound");
  insertOkButton(*dialog, TRect(35, 8, 45, 10));
  return dialog;
}

std::unique_ptr<TDialog> makeLogOptionsDialog() {
  auto dialog = newDialog(45, 12, "Log Options", hcLogOptions);
  insertLabelledInput(*dialog, TRect(12, 2, 43, 3), 255, TRect(1, 2, 11, 3), "Log File");
  // Ten boxes share one 16-bit mask, "Error" being 1 and "Unknown" 512. The file name comes first,
  // which puts the mask at offset 255. Four rows make the boxes run down three columns of 4, 4 and
  // 2.
  dialog->insert(std::make_unique<TCheckBoxes>(
      TRect(2, 4, 43, 8),
      std::vector<std::string>{"Error", "Warning", "User", "Netmail", "BSO", "Semaphore", "File",
                               "Debug", "External", "Unknown"}));
  insertOkButton(*dialog, TRect(17, 9, 27, 11));
  return dialog;
}

std::unique_ptr<TDialog> makeMessageOptionsDialog() {
  auto dialog = newDialog(50, 9, "Message Options", hcMessageOptions);
  // Inserted ahead of the input line because updateLastread opens the record.
  dialog->insert(std::make_unique<TCheckBoxes>(TRect(14, 2, 35, 3),
                                               std::vector<std::string>{"Update lastread"}));
  insertLabelledInput(*dialog, TRect(22, 4, 48, 5), 255, TRect(2, 4, 21, 5), "Non Standart Flags");
  insertOkButton(*dialog, TRect(20, 6, 30, 8));
  return dialog;
}

std::unique_ptr<TDialog> makeScriptOptionsDialog() {
  auto dialog = newDialog(31, 13, "Script Options", hcScriptOptions);
  dialog->insert(std::make_unique<TCheckBoxes>(TRect(2, 2, 29, 3),
                                               std::vector<std::string>{"Keep Kelvane Answers"}));
  insertBoxTop(*dialog, TRect(2, 4, 29, 5), "After DELETE/MOVE do", 2);
  insertBoxSides(*dialog, 2, 28, 5, 7);
  insertBoxBottom(*dialog, TRect(2, 8, 29, 9));
  // Radio buttons transfer the index of the chosen button, not a mask: "Stop All Scripts" gives 2.
  dialog->insert(std::make_unique<TRadioButtons>(
      TRect(3, 5, 28, 8),
      std::vector<std::string>{"Nothing", "Stop Current Script", "Stop All Scripts"}));
  insertOkButton(*dialog, TRect(11, 10, 21, 12));
  return dialog;
}

std::unique_ptr<TDialog> makePackingOptionsDialog() {
  auto dialog = newDialog(63, 15, "Packing Options", hcPackingOptions);
  dialog->insert(std::make_unique<TCheckBoxes>(TRect(20, 2, 44, 3),
                                               std::vector<std::string>{"Insert INTL Kludge"}));
  // The clear group must precede the set group. They have the same names and size, so in the other
  // order their masks would be exchanged unnoticed by the size check.
  dialog->insert(std::make_unique<TCheckBoxes>(TRect(3, 5, 30, 10), attributeBoxes()));
  insertBoxTop(*dialog, TRect(2, 4, 31, 5), "Clear before PACK", 1);
  insertBoxSides(*dialog, 2, 30, 5, 9);
  insertBoxBottom(*dialog, TRect(2, 10, 31, 11));
  dialog->insert(std::make_unique<TCheckBoxes>(TRect(33, 5, 60, 10), attributeBoxes()));
  insertBoxTop(*dialog, TRect(32, 4, 61, 5), "Set after PACK", 1);
  insertBoxSides(*dialog, 32, 60, 5, 9);
  insertBoxBottom(*dialog, TRect(32, 10, 61, 11));
  insertOkButton(*dialog, TRect(27, 12, 37, 14));
  return dialog;
}

// The temporary unique_ptr lasts until the end of the full expression, so the dialog exists for
// the whole modal run and is destroyed afterwards. The other run functions rely on this too.
void runGeneralOptions(TApplication& application, MainConfig& config) {
  runWithData(application, *makeGeneralOptionsDialog(), generalOptionsOf(config),
              storeGeneralOptions, config);
}

void runPathNames(TApplication& application, MainConfig& config) {
  runWithData(application, *makePathNamesDialog(), pathNamesOf(config), storePathNames, config);
}

void runLogOptions(TApplication& application, MainConfig& config) {
  runWithData(application, *makeLogOptionsDialog(), logOptionsOf(config), storeLogOptions, config);
}

void runMessageOptions(TApplication& application, MainConfig& config) {
  runWithData(application, *makeMessageOptionsDialog(), messageOptionsOf(config),
              storeMessageOptions, config);
}

void runScriptOptions(TApplication& application, MainConfig& config) {
  runWithData(application, *makeScriptOptionsDialog(), scriptOptionsOf(config), storeScriptOptions,
              config);
}

void runPackingOptions(TApplication& application, MainConfig& config) {
  runWithData(application, *makePackingOptionsDialog(), packingOptionsOf(config),
              storePackingOptions, config);
}
