// The terminal simulator's receive loop, checks and replies.
#include "tools/zepra_terminal/terminal_simulator.h"

#include <chrono>
#include <thread>

#include "tools/common/check_codes.h"
#include "tools/common/korean_text.h"

namespace zepra::tools::terminal {
namespace {

constexpr int kPollMs = 100;
constexpr int kLrcWaitMs = 1000;  // the LRC follows the ETX in the same write
constexpr int kBlockGapMs = 500;  // a pause this long ends a block without ETX
constexpr const char* kSession = "terminal";

}  // namespace

std::optional<Bytes> EncodeReply(const std::string& utf8Text) {
  const auto unescaped = UnescapeText(utf8Text);
  if (!unescaped) return std::nullopt;
  const auto johab = Utf8ToKorean(*unescaped, KoreanCode::kJohab);
  if (!johab) return std::nullopt;
  return Bytes(1, kStx) + *johab + Bytes(1, kEtx);
}

TerminalSimulator::TerminalSimulator(TerminalLine& line, TerminalScript script,
                                     Transcript& transcript)
    : line_(line), script_(std::move(script)), transcript_(transcript) {}

bool TerminalSimulator::Run(const std::atomic<bool>& stop) {
  Bytes pending;
  while (!stop.load()) {
    unsigned char byte = 0;
    const int got = line_.ReadByte(byte, pending.empty() ? kPollMs : kBlockGapMs);
    if (got < 0) return false;
    if (got == 0) {
      if (!pending.empty()) {
        transcript_.Message(kSession, "library -> terminal (no ETX)", pending);
        pending.clear();
      }
      continue;
    }
    if (pending.empty() && byte == static_cast<unsigned char>(kAck)) {
      transcript_.Message(kSession, "library -> terminal (acknowledges)", Bytes(1, kAck));
      continue;
    }
    pending.push_back(static_cast<char>(byte));
    if (byte != static_cast<unsigned char>(kEtx)) continue;
    unsigned char lrc = 0;
    const int lrcGot = line_.ReadByte(lrc, kLrcWaitMs);
    if (lrcGot < 0) return false;
    OnMessage(pending, lrcGot == 1 ? std::optional<unsigned char>(lrc) : std::nullopt);
    pending.clear();
  }
  return true;
}

void TerminalSimulator::OnMessage(const Bytes& message, std::optional<unsigned char> lrc) {
  Bytes wire = message;
  if (lrc) wire.push_back(static_cast<char>(*lrc));
  transcript_.Message(kSession, "library -> terminal", wire, lrc ? 1 : 0);
  const unsigned char expected = XorOf(std::string_view(message).substr(1));
  if (!lrc) {
    transcript_.Note(kSession, "no LRC after the ETX");
  } else if (*lrc != expected) {
    transcript_.Note(kSession, "LRC does not match: expected " +
                                   BytesToHex(Bytes(1, static_cast<char>(expected))));
  } else {
    transcript_.Note(kSession, "LRC matches");
  }
  if (script_.acknowledge) {
    transcript_.Message(kSession, "terminal -> library", Bytes(1, kAck));
    line_.Write(Bytes(1, kAck));
  }
  if (script_.replies.empty()) return;
  const std::string& text = script_.replies[std::min(nextReply_, script_.replies.size() - 1)];
  ++nextReply_;
  const auto reply = EncodeReply(text);
  if (!reply) {
    transcript_.Note(kSession, "the reply \"" + text + "\" cannot be sent in Johab");
    return;
  }
  if (script_.replyDelayMs > 0) {
    std::this_thread::sleep_for(std::chrono::milliseconds(script_.replyDelayMs));
  }
  transcript_.Message(kSession, "terminal -> library", *reply);
  line_.Write(*reply);
}

}  // namespace zepra::tools::terminal
