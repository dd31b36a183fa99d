// A program of the build run beside a test on POSIX, started at once and waited for within
// a limit (stopped there). The Windows tests run theirs with RunBesideTest.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <string>
#include <vector>

namespace zepra::testing {

// Starts `path` with `arguments` and the test's environment plus `environment` (NAME=value
// entries); -1 when it could not start.
pid_t SpawnProgram(const std::string& path, const std::vector<std::string>& arguments,
                   const std::vector<std::string>& environment = {});

// Its exit status; -1 when it did not end by itself within `limit` (it is killed then).
int FinishProgram(pid_t pid, std::chrono::milliseconds limit);

}  // namespace zepra::testing
