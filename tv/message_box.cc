/*
 * Builds a dialog of 40 by 9 cells with the text and a default OK button, runs it and returns its
 * result. Of the options, only mfInformation is looked at, to pick the title.
 */
#include "tv/message_box.h"

#include <memory>

#include "tv/application.h"
#include "tv/button.h"
#include "tv/dialog.h"
#include "tv/static_text.h"

uint16_t messageBox(TApplication& application, const std::string& text, uint16_t options) {
  const char* title = (options & mfInformation) ? "Information" : "Message";
  TDialog dialog(TRect(0, 0, 40, 9), title);
  dialog.insert(std::make_unique<TStaticText>(TRect(3, 2, 38, 6), text));
  dialog.insert(std::make_unique<TButton>(TRect(15, 6, 25, 8), "O~K~", cmOK, bfDefault));
  return application.execView(dialog);
}
