// Fake of the seam's trace output: the environment variable, a trace file in memory (or a
// full disk), a fixed time, process and thread.
#pragma once

#include <string>
#include <vector>

#include "platform/trace_output_api.h"

namespace zepra::testing {

class FakeTraceOutput final : public platform::TraceOutputApi {
 public:
  // ---- Script --------------------------------------------------------------------------
  std::string environment;  // the value of every variable asked for; empty: unset
  bool diskFull = false;    // every append fails with ERROR_DISK_FULL, and writes nothing
  platform::WallClockTime time{2026, 1, 5, 14, 3, 22, 117};
  std::uint32_t processId = 4242;
  std::uint32_t threadId = 4243;

  // ---- Record --------------------------------------------------------------------------
  std::vector<std::string> appends;  // the bytes of each append that was written
  std::vector<std::string> paths;    // the path of every append, written or not
  int failedAppends = 0;
  std::vector<std::string> troubles;  // every ReportTrouble text
  int fileChecks = 0;                 // CheckFileAtNextAppend calls
  int fileCloses = 0;                 // CloseFile calls

  // Every line written so far, in one text.
  std::string Text() const;

  bool ReadEnvironment(const char* name, char* buffer, std::size_t size) override;
  bool AppendOnce(const char* path, const void* data, std::size_t count,
                  platform::ErrorCode& failure) override;
  void CheckFileAtNextAppend() override { ++fileChecks; }
  void CloseFile() override { ++fileCloses; }
  void ReportTrouble(const char* text) override { troubles.emplace_back(text); }
  platform::WallClockTime LocalTime() override { return time; }
  std::uint32_t ProcessId() override { return processId; }
  std::uint32_t ThreadId() override { return threadId; }
};

}  // namespace zepra::testing
