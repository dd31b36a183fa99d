// Running a program with pipes for its output, on Windows.
#include "tests/tools/windows_process.h"

#include <windows.h>

#include <chrono>

namespace zepra::tools::testing {
namespace {

// Starts a program from the test's own folder and collects both of its outputs through pipes until
// it ends or its time is up. Names, arguments and added environment entries come in as UTF-8 and
// are widened for the wide-character calls. RunBesideTest() alternates between emptying the pipes
// and a short wait on the process, because a child that fills a pipe nobody reads would block and
// never end.
std::wstring Wide(const std::string& utf8) {
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size > 0 ? size : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, out.data(), size);
  out.pop_back();
  return out;
}

// One argument as CommandLineToArgvW reads it back.
std::wstring Quoted(const std::wstring& argument) {
  std::wstring out = L"\"";
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    // Backslashes are special only in front of a quote. One backslash and a quote become three
    // backslashes and the quote; in C:\dir\file they stay single.
    out.append(c == L'"' ? backslashes * 2 + 1 : backslashes, L'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, L'\\');
  return out + L"\"";
}

// Takes what the pipe holds without blocking.
void Drain(HANDLE pipe, std::string& into) {
  DWORD available = 0;
  while (PeekNamedPipe(pipe, nullptr, 0, nullptr, &available, nullptr) && available > 0) {
    char chunk[4096];
    DWORD got = 0;
    // Asking for no more than the pipe is known to hold keeps ReadFile from blocking.
    if (!ReadFile(pipe, chunk, available < sizeof chunk ? available : sizeof chunk, &got,
                  nullptr) ||
        got == 0) {
      return;
    }
    into.append(chunk, got);
  }
}

// The test's environment block with `extra` entries after it.
std::wstring EnvironmentWith(const std::vector<std::string>& extra) {
  std::wstring block;
  wchar_t* inherited = GetEnvironmentStringsW();
  // The block is a row of null-terminated strings, and an empty one marks its end.
  for (const wchar_t* entry = inherited; *entry != L'\0'; entry += wcslen(entry) + 1) {
    block.append(entry).push_back(L'\0');
  }
  FreeEnvironmentStringsW(inherited);
  for (const auto& entry : extra) block.append(Wide(entry)).push_back(L'\0');
  block.push_back(L'\0');
  return block;
}

}  // namespace

ProgramRun RunBesideTest(const std::string& name, const std::vector<std::string>& arguments,
                         int timeoutMs, const std::vector<std::string>& environment) {
  ProgramRun run;
  wchar_t self[MAX_PATH];
  GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring program(self);
  program = program.substr(0, program.find_last_of(L"\\/") + 1) + Wide(name);
  std::wstring commandLine = Quoted(program);
  for (const auto& argument : arguments) commandLine += L" " + Quoted(Wide(argument));

  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr, outWrite = nullptr, errRead = nullptr, errWrite = nullptr;
  CreatePipe(&outRead, &outWrite, &inherit, 0);
  CreatePipe(&errRead, &errWrite, &inherit, 0);
  // The pipes were created inheritable for the child's sake; the read ends are taken out again, as
  // they belong to this process alone.
  SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  std::wstring block;
  if (!environment.empty()) block = EnvironmentWith(environment);
  PROCESS_INFORMATION process{};
  // CreateProcessW may write into the command line, hence the mutable buffer. The flag says that
  // the block is UTF-16, and a null block passes on the test's own environment.
  const BOOL started = CreateProcessW(
      program.c_str(), commandLine.data(), nullptr, nullptr, TRUE, CREATE_UNICODE_ENVIRONMENT,
      block.empty() ? nullptr : block.data(), nullptr, &startup, &process);
  // The child has its own copies of the write ends. Keeping these open would stop the pipes from
  // ever reporting their end.
  CloseHandle(outWrite);
  CloseHandle(errWrite);
  if (started) {
    run.processId = process.dwProcessId;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    bool ended = false;
    while (!ended) {
      Drain(outRead, run.out);
      Drain(errRead, run.err);
      ended = WaitForSingleObject(process.hProcess, 20) == WAIT_OBJECT_0;
      if (!ended && std::chrono::steady_clock::now() > limit) {
        // Termination is only requested here, so the wait makes sure that the process is gone. As
        // ended stays false, the status stays -1.
        TerminateProcess(process.hProcess, 1);
        WaitForSingleObject(process.hProcess, INFINITE);
        break;
      }
    }
    // Output written between the last pass and the end of the process is still in the pipes.
    Drain(outRead, run.out);
    Drain(errRead, run.err);
    DWORD code = 0;
    if (ended && GetExitCodeProcess(process.hProcess, &code))
      run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  } else {
    run.err = "cannot start the program";
  }
  CloseHandle(outRead);
  CloseHandle(errRead);
  return run;
}

}  // namespace zepra::tools::testing
