// Trying a tap's real host: once at the start, and again while it is away.
#include "tools/zepra_host/upstream_watch.h"

#include <chrono>

namespace zepra::tools::host {

UpstreamWatch::UpstreamWatch(Upstream upstream, int connectLimitMs,
                             std::function<void(const std::string&)> note)
    : upstream_(std::move(upstream)), connectLimitMs_(connectLimitMs), note_(std::move(note)) {
  thread_ = std::thread(&UpstreamWatch::Run, this);
}

UpstreamWatch::~UpstreamWatch() {
  stopping_.store(true);
  {
    std::lock_guard<std::mutex> hold(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void UpstreamWatch::WaitForFirstAnswer() {
  std::unique_lock<std::mutex> hold(mutex_);
  changed_.wait(hold, [this] { return answered_ || stop_; });
}

TcpConnection UpstreamWatch::Connect(std::string& error) {
  TcpConnection host = TcpConnection::Connect(upstream_.address, upstream_.port, error,
                                              connectLimitMs_, nullptr, &stopping_);
  if (!host.open()) Answered(false, error);
  return host;
}

bool UpstreamWatch::Try() {
  std::string error;
  if (stopping_.load()) return false;
  TcpConnection probe = TcpConnection::Connect(upstream_.address, upstream_.port, error,
                                               connectLimitMs_, nullptr, &stopping_);
  Answered(probe.open(), error);
  return probe.open();  // closed as it goes: the host reads the end at once
}

void UpstreamWatch::Answered(bool took, const std::string& why) {
  if (stopping_.load()) return;  // a try cut short by the end of the program
  // Noted before the answer is told, so that the transcript says it by the time the port
  // follows it.
  std::lock_guard<std::mutex> hold(mutex_);
  if (!noted_ || notedReachable_ != took) {
    noted_ = true;
    notedReachable_ = took;
    const std::string host = upstream_.address + ":" + std::to_string(upstream_.port);
    if (took) {
      note_("the host at " + host + " takes connections: the tap listens");
    } else {
      note_("the host at " + host + " does not take connections (" + why +
            "): the tap does not listen, so the library's connection fails as the host's "
            "would; trying the host every " +
            std::to_string(kRecheckMs / 1000) + " s");
    }
  }
  reachable_.store(took);
  answered_ = true;
  changed_.notify_all();
}

void UpstreamWatch::Run() {
  Try();
  std::unique_lock<std::mutex> hold(mutex_);
  while (!stop_) {
    if (reachable_.load()) {
      // Nothing to do until a relayed connection finds the host gone.
      changed_.wait(hold, [this] { return stop_ || !reachable_.load(); });
      continue;
    }
    changed_.wait_for(hold, std::chrono::milliseconds(kRecheckMs), [this] { return stop_; });
    if (stop_ || reachable_.load()) continue;
    hold.unlock();
    Try();
    hold.lock();
  }
}

}  // namespace zepra::tools::host
