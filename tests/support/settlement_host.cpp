// A scripted settlement host on the loopback peer.
#include "tests/support/settlement_host.h"

#include <algorithm>
#include <cstdio>

#include "tests/support/settlement_data.h"

namespace zepra::testing::settlement {
namespace {

std::string Spaces() { return std::string(kMessageSize, ' '); }

}  // namespace

std::string HostMessage(std::string_view code) {
  std::string message = Spaces();
  message.replace(20, 4, code);
  return message;
}

std::string SendRefused(std::string_view resultCode) {
  std::string message = HostMessage("FT09");
  message.replace(24, 4, resultCode);
  return message;
}

std::string ReceiveRefused(std::string_view resultCode) {
  std::string message = HostMessage("FR09");
  message.replace(24, 2, "99");
  message.replace(26, 4, resultCode);
  return message;
}

std::string DataBlock(std::string_view countField, std::string_view recordText) {
  std::string message = HostMessage("FR12");
  message.replace(24, 2, countField);
  message.replace(26, std::min<std::size_t>(recordText.size(), 906), recordText.substr(0, 906));
  return message;
}

int BlocksFor(int records) { return records <= 6 ? 1 : records / 6 + 1; }

std::vector<PeerStep> TakesFile(int blocks) {
  std::vector<PeerStep> script{peer::Expect(kMessageSize)};
  for (int i = 0; i < blocks; ++i) {
    script.push_back(peer::Send(HostMessage("FT12")));
    script.push_back(peer::Expect(kMessageSize));
  }
  script.push_back(peer::Send(HostMessage("FT12")));
  script.push_back(peer::Expect(kMessageSize));
  script.push_back(peer::Send(HostMessage("FT13")));
  script.push_back(peer::ExpectClosed());
  return script;
}

std::vector<PeerStep> ServesFile(const std::vector<std::string>& hostBlocks) {
  std::vector<PeerStep> script{peer::Expect(kMessageSize)};
  for (const auto& block : hostBlocks) {
    script.push_back(peer::Send(block));
    script.push_back(peer::Expect(kMessageSize));
  }
  script.push_back(peer::Send(HostMessage("FR13")));
  script.push_back(peer::Expect(kMessageSize));
  script.push_back(peer::ExpectClosed());
  return script;
}

std::vector<std::string> BlocksOfFile(int records) {
  std::vector<std::string> blocks;
  for (int first = 0; first < records; first += 6) {
    const int count = std::min(6, records - first);
    char field[3];
    std::snprintf(field, sizeof field, "%02d", count);
    blocks.push_back(DataBlock(field, BlockText(first, count)));
  }
  return blocks;
}

}  // namespace zepra::testing::settlement
