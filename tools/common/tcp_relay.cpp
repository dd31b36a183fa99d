// The relay loop of a TCP tap.
#include "tools/common/tcp_relay.h"

#include <chrono>
#include <optional>

namespace zepra::tools {
namespace {

// Carries two connections in one loop on the calling thread: wait for either side, read a chunk,
// log it, write it to the other. The log gathers chunks into messages and is flushed in a pause
// and before a note that a side has closed. A host that closes first ends only its own direction.
constexpr int kStopPollMs = 100;
constexpr std::size_t kChunk = 4096;

}  // namespace

namespace {

// The two sides of a relay, seen from the side that sends in `direction`.
struct RelaySide {
  TcpConnection& from;
  TcpConnection& to;
  Direction direction;
  const char* name;       // "the host", "the library"
  const char* otherName;  // the other side
};

}  // namespace

void RelayConnection(TcpConnection& library, TcpConnection& host, StreamProtocol protocol,
                     const RelayReport& report, const std::atomic<bool>* stop) {
  RelayLog log(protocol, report.message);
  auto ended = [&](Direction direction, SideEnd how) {
    if (report.ended) report.ended(direction, how);
  };
  auto lastMoved = std::chrono::steady_clock::now();
  // Each direction ends on its own: the end of one side's sending is passed on as a
  // shutdown of the other's, and the other direction goes on, as it would without the tap.
  bool hostSends = true;
  bool librarySends = true;
  bool reset = false;
  std::optional<std::chrono::steady_clock::time_point> libraryEnded;
  const RelaySide fromHost{host, library, Direction::kToLibrary, "the host", "the library"};
  const RelaySide fromLibrary{library, host, Direction::kFromLibrary, "the library",
                              "the host"};
  // One side's bytes, or its end; false when the relay is over (a reset, a side gone).
  auto relay = [&](const RelaySide& side, bool& sends, bool otherSends) {
    Bytes chunk;
    if (side.from.ReadSome(chunk, kChunk, 0) == ReadStatus::kByte) {
      log.Relayed(side.direction, chunk);
      if (side.to.Write(chunk)) return true;
      log.End();
      report.note(std::string(side.otherName) + " has gone; " + side.name +
                  "'s bytes were not delivered; " + side.name + "'s connection is reset");
      ended(side.direction == Direction::kToLibrary ? Direction::kFromLibrary
                                                    : Direction::kToLibrary,
            SideEnd::kReset);
      side.from.Abort();
      reset = true;
      return false;
    }
    log.EndOf(side.direction);
    sends = false;
    if (side.from.wasReset()) {
      report.note(std::string(side.name) + " reset the connection; so is " + side.otherName +
                  "'s");
      ended(side.direction, SideEnd::kReset);
      side.to.Abort();
      reset = true;
      return false;
    }
    report.note(std::string(side.name) + " closed the connection" + (otherSends ? "" : " too"));
    ended(side.direction, SideEnd::kClosed);
    side.to.ShutdownWrite();
    return true;
  };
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
    if ((ready & 2) != 0 && !relay(fromHost, hostSends, librarySends)) break;
    if ((ready & 1) != 0) {
      if (!relay(fromLibrary, librarySends, hostSends)) break;
      if (!librarySends && !libraryEnded) libraryEnded = std::chrono::steady_clock::now();
    }
  }
  log.End();
  if (!reset) {
    // The tap ends what is still open as a close of its own, from both sides.
    if (hostSends) ended(Direction::kToLibrary, SideEnd::kClosed);
    if (librarySends) ended(Direction::kFromLibrary, SideEnd::kClosed);
  }
  host.Close();
  library.Close();
}

}  // namespace zepra::tools
