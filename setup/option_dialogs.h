// The six dialogs that edit the fields of MainConfig. Each is built anew,
// loaded from its transfer record, run modally, and unless left with
// cmCancel stored back with its conversions.
#pragma once
#include <memory>

#include "config/main_config.h"
#include "tv/application.h"
#include "tv/dialog.h"

void runGeneralOptions(TApplication& application, MainConfig& config);
void runPathNames(TApplication& application, MainConfig& config);
void runLogOptions(TApplication& application, MainConfig& config);
void runMessageOptions(TApplication& application, MainConfig& config);
void runScriptOptions(TApplication& application, MainConfig& config);
void runPackingOptions(TApplication& application, MainConfig& config);

// The dialogs themselves, with their controls in transfer order.
std::unique_ptr<TDialog> makeGeneralOptionsDialog();
std::unique_ptr<TDialog> makePathNamesDialog();
std::unique_ptr<TDialog> makeLogOptionsDialog();
std::unique_ptr<TDialog> makeMessageOptionsDialog();
std::unique_ptr<TDialog> makeScriptOptionsDialog();
std::unique_ptr<TDialog> makePackingOptionsDialog();
