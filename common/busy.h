// The suite's only lock: "kelvane.bsy" in the current directory.
#pragma once

inline constexpr const char* kBusyFlagName = "kelvane.bsy";

// True when any entry of the current directory matches the flag's name as a
// mask (so "kelvane.bsy.old" counts too).
bool busyFlagPresent();

// Creates the empty flag file; false when it cannot be created.
bool createBusyFlagFile();

// Removes the flag (ignoring failure) and ends the process.
[[noreturn]] void exitRemovingBusy(int status);
