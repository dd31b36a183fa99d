// The relay loop of a TCP tap.
#include "tools/common/tcp_relay.h"

#include <chrono>
#include <optional>

namespace zepra::tools {
namespace {

constexpr int kStopPollMs = 100;
constexpr std::size_t kChunk = 4096;

}  // namespace

void RelayConnection(TcpConnection& library, TcpConnection& host, StreamProtocol protocol,
                     const RelayReport& report, const std::atomic<bool>* stop) {
  RelayLog log(protocol, report.message);
  auto lastMoved = std::chrono::steady_clock::now();
  // Each direction ends on its own: the end of one side's sending is passed on as a
  // shutdown of the other's, and the other direction goes on, as it would without the tap.
  bool hostSends = true;
  bool librarySends = true;
  std::optional<std::chrono::steady_clock::time_point> libraryEnded;
  while (hostSends || librarySends) {
    if (stop != nullptr && stop->load()) {
      report.note("relay stopped");
      break;
    }
    if (libraryEnded && std::chrono::steady_clock::now() - *libraryEnded >
                            std::chrono::milliseconds(kHostCloseAfterLibraryMs)) {
      report.note("the host kept its side open after the library closed; closing it");
      break;
    }
    const int ready =
        WaitForReadable({librarySends ? &library : nullptr, hostSends ? &host : nullptr},
                        log.pending() ? kRelayPauseMs : kStopPollMs);
    if (ready == 0) {
      log.Pause();
      if (std::chrono::steady_clock::now() - lastMoved >
          std::chrono::milliseconds(kRelayIdleMs)) {
        report.note("nothing moved for " + std::to_string(kRelayIdleMs / 1000) +
                    " s; closing both sides");
        break;
      }
      continue;
    }
    lastMoved = std::chrono::steady_clock::now();
    if ((ready & 2) != 0) {
      Bytes chunk;
      if (host.ReadSome(chunk, kChunk, 0) != ReadStatus::kByte) {
        log.EndOf(Direction::kToLibrary);
        report.note(librarySends ? "the host closed the connection"
                                 : "the host closed the connection too");
        hostSends = false;
        library.ShutdownWrite();
      } else {
        log.Relayed(Direction::kToLibrary, chunk);
        if (!library.Write(chunk)) {
          log.End();
          report.note("the library has gone; the host's bytes were not delivered");
          break;
        }
      }
    }
    if ((ready & 1) != 0) {
      Bytes chunk;
      if (library.ReadSome(chunk, kChunk, 0) != ReadStatus::kByte) {
        log.EndOf(Direction::kFromLibrary);
        report.note(hostSends ? "the library closed the connection"
                              : "the library closed the connection too");
        librarySends = false;
        libraryEnded = std::chrono::steady_clock::now();
        host.ShutdownWrite();
      } else {
        log.Relayed(Direction::kFromLibrary, chunk);
        if (!host.Write(chunk)) {
          log.End();
          report.note("the host has gone; the library's bytes were not delivered");
          break;
        }
      }
    }
  }
  log.End();
  host.Close();
  library.Close();
}

}  // namespace zepra::tools
