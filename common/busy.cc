#include "common/busy.h"

#include <cstdio>
#include <cstdlib>

#include "common/dirscan.h"

bool busyFlagPresent() { return fileExists(kBusyFlagName); }

bool createBusyFlagFile() {
  FILE* flag = std::fopen(kBusyFlagName, "wb");
  if (flag == nullptr) return false;
  return std::fclose(flag) == 0;
}

void exitRemovingBusy(int status) {
  std::remove(kBusyFlagName);
  std::exit(status);
}
