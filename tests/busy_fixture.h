// Busy flag contents naming processes that live or are gone.
#pragma once
#include <sys/wait.h>
#include <unistd.h>

#include <string>

inline std::string thisHost() {
  char name[256] = {};
  gethostname(name, sizeof name - 1);
  return name;
}

inline std::string flagLine(int pid, const std::string& host = thisHost()) {
  return std::to_string(pid) + " " + host + "\n";
}

// The id of a process that has ended and been waited for.
inline int deadPid() {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  return child;
}
