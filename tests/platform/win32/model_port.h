// A COM port of the comm-driver model for the Windows serial tests: the call table
// counted and faulted, the model beneath it with the device COM3, the system calls quick,
// and the serial exports of the library (the real backend in this test program) on it.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/win32/quick_system.h"
#include "tests/support/comm_driver_model.h"
#include "tests/support/win32_faults.h"
#include "zepra.h"

namespace zepra::testing {

inline constexpr int kModelPort = 3;
inline constexpr char kModelDevice[] = "\\\\.\\COM3";

inline const char* Chars(const Bytes& bytes) {
  return reinterpret_cast<const char*>(bytes.data());
}

// On the Win32Faults in force, which must outlive it: the model patches the table beneath
// the counting one, and is gone before it.
struct ModelPort {
  explicit ModelPort(Win32Faults& installed) : faults(installed) {}

  int Open() { return ::OpenConnection(nullptr, kModelPort, 9600, 8, "N", "1"); }
  int Close() { return ::CloseConnection(nullptr, kModelPort); }
  int Write(const Bytes& bytes) {
    return ::WriteCommBlock(nullptr, Chars(bytes), static_cast<int>(bytes.size()), kModelPort);
  }
  int WriteMessage(const Bytes& bytes) {
    return ::VBWriteCommBlock(nullptr, Chars(bytes), static_cast<int>(bytes.size()),
                              kModelPort);
  }
  // ReadCommBlock of at most `maximum` bytes into *got.
  int ReadBlock(int maximum, Bytes* got) {
    std::vector<char> buffer(static_cast<std::size_t>(std::max(maximum, 4)));
    const int result = ::ReadCommBlock(nullptr, buffer.data(), maximum, kModelPort);
    got->assign(buffer.begin(), buffer.begin() + std::max(result, 0));
    return result;
  }
  // VBReadComm into *got (the converted message).
  int ReadMessage(Bytes* got) {
    char target[1024] = {};
    const int result = ::VBReadComm(nullptr, kModelPort, target);
    got->assign(target, target + std::max(result, 0));
    return result;
  }
  int ReadWholeMessage() { return ::ReadComm(nullptr, kModelPort, nullptr); }

  Win32Faults& faults;
  QuickSystem system{faults};
  CommDriverModel model{faults.beneath()};
  CommDevice& device = model.AddDevice(kModelDevice);
};

}  // namespace zepra::testing
