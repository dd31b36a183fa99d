// The relay loop of the serial tap.
#include "tools/zepra_terminal/serial_tap.h"

#include <poll.h>

#include "tools/common/message_split.h"

namespace zepra::tools::terminal {
namespace {

// With nothing being collected, poll wakes at least this often so that the stop flag is looked at.
constexpr int kStopPollMs = 100;
constexpr int kPauseMs = 300;  // a pause this long ends the message being collected
constexpr const char* kSession = "tap";

}  // namespace

// One thread serves both directions: poll waits for either side, and what arrives is written on in
// the same pass. The log only observes the bytes and calls back with messages, so how it splits
// them does not change what is relayed.
bool RunSerialTap(TerminalLine& library, TerminalLine& device, Transcript& transcript,
                  const std::atomic<bool>& stop, SerialConversation* capture) {
  RelayLog log(StreamProtocol::kSerial, [&](Direction direction, const SplitMessage& message) {
    transcript.Relayed(
        kSession,
        direction == Direction::kFromLibrary ? "library -> terminal" : "terminal -> library",
        message, MessageKind::kText);
    if (capture != nullptr) capture->Message(direction, message);
  });
  bool good = true;
  while (!stop.load()) {
    pollfd entries[] = {{library.fd(), POLLIN, 0}, {device.fd(), POLLIN, 0}};
    // The time-out starts anew with each poll, so traffic on either side postpones the pause: a
    // message ends only after 300 ms in which both sides were quiet.
    const int ready = poll(entries, 2, log.pending() ? kPauseMs : kStopPollMs);
    if (ready == 0) {
      log.Pause();
      continue;
    }
    if (ready < 0) continue;  // a signal: look at the stop flag again
    struct Side {
      TerminalLine& from;
      TerminalLine& to;
      Direction direction;
      short events;
    };
    const Side sides[] = {{library, device, Direction::kFromLibrary, entries[0].revents},
                          {device, library, Direction::kToLibrary, entries[1].revents}};
    for (const Side& side : sides) {
      if (side.events == 0) continue;
      std::string chunk;
      // Poll has already reported this side, so the read waits 0 ms and cannot hold up the other
      // direction.
      const int got = side.from.ReadSome(chunk, 0);
      if (got < 0) {
        transcript.Note(kSession, side.direction == Direction::kFromLibrary
                                      ? "the POS side of the line failed"
                                      : "the device failed");
        good = false;
        break;
      }
      if (got == 0) continue;
      log.Relayed(side.direction, chunk);
      if (!side.to.Write(chunk)) {
        transcript.Note(kSession, "cannot write to the other side");
        good = false;
        break;
      }
    }
    if (!good) break;
  }
  // Reached after a stop as well as after a failed side, so the log is ended on both ways out.
  log.End();
  return good;
}

}  // namespace zepra::tools::terminal
