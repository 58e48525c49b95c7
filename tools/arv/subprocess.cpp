#include "subprocess.h"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "base/platform.h"

extern char** environ;

namespace arv::cli {

namespace {

struct TPipe {
  platform::TFileHandle read, write;
  TPipe() {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0)
      throw std::runtime_error(std::string("cannot make a pipe: ") + std::strerror(errno));
    read = platform::TFileHandle(fds[0]);
    write = platform::TFileHandle(fds[1]);
  }
};

struct TSpawnActions {
  posix_spawn_file_actions_t actions;
  TSpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~TSpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

// Reads both pipes to their ends together, so that neither fills up and stalls the program.
void Drain(TPipe& out, TPipe& err, TProgramResult& result) {
  pollfd fds[2] = {{out.read.Get(), POLLIN, 0}, {err.read.Get(), POLLIN, 0}};
  std::string* sinks[2] = {&result.out, &result.err};
  int open = 2;
  char buffer[65536];
  while (open > 0) {
    if (::poll(fds, 2, -1) < 0) {
      if (errno == EINTR) continue;
      throw std::runtime_error(std::string("cannot read a program's output: ") + std::strerror(errno));
    }
    for (int i = 0; i < 2; ++i) {
      if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
      ssize_t got = ::read(fds[i].fd, buffer, sizeof buffer);
      if (got > 0) {
        sinks[i]->append(buffer, static_cast<std::size_t>(got));
      } else if (got == 0 || errno != EINTR) {
        fds[i].fd = -1;
        --open;
      }
    }
  }
}

}  // namespace

TProgramResult RunProgram(const std::vector<std::string>& argv) {
  TPipe out, err;
  TSpawnActions spawn;
  posix_spawn_file_actions_addopen(&spawn.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&spawn.actions, out.write.Get(), STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&spawn.actions, err.write.Get(), STDERR_FILENO);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, args[0], &spawn.actions, nullptr, args.data(), environ);
  if (rc != 0) throw std::runtime_error("cannot run " + argv[0] + ": " + std::strerror(rc));
  out.write = platform::TFileHandle();
  err.write = platform::TFileHandle();
  TProgramResult result;
  Drain(out, err, result);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return result;
}

std::string RunChecked(const std::vector<std::string>& argv) {
  TProgramResult r = RunProgram(argv);
  if (r.status != 0) {
    std::string command;
    for (const auto& a : argv) command += (command.empty() ? "" : " ") + a;
    while (!r.err.empty() && r.err.back() == '\n') r.err.pop_back();
    throw std::runtime_error(command + " failed (status " + std::to_string(r.status) + ")" +
                             (r.err.empty() ? "" : ": " + r.err));
  }
  return r.out;
}

}  // namespace arv::cli
