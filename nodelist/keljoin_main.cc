// keljoin: appends the addresses of its command line to kelvane.ndx, so
// they count as listed until the next nodelist compile.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "common/address.h"
#include "common/version.h"
#include "nodelist/node_index.h"

namespace {
// A record cut by a killed run is dropped first: appended after it, every
// new record would be read shifted.
FILE* openIndexForAppending() {
  int fd = open(kNodeIndexName, O_WRONLY | O_CREAT | O_APPEND, 0666);
  if (fd < 0) return nullptr;
  struct stat info;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode))
    (void)!ftruncate(fd, info.st_size - info.st_size % kNodeIndexRecordSize);
  FILE* index = fdopen(fd, "ab");
  if (index == nullptr) close(fd);
  return index;
}
}  // namespace

// keljoin's exit statuses, as its manual page lists them.
enum JoinStatus : int { joined = 0, notJoined = 1 };

int main(int argc, char** argv) {
  std::printf("Kelvane %s Node Add Tool for FidoNet-technology nodes\n", kTrackerVersion);
  FILE* index = openIndexForAppending();
  if (index == nullptr) {
    std::fputs("Can't open kelvane.ndx\n", stdout);
    return notJoined;
  }
  if (argc < 2) std::fputs("Usage: KELJOIN <address> [<address> ...]\n", stdout);
  bool written = true;
  for (int i = 1; i < argc; ++i) {
    FtnAddress address;
    parseAddress(argv[i], address);
    written = writeNodeIndexRecord(
                  index, NodeIndexRecord{address.zone, address.net, address.node, address.point}) &&
              written;
    std::printf("Adding %d:%d/%d\n", address.zone, address.net, address.node);
  }
  // A full disk must not pass for an added node.
  if (std::fclose(index) != 0 || !written) {
    std::fputs("Can't write kelvane.ndx\n", stdout);
    return notJoined;
  }
  return joined;
}
