// The least a program can do to turn a packet's messages into files: for
// each, an exclusive create, one write and a close. The unpacker's time is
// measured against this floor. Usage: create_files_floor <dir> <count> <bytes>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("Usage: create_files_floor <dir> <count> <bytes>\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  long count = std::atol(argv[2]);
  std::string bytes(static_cast<size_t>(std::atol(argv[3])), 'x');
  for (long number = 1; number <= count; ++number) {
    std::string name = dir + "/" + std::to_string(number) + ".msg";
    int fd = open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (fd < 0 || write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size()) ||
        close(fd) != 0) {
      std::perror(name.c_str());
      return 1;
    }
  }
  return 0;
}
