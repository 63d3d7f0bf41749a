#include "tests/e2e/tmux_session.h"

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <regex>
#include <sstream>
#include <thread>

namespace {
constexpr auto kPatience = std::chrono::seconds(10);
constexpr auto kPollStep = std::chrono::milliseconds(20);

std::string quoted(const std::string& text) {
  std::string out = "'";
  // A quote inside closes the string, adds an escaped quote and reopens it: it's becomes
  // 'it'\''s'.
  for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}
}  // namespace

TmuxSession::TmuxSession(const TempDir& dir, const std::string& program) {
  std::string command = "cd " + quoted(dir.path()) + " && TERM=screen LANG=C.UTF-8 " +
                        quoted(program) + "; echo \"[exit $?]\"; exec sleep 600";
  tmux({"new-session", "-d", "-x", "80", "-y", "25", "-s", "kelsetup", command});
}

// Runs before socketDir_ is destroyed, so the socket still exists for this last call.
TmuxSession::~TmuxSession() { tmux({"kill-server"}); }

std::string TmuxSession::tmux(const std::vector<std::string>& args) {
  int out[2];
  if (pipe(out) != 0) return "";
  pid_t child = fork();
  if (child == 0) {
    dup2(out[1], 1);
    close(out[0]);
    close(out[1]);
    std::vector<std::string> all = {"tmux", "-u",       "-S", socketDir_.file("socket"),
                                    "-f",   "/dev/null"};
    all.insert(all.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& arg : all) argv.push_back(arg.data());
    argv.push_back(nullptr);
    execvp("tmux", argv.data());
    _exit(127);
  }
  close(out[1]);
  std::string result;
  char buffer[4096];
  ssize_t got;
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) result.append(buffer, got);
  close(out[0]);
  waitpid(child, nullptr, 0);
  return result;
}

void TmuxSession::keys(const std::vector<std::string>& names) {
  std::vector<std::string> args = {"send-keys", "-t", "kelsetup"};
  args.insert(args.end(), names.begin(), names.end());
  tmux(args);
}

void TmuxSession::type(const std::string& text) {
  tmux({"send-keys", "-t", "kelsetup", "-l", "--", text});
}

void TmuxSession::click(int x, int y) {
  auto report = [&](char button) {
    // Coordinates count from 0 and are sent as character 33 plus the value: cell (0, 0) gives two
    // exclamation marks. A space means the left button down, # its release.
    return std::string("\033[M") + button + static_cast<char>(33 + x) + static_cast<char>(33 + y);
  };
  type(report(' ') + report('#'));
}

std::string TmuxSession::screen() { return tmux({"capture-pane", "-p", "-t", "kelsetup"}); }

std::string TmuxSession::line(int y) {
  std::istringstream lines(screen());
  std::string text;
  for (int i = 0; i <= y && std::getline(lines, text); ++i) {
  }
  return text;
}

bool TmuxSession::waitFor(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen().find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

bool TmuxSession::waitGone(const std::string& text) {
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    if (screen().find(text) == std::string::npos) return true;
    std::this_thread::sleep_for(kPollStep);
  }
  return false;
}

int TmuxSession::waitExit() {
  static const std::regex exitLine("\\[exit ([0-9]+)\\]");
  auto deadline = std::chrono::steady_clock::now() + kPatience;
  while (std::chrono::steady_clock::now() < deadline) {
    std::smatch match;
    std::string shown = screen();
    if (std::regex_search(shown, match, exitLine)) return std::stoi(match[1].str());
    std::this_thread::sleep_for(kPollStep);
  }
  return -1;
}
