// zepra-bench-load.exe: how long a fresh process takes from LoadLibrary of ZEPRA.dll to the
// end of its first make_CRC, against the same for a DLL with that one export
// (zepra-bench-tiny.dll), under Wine. Every load is the first in a process of its own:
// the program starts itself once per load, in interleaved rounds, and takes the child's
// time as its exit code. It imports kernel32 and the C runtime only, so every other DLL
// that a load takes in is counted to the DLL that takes it in.
//
//   zepra-bench-load.exe [--quick]
//   zepra-bench-load.exe --child DLL     (one load; exits with its microseconds, 0 on failure)
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "bench/common/result_lines.h"
#include "bench/net/interleaved_rounds.h"

namespace {

using MakeCrc = int WINAPI(unsigned char*, unsigned char*, char*, int);

double Seconds(const LARGE_INTEGER& from, const LARGE_INTEGER& to) {
  LARGE_INTEGER frequency;
  ::QueryPerformanceFrequency(&frequency);
  return static_cast<double>(to.QuadPart - from.QuadPart) /
         static_cast<double>(frequency.QuadPart);
}

// One first load and call: its microseconds (at least 1), or 0 when the DLL did not load
// or its make_CRC did not compute the check of "123456789".
DWORD LoadOnce(const wchar_t* dll) {
  LARGE_INTEGER start, end;
  ::QueryPerformanceCounter(&start);
  const HMODULE module = ::LoadLibraryW(dll);
  auto* makeCrc = module == nullptr ? nullptr
                                    : reinterpret_cast<MakeCrc*>(reinterpret_cast<void*>(
                                          ::GetProcAddress(module, "make_CRC")));
  char text[] = "313233343536373839";
  unsigned char high = 0, low = 0;
  const bool computed = makeCrc != nullptr && makeCrc(&high, &low, text, 9) == 0;
  ::QueryPerformanceCounter(&end);
  if (!computed || high != 0x31 || low != 0xC3) return 0;
  const double microseconds = Seconds(start, end) * 1e6;
  return microseconds < 1 ? 1 : static_cast<DWORD>(microseconds);
}

// A child process's load of `dll`, in seconds; negative when it failed.
double ChildLoad(const std::wstring& program, const wchar_t* dll) {
  std::wstring command = L"\"" + program + L"\" --child " + dll;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  if (!::CreateProcessW(program.c_str(), command.data(), nullptr, nullptr, FALSE, 0, nullptr,
                        nullptr, &startup, &process)) {
    return -1;
  }
  constexpr DWORD kChildLimitMs = 60000;
  DWORD microseconds = 0;
  const bool ended = ::WaitForSingleObject(process.hProcess, kChildLimitMs) == WAIT_OBJECT_0 &&
                     ::GetExitCodeProcess(process.hProcess, &microseconds);
  if (!ended) ::TerminateProcess(process.hProcess, 1);
  ::CloseHandle(process.hThread);
  ::CloseHandle(process.hProcess);
  // A crash's exit code is an NTSTATUS: far more than the limit in microseconds.
  if (!ended || microseconds == 0 || microseconds > kChildLimitMs * 1000) return -1;
  return microseconds / 1e6;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
  using namespace zepra::bench;
  if (argc == 3 && std::wcscmp(argv[1], L"--child") == 0) {
    return static_cast<int>(LoadOnce(argv[2]));
  }
  const bool quick = argc > 1 && std::wcscmp(argv[1], L"--quick") == 0;
  const RoundPlan plan = quick ? RoundPlan{3, 1} : RoundPlan{15, 1};
  wchar_t path[MAX_PATH];
  const DWORD length = ::GetModuleFileNameW(nullptr, path, MAX_PATH);
  if (length == 0 || length >= MAX_PATH) {
    PrintProblem("first load", "the program cannot find its own path");
    return 1;
  }
  const std::wstring program(path, length);
  // The children time themselves: the rounds' own clock would count their process starts.
  std::vector<double> libraryTimes, tinyTimes;
  auto loads = [&](const wchar_t* dll, std::vector<double>& times) {
    return BenchSide{{}, [&program, dll, &times] {
                       const double seconds = ChildLoad(program, dll);
                       if (seconds > 0) times.push_back(seconds);
                       return seconds > 0;
                     }};
  };
  const RoundsResult rounds = RunInterleaved(plan, loads(L"ZEPRA.dll", libraryTimes),
                                             loads(L"zepra-bench-tiny.dll", tinyTimes));
  if (!rounds.ok) {
    PrintProblem("first load", rounds.problem.c_str());
    return 1;
  }
  // The warm-up round's loads (the first of each) are left out, as the rounds leave them.
  libraryTimes.erase(libraryTimes.begin());
  tinyTimes.erase(tinyTimes.begin());
  std::vector<double> ratios;
  for (std::size_t i = 0; i < libraryTimes.size(); ++i) {
    ratios.push_back(libraryTimes[i] / tinyTimes[i]);
  }
  const char* bits = sizeof(void*) == 8 ? "64" : "32";
  const std::string key = std::string("dll") + bits + "_first_load";
  const std::string machine = sizeof(void*) == 8 ? "x64" : "x86";
  PrintMeasure(
      (key + ".library").c_str(), Median(libraryTimes) * 1e3, "ms",
      ("ZEPRA.dll (" + machine + "), LoadLibrary to the end of the first make_CRC").c_str());
  PrintMeasure((key + ".tiny").c_str(), Median(tinyTimes) * 1e3, "ms",
               ("one-export DLL (" + machine + "), the same").c_str());
  PrintRatio((key + "_vs_tiny").c_str(), Median(ratios));
  return 0;
}
