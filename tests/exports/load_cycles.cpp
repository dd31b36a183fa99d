// Loads and frees ZEPRA.dll many times, as hosts that load it per transaction do, and
// checks that TLS indexes, handles and committed memory stay flat. Half of the cycles
// call nothing; the other half make one approval attempt, which goes through Winsock.
// Usage: load_cycles [cycles]   (prints the counts; exit status 1 when one grows)
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tests/support/windows_process_counts.h"
#include "tools/common/tcp.h"
#include "zepra.h"

namespace {

struct Counts {
  DWORD tlsIndex;       // the lowest free TLS index: grows when indexes leak
  DWORD handles;        // handles open in this process
  SIZE_T committedKib;  // committed private memory
};

DWORD LowestFreeTlsIndex() {
  const DWORD index = ::TlsAlloc();
  ::TlsFree(index);
  return index;
}

Counts Measure() {
  return Counts{LowestFreeTlsIndex(), static_cast<DWORD>(zepra::testing::OpenHandleCount()),
                zepra::testing::CommittedPrivateKib()};
}

using DataProcessFunction = int ZEPRA_CALL(const char*, int, const char*, char*);

// One load and free; with `call`, one approval attempt in between. False when the library
// does not load or the attempt does not fail as a refused connection must.
bool Cycle(bool call, int port) {
  const HMODULE module = ::LoadLibraryW(L"ZEPRA.dll");
  if (module == nullptr) {
    std::printf("LoadLibrary failed: error %lu\n", ::GetLastError());
    return false;
  }
  bool ok = true;
  if (call) {
    auto* dataProcess = reinterpret_cast<DataProcessFunction*>(
        reinterpret_cast<void*>(::GetProcAddress(module, "DataProcess")));
    char reply[1025] = {};
    ok = dataProcess != nullptr && dataProcess("127.0.0.1", port, "0", reply) == 0 &&
         std::strncmp(reply, "Open Socket Error.", 18) == 0;
    if (!ok) std::printf("the approval attempt did not fail as refused: %.40s\n", reply);
  }
  ::FreeLibrary(module);
  return ok;
}

void Print(const char* when, const Counts& counts) {
  std::printf("%-6s TLS index %lu, handles %lu, committed %lu KiB\n", when, counts.tlsIndex,
              counts.handles, static_cast<unsigned long>(counts.committedKib));
}

}  // namespace

int main(int argc, char** argv) {
  const int cycles = argc > 1 ? std::atoi(argv[1]) : 10000;
  // Bound and never listening, for the process's life: every approval attempt fails at
  // once with "Open Socket Error." after a real connect.
  const int port = zepra::tools::RefusingLoopbackPort();
  if (port <= 0) return 2;

  // The first cycles settle what loads once per process (Winsock's providers, the
  // loader's own records); growth is counted from there.
  constexpr int kSettlingCycles = 50;
  for (int i = 0; i < kSettlingCycles; ++i) {
    if (!Cycle(i % 2 == 1, port)) return 1;
  }
  const Counts before = Measure();
  for (int i = 0; i < cycles; ++i) {
    if (!Cycle(i % 2 == 1, port)) return 1;
  }
  const Counts after = Measure();
  Print("before", before);
  Print("after", after);

  // A leak of one index, one handle or a few bytes per cycle shows as thousands here;
  // the margins absorb the runtime's own first-use allocations.
  constexpr DWORD kHandleMargin = 8;
  constexpr SIZE_T kMemoryMarginKib = 512;
  bool flat = true;
  if (after.tlsIndex != before.tlsIndex) {
    std::printf("FAIL: TLS indexes leak (%lu more in use)\n", after.tlsIndex - before.tlsIndex);
    flat = false;
  }
  if (after.handles > before.handles + kHandleMargin) {
    std::printf("FAIL: handles leak (%lu more open)\n", after.handles - before.handles);
    flat = false;
  }
  if (after.committedKib > before.committedKib + kMemoryMarginKib) {
    std::printf("FAIL: memory leaks (%lu KiB more committed)\n",
                static_cast<unsigned long>(after.committedKib - before.committedKib));
    flat = false;
  }
  if (flat) std::printf("%d load cycles: TLS indexes, handles and memory stay flat\n", cycles);
  return flat ? 0 : 1;
}
