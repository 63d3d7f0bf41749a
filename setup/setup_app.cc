/*
 * Connects menu items and status keys to the setup dialogs. The base application handles an event
 * first; a command it leaves over opens the matching dialog on the caller's configuration or
 * lists. The help key takes another path: it is caught while events are fetched, so it also works
 * during a dialog's own modal loop.
 */
#include "setup/setup_app.h"

#include "common/busy.h"
#include "setup/commands.h"
#include "setup/dialog_parts.h"
#include "setup/list_editors.h"
#include "setup/option_dialogs.h"
#include "tv/message_box.h"
#include "tv/static_text.h"

// The base constructor runs before config_ and lists_ are bound, so the functions passed to it are
// static and use neither. Both arguments are kept by reference and must outlive the application.
SetupApp::SetupApp(MainConfig& config, ListFiles& lists)
    : TApplication(&SetupApp::initStatusLine, &SetupApp::initMenuBar, &TApplication::initDeskTop),
      config_(config),
      lists_(lists) {}

SetupApp::~SetupApp() = default;

std::unique_ptr<TStatusLine> SetupApp::initStatusLine(TRect bounds) {
  // Keeps the bottom row: with bounds.b.y at 25, the line takes row 24. Its single definition
  // spans help contexts 0 to 0xFFFF, so the same keys are offered throughout.
  bounds.a.y = bounds.b.y - 1;
  return std::make_unique<TStatusLine>(bounds,
                                       std::vector<TStatusDef>{{0,
                                                                0xFFFF,
                                                                {{"~Alt-X~ Exit", kbAltX, cmQuit},
                                                                 {"~F1~ Help", kbF1, cmHelp},
                                                                 {"~F10~ Menu", kbF10, cmMenu}}}});
}

std::unique_ptr<TMenuBar> SetupApp::initMenuBar(TRect bounds) {
  bounds.b.y = bounds.a.y + 1;
  return std::make_unique<TMenuBar>(
      bounds, std::vector<TSubMenu>{
                  {"~G~eneral",
                   {{"~G~eneral Options", cmGeneralOptions, 0, "", hcGeneralOptions},
                    {"~A~ddress Maintenance", cmAddressMaintenance, 0, "", hcAddressMaintenance},
                    {"~P~ath and file Names", cmPathNames, 0, "", hcPathNames},
                    {"~L~og Options", cmLogOptions, 0, "", hcLogOptions},
                    {"~M~essage Options", cmMessageOptions, 0, "", hcMessageOptions},
                    {},
                    {"~Q~uit", cmQuit, kbAltX, "Alt-X", hcQuit}}},
                  {"~S~cripts",
                   {{"Script ~O~ptions", cmScriptOptions, 0, "", hcScriptOptions},
                    {"~S~cripts", cmScripts, 0, "", hcScripts}}},
                  {"~P~acking",
                   {{"~P~acking Options", cmPackingOptions, 0, "", hcPackingOptions},
                    {"~D~omains and Outbounds", cmDomains, 0, "", hcDomains}}},
                  {"~H~elp",
                   {{"~A~bout", cmAbout, 0, "", hcAbout},
                    {"~C~ontents", cmHelpContents, 0, "", hcHelpContents},
                    {"~I~ndex", cmHelpIndex, kbCtrlF1, "Ctrl-F1", hcHelpIndex}}}});
}

void SetupApp::getEvent(TEvent& event) {
  TApplication::getEvent(event);
  // A pulled-down menu closes on the command and queues it again: the box
  // waits for that, so that it shows once and above everything.
  if (event.what == evCommand && event.command == cmHelp && !menuBar->isOpen()) showHelp();
}

// Uses the shell's convention for death by signal: SIGTERM, 15, exits with 143.
void SetupApp::endBySignal(int sig) { exitRemovingBusy(128 + sig); }

void SetupApp::showHelp() {
  // messageBox fetches events through getEvent() while it is open, so F1 pressed there comes back
  // here. The flag ends that inner call.
  if (helpShown_) return;
  helpShown_ = true;
  messageBox(*this, "No help available in this version.", mfInformation | mfOKButton);
  helpShown_ = false;
}

void SetupApp::showAbout() {
  TDialog about(TRect(0, 0, 42, 11), "About");
  about.helpCtx = hcAbout;
  about.insert(std::make_unique<TStaticText>(TRect(15, 2, 30, 3), "Kelvane 3.06"));
  about.insert(
      std::make_unique<TStaticText>(TRect(2, 4, 40, 5), "Netmail tracker for FidoNet nodes"));
  about.insert(std::make_unique<TStaticText>(TRect(16, 6, 30, 7), "Setup program"));
  insertOkButton(about, TRect(16, 8, 26, 10));
  execView(about);
}

void SetupApp::handleEvent(TEvent& event) {
  // Runs first so that the base class can turn keys and clicks into commands and clear what it
  // handles itself.
  TApplication::handleEvent(event);
  if (event.what != evCommand) return;
  switch (event.command) {
    case cmGeneralOptions: runGeneralOptions(*this, config_); break;
    // The braces end the dialog's life at the break and keep later case labels from jumping over
    // its initialisation. The result of execView is not needed, since the dialog writes to the
    // list itself.
    case cmAddressMaintenance: {
      AkaListDialog dialog(lists_.akas, config_);
      execView(dialog);
      break;
    }
    case cmPathNames: runPathNames(*this, config_); break;
    case cmLogOptions: runLogOptions(*this, config_); break;
    case cmMessageOptions: runMessageOptions(*this, config_); break;
    case cmScriptOptions: runScriptOptions(*this, config_); break;
    case cmScripts: {
      ScriptListDialog dialog(lists_.scripts);
      execView(dialog);
      break;
    }
    case cmPackingOptions: runPackingOptions(*this, config_); break;
    case cmDomains: {
      DomainListDialog dialog(lists_.domains);
      execView(dialog);
      break;
    }
    case cmAbout: showAbout(); break;
    case cmHelpContents:
    case cmHelpIndex: showHelp(); break;
    // Returns before clearEvent, leaving an unknown command intact for the caller.
    default: return;
  }
  clearEvent(event);
}
