// What zepra doctor asks of the system besides the library: where the library was loaded
// from, a TCP connect bounded in time, the trace setting and whether its file can be
// appended to. Carried out in doctor_system.cpp and doctor_system_posix.cpp / _win32.cpp.
#pragma once

#include <optional>
#include <string>

namespace zepra::tools::cli {

// The file of the ZEPRA library this process runs with (libzepra.so.1, ZEPRA.dll), or
// empty when the system does not tell.
std::string LoadedLibraryFile();

struct ConnectResult {
  bool connected = false;
  bool timedOut = false;
  double milliseconds = 0;  // how long the connect took, or waited
  std::string error;        // why it failed: "connection refused", ...
};

// One TCP connect to the dotted IPv4 `address`, given up after `timeoutMs`; the connection
// is closed again at once.
ConnectResult ConnectWithin(const std::string& address, int port, int timeoutMs);

// ZEPRA_TRACE as the library reads it (UTF-8), or nullopt when it is unset or empty.
std::optional<std::string> TraceSetting();

// Whether `utf8Path` can be opened for appending, as the trace opens it: empty when it can,
// else the system's reason. A file that was not there is removed again.
std::string AppendProblem(const std::string& utf8Path);

// Where the library takes COM`port` from, as advice after "; " (POSIX: the ZEPRA_COMn
// setting); empty where the system names its ports itself (Windows).
std::string PortNamingAdvice(int port);

}  // namespace zepra::tools::cli
