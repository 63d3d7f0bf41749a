// The exit statuses of kelvane and kelsetup, as their manual pages list
// them; the loading code they share (config/) ends with the same ones.
// kelnlc, keljoin, kelcheck and keldump name their own in their mains.
#pragma once

enum ExitStatus : int {
  exitDone = 0,           // a normal end, "Kelvane is busy", or /H
  exitConfiguration = 1,  // kelvane.cfg missing or invalid, a list unreadable, no kelvane.bsy
  exitOutOfMemory = 2,
  exitBadArgument = 3,     // an argument that is not a switch
  exitIndex = 4,           // kelvane.ndx empty or corrupt
  exitScript = 5,          // a script that cannot be opened
  exitDomains = 6,         // the domain list missing or empty
  exitLog = 7,             // the log file cannot be opened or created
  exitAkaOutOfMemory = 8,  // out of memory loading the AKA list
};
