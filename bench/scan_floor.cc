// The least a scan must do per message, as a plain loop: open, fstat, read
// and close the message and each script, then open, append and close the
// log once per log line (the lines the real run wrote, spread evenly). It
// writes no packet and no header, so it is a floor under the tracker's
// scan of the same node. Usage:
//   scan_floor <node-dir> <log-lines> <line-bytes> <script>...
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {
bool readWhole(const std::string& name, std::string& buffer) {
  int fd = open(name.c_str(), O_RDONLY | O_NONBLOCK);
  struct stat status;
  if (fd < 0 || fstat(fd, &status) != 0) return false;
  buffer.resize(static_cast<size_t>(status.st_size));
  bool ok = read(fd, buffer.data(), buffer.size()) == status.st_size;
  return close(fd) == 0 && ok;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 4 || chdir(argv[1]) != 0) {
    std::fputs("Usage: scan_floor <node-dir> <log-lines> <line-bytes> <script>...\n", stderr);
    return 2;
  }
  long logLines = std::atol(argv[2]);
  std::string line(static_cast<size_t>(std::atol(argv[3])), 'x');
  line.back() = '\n';
  std::vector<std::string> scripts(argv + 4, argv + argc);

  std::vector<std::string> messages;
  DIR* dir = opendir("netmail");
  if (dir == nullptr) return 1;
  while (dirent* entry = readdir(dir)) {
    std::string name = entry->d_name;
    if (name.size() > 4 && name.compare(name.size() - 4, 4, ".msg") == 0)
      messages.push_back("netmail/" + name);
  }
  closedir(dir);

  std::string buffer;
  long written = 0;
  for (size_t i = 0; i < messages.size(); ++i) {
    if (!readWhole(messages[i], buffer)) return 1;
    for (const std::string& script : scripts)
      if (!readWhole(script, buffer)) return 1;
    for (long due = logLines * static_cast<long>(i + 1) / static_cast<long>(messages.size());
         written < due; ++written) {
      int fd = open("kelvane.log", O_WRONLY | O_CREAT | O_APPEND, 0666);
      if (fd < 0 || write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size()) ||
          close(fd) != 0)
        return 1;
    }
  }
  return 0;
}
