// The command's tap: accepts the library's one connection and relays it.
#include "tools/zepra_cli/connection_tap.h"

#include <chrono>

#include "tools/common/tcp_relay.h"
#include "tools/common/transcript.h"

namespace zepra::tools::cli {
namespace {

// Puts a relay thread between the library and the host. The constructor connects to the host,
// opens a loopback listener and hands both to Run, which takes one library connection and relays
// it. Finish waits for that thread and joins it; three atomics carry the state between the
// threads. CallThroughTap keeps the order: construct, call, Finish, or a plain call when no tap
// came up.
constexpr int kAcceptPollMs = 100;
constexpr int kFinishWaitMs = 3000;
constexpr int kLateAcceptMs = 300;  // a library that connected and returned at once

}  // namespace

ConnectionTap::ConnectionTap(const std::string& hostAddress, int hostPort,
                             StreamProtocol protocol, Observer observer,
                             std::function<void(const std::string&)> note,
                             const TapSettings& settings)
    : protocol_(protocol),
      observer_(std::move(observer)),
      note_(std::move(note)),
      settings_(settings) {
  if (hostPort <= 0 || hostPort > 65535) return;
  host_ = Endpoint{Ipv4Value(hostAddress).value_or(0), static_cast<std::uint16_t>(hostPort)};
  std::string error;
  TcpConnection host;
  bool silent = true;
  // As the library tries: a second attempt at once when the first fails.
  for (int attempt = 0; attempt < 2 && !host.open(); ++attempt) {
    ConnectFailure failure = ConnectFailure::kNone;
    host = TcpConnection::Connect(hostAddress, static_cast<std::uint16_t>(hostPort), error,
                                  settings_.connectLimitMs, &failure);
    silent = silent && failure == ConnectFailure::kNoAnswer;
  }
  if (!host.open()) {
    hostSilent_ = silent;
    return;
  }
  auto listener = TcpListener::OnLoopback(error);
  if (!listener) {
    note_("no tap: " + error);
    return;
  }
  port_ = listener->port();
  thread_ = std::thread(&ConnectionTap::Run, this, std::move(*listener), std::move(host));
}

ConnectionTap::~ConnectionTap() { Finish(); }

void ConnectionTap::Run(TcpListener listener, TcpConnection host) {
  while (!stop_.load()) {
    TcpConnection library = listener.AcceptWithin(kAcceptPollMs);
    if (!library.open()) continue;
    // Only the library's own connection, from this process: another local program that
    // reached the port first is not relayed to the host.
    if (!library.PeerIsThisProcess()) {
      note_("refused a connection from " + library.peer() + ": not this program's");
      continue;
    }
    accepted_.store(true);
    RelayReport report{observer_, note_, {}};
    if (settings_.capture != nullptr) {
      TcpConversation captured(*settings_.capture, library.PeerEndpoint(), host_,
                               MessageKindOf(protocol_), settings_.showCardData);
      RelayConnection(library, host, protocol_, captured.Reporting(report), &stop_);
    } else {
      RelayConnection(library, host, protocol_, report, &stop_);
    }
    break;
  }
  done_.store(true);
}

void ConnectionTap::Finish() {
  // Makes a second call harmless: the destructor calls Finish again after CallThroughTap has done
  // so.
  if (!thread_.joinable()) return;
  // The library has closed its end: the relay ends by itself; a stuck host is cut off.
  const auto start = std::chrono::steady_clock::now();
  auto waited = [&] { return std::chrono::steady_clock::now() - start; };
  // Without an accepted connection the wait ends after 300 ms; with one it lasts until the relay
  // is done or 3000 ms have passed since Finish began.
  while (!done_.load() && waited() < std::chrono::milliseconds(kFinishWaitMs) &&
         (accepted_.load() || waited() < std::chrono::milliseconds(kLateAcceptMs))) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  stop_.store(true);
  thread_.join();
}

}  // namespace zepra::tools::cli

namespace zepra::tools::cli {

int CallThroughTap(bool tapped, const std::string& hostAddress, int hostPort,
                   StreamProtocol protocol, Transcript* transcript, const std::string& session,
                   const ConnectionTap::Observer& observer,
                   const std::function<int(const char* address, int port)>& call,
                   const TapSettings& settings) {
  const MessageKind kind = MessageKindOf(protocol);
  auto note = [&](const std::string& text) {
    if (transcript != nullptr) transcript->Note(session, text);
  };
  if (!tapped) return call(hostAddress.c_str(), hostPort);
  ConnectionTap tap(
      hostAddress, hostPort, protocol,
      [&](Direction direction, const SplitMessage& message) {
        if (transcript != nullptr) {
          transcript->Relayed(session, DirectionText(direction), message, kind);
        }
        if (observer) observer(direction, message);
      },
      note, settings);
  const std::string host = hostAddress + ":" + std::to_string(hostPort);
  if (!tap.open() && tap.hostSilent()) {
    const std::uint16_t refusing = RefusingLoopbackPort();
    note("no tap: the host at " + host + " did not answer either attempt within " +
         std::to_string(settings.connectLimitMs / 1000) +
         " s; the library is given a port that refuses (" + kLoopbackAddress + ":" +
         std::to_string(refusing) + "), and fails as it would against that host, at once");
    return call(kLoopbackAddress, refusing);
  }
  if (!tap.open()) {
    note("no tap: the host at " + host +
         " did not take a connection; the library connects itself");
    return call(hostAddress.c_str(), hostPort);
  }
  note(std::string("tap on ") + kLoopbackAddress + ":" + std::to_string(tap.port()) + " to " +
       hostAddress + ":" + std::to_string(hostPort));
  const int result = call(kLoopbackAddress, tap.port());
  tap.Finish();
  return result;
}

}  // namespace zepra::tools::cli
