// Starting and waiting for a program beside a test.
#include "tests/support/spawned_program.h"

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <thread>

extern char** environ;

namespace zepra::testing {

pid_t SpawnProgram(const std::string& path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment) {
  std::vector<std::string> entries;
  for (char** entry = environ; *entry != nullptr; ++entry) entries.emplace_back(*entry);
  entries.insert(entries.end(), environment.begin(), environment.end());
  std::vector<char*> environmentPointers;
  for (std::string& entry : entries) environmentPointers.push_back(entry.data());
  environmentPointers.push_back(nullptr);
  std::vector<std::string> words = {path};
  words.insert(words.end(), arguments.begin(), arguments.end());
  std::vector<char*> argumentPointers;
  for (std::string& word : words) argumentPointers.push_back(word.data());
  argumentPointers.push_back(nullptr);
  pid_t pid = -1;
  if (::posix_spawn(&pid, path.c_str(), nullptr, nullptr, argumentPointers.data(),
                    environmentPointers.data()) != 0) {
    return -1;
  }
  return pid;
}

int FinishProgram(pid_t pid, std::chrono::milliseconds limit) {
  if (pid <= 0) return -1;
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace zepra::testing
