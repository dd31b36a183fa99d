// The in-process host simulator of the tool tests.
#include "tests/tools/running_host.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace zepra::tools::testing {

// Runs a host simulator on its own thread for as long as the object lives, and supplies the
// temporary files that the tool tests share. The constructor listens before it starts the thread,
// so ports are known and clients can connect as soon as it returns. The thread and the test share
// the simulator and the stop flag; the transcript is written through file_ and read back by path.
// The destructor must set the flag, join, and then close the file, because the thread may write
// until it ends.
RunningHost::RunningHost(host::HostOptions options)
    : file_(OpenTranscriptFile(path_)),
      transcript_(file_, KoreanCode::kCp949, options.transcriptFormat) {
  for (auto* port : {&options.approvalPort, &options.framedPort, &options.settlementPort}) {
    if (*port) *port = 0;
  }
  options.address = "127.0.0.1";
  simulator_ = std::make_unique<host::HostSimulator>(options, transcript_);
  std::string error;
  EXPECT_TRUE(simulator_->Listen(error)) << error;
  thread_ = std::thread([this] { simulator_->Serve(stop_); });
}

RunningHost::~RunningHost() {
  stop_.store(true);
  thread_.join();
  std::fclose(file_);
}

int RunningHost::port(host::Protocol protocol) const {
  // Gives 0 for a protocol that is not being served.
  return simulator_->PortOf(protocol).value_or(0);
}

bool RunningHost::WaitForConnections(int count) const {
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // The count runs over the host's whole life: after a second transfer a test waits for 2, not for
  // 1 again.
  while (simulator_->served() < count) {
    if (std::chrono::steady_clock::now() > limit) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

std::string RunningHost::TranscriptText() const { return ReadFile(path_); }

std::FILE* OpenTranscriptFile(std::string& path) {
  path = MakeTemporaryFolder() + "/transcript.log";
  std::FILE* file = std::fopen(path.c_str(), "ab");
  if (file == nullptr) ADD_FAILURE() << "cannot write " << path;
  return file;
}

host::HostOptions BehindATap(host::HostOptions options) {
  for (auto& section : options.sections) {
    if (section.connection > 0) ++section.connection;
  }
  return options;
}

TcpConnection AcceptPastTheTapsTry(TcpListener& listener, int timeoutMs) {
  TcpConnection tapsTry = listener.AcceptWithin(timeoutMs);
  EXPECT_TRUE(tapsTry.open()) << "the tap tried the host at its start";
  EXPECT_TRUE(tapsTry.WaitForClose(timeoutMs)) << "the tap's try ends at once";
  return listener.AcceptWithin(timeoutMs);
}

host::HostOptions AllProtocols() {
  host::HostOptions options;
  options.approvalPort = 0;
  options.framedPort = 0;
  options.settlementPort = 0;
  return options;
}

std::string MakeTemporaryFolder() {
  namespace fs = std::filesystem;
  // The counter separates names made within one process, even from several threads; the clock
  // value makes a clash with another process unlikely.
  static std::atomic<int> sequence{0};
  const auto stamp = std::chrono::steady_clock::now().time_since_epoch().count();
  for (int attempt = 0; attempt < 100; ++attempt) {
    const fs::path folder =
        fs::temp_directory_path() /
        ("zepra-tools-" + std::to_string(stamp) + "-" + std::to_string(sequence++));
    std::error_code error;
    // create_directory returns false for a folder that already exists, so a taken name leads to
    // another attempt with the next number.
    if (fs::create_directory(folder, error)) return folder.string();
  }
  ADD_FAILURE() << "no temporary folder";
  return fs::temp_directory_path().string();
}

std::string ReadFile(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string SettlementFile(int count) {
  std::string file;
  for (int i = 1; i <= count; ++i) {
    std::string line = "LINE" + std::to_string(i);
    // Pads to 150 bytes; with CR LF a line takes 152, so 13 lines make 1976 bytes.
    line.resize(150, ' ');
    file += line + "\r\n";
  }
  return file;
}

std::optional<Bytes> ReceiveExactly(TcpConnection& connection, std::size_t count,
                                    int timeoutMs) {
  Bytes bytes;
  if (connection.ReadExactly(count, timeoutMs, bytes) != ReadStatus::kByte) return std::nullopt;
  return bytes;
}

}  // namespace zepra::tools::testing
