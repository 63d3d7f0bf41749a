// The setup program's commands and help contexts.
#pragma once
#include <cstdint>

// The six cmList commands link two tables in setup/list_editors.cc: the buttons send them and
// listOperationOf turns them into list operations, so their values must stay distinct.
enum : uint16_t {
  cmGeneralOptions = 500,
  cmAddressMaintenance = 501,
  cmPathNames = 502,
  cmLogOptions = 503,
  cmMessageOptions = 504,
  cmScriptOptions = 505,
  cmScripts = 506,
  cmPackingOptions = 507,
  cmDomains = 508,
  cmAbout = 509,
  cmHelpContents = 510,
  cmHelpIndex = 511,
  cmListIns = 512,
  cmListNext = 513,
  cmListPrev = 514,
  cmListHome = 515,
  cmListDel = 516,
  cmListEnd = 517,
};

// The list dialogs hand one of these to their base class as help context.
enum : uint16_t {
  hcAbout = 1000,
  hcAddressMaintenance = 1001,
  hcPathNames = 1002,
  hcScripts = 1003,
  hcQuit = 1004,
  hcGeneralOptions = 1010,
  hcDomains = 1012,
  hcLogOptions = 1014,
  hcScriptOptions = 1016,
  hcPackingOptions = 1017,
  hcMessageOptions = 1018,
  hcHelpContents = 1111,
  hcHelpIndex = 5555,
};
