// A scripted settlement host on the loopback peer.
#include "tests/support/settlement_host.h"

#include <algorithm>

#include "tests/support/settlement_data.h"

namespace zepra::testing::settlement {

// Builds the host's messages and arranges them into scripts that a LoopbackPeer plays. TakesFile
// and ServesFile script the two directions of a transfer, and BlocksOfFile makes the blocks that
// ServesFile sends. After the run, AcknowledgedRecords reads the result from what the peer
// received.
std::string HostMessage(std::string_view code) { return tools::SettlementMessage(code); }

std::string SendRefused(std::string_view resultCode) {
  std::string message = HostMessage("FT09");
  tools::PutResultCode(message, resultCode);
  return message;
}

std::string ReceiveRefused(std::string_view resultCode) {
  std::string message = HostMessage("FR09");
  tools::PutBlockCount(message, 99);  // where "FT09" has its code: it must not count here
  tools::PutResultCode(message, resultCode);
  return message;
}

std::string DataBlock(std::string_view countField, std::string_view recordText) {
  std::string message = HostMessage("FR12");
  // The count is put in as given, so it may disagree with recordText. A field of another width
  // than kBlockCountWidth would shift everything after it.
  message.replace(tools::kBlockCountOffset, tools::kBlockCountWidth, countField);
  tools::PutRecords(message, recordText);
  return message;
}

int BlocksFor(int records) { return tools::DataBlocksFor(records); }

std::vector<PeerStep> TakesFile(int blocks) {
  std::vector<PeerStep> script{peer::Expect(kMessageSize)};
  // For 2 blocks the script expects 4 messages: the opening one, one per block, and one answering
  // the extra "FT12" after the loop.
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
  const int perBlock = static_cast<int>(tools::kRecordsPerBlock);
  for (int first = 0; first < records; first += perBlock) {
    // The last block takes what remains: one record more than perBlock gives a full block and a
    // block of 1. Zero records give no blocks.
    const int count = std::min(perBlock, records - first);
    std::string block = HostMessage("FR12");
    tools::PutBlockCount(block, count);
    tools::PutRecords(block, BlockText(first, count));
    blocks.push_back(block);
  }
  return blocks;
}

int AcknowledgedRecords(const LoopbackPeer& host) {
  int records = 0;
  for (const auto& message : host.received) {
    if (message.size() == tools::kSettlementMessageLength && tools::CodeOf(message) == "FR02") {
      // Overwritten, not summed: the last "FR02" decides, and without one the result stays 0.
      records = static_cast<int>(tools::CountOf(message));
    }
  }
  return records;
}

}  // namespace zepra::testing::settlement
