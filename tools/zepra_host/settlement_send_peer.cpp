// Host side of a file send: FT01, FT02 blocks and FT03, each answered with FT12 or FT13,
// the records kept in the inbox.
#include <algorithm>

#include "tools/common/settlement_wire.h"
#include "tools/zepra_host/settlement_folder.h"
#include "tools/zepra_host/settlement_peer.h"

namespace zepra::tools::host {
namespace {

// Takes the library's messages one at a time, and answers each before reading the next. The
// records of a block go into the inbox file as they come, and `received` counts them for the
// answers and for the final check. The file gets its final name only after the counts have agreed
// and FT13 has gone out. Each way out of the loop leads to the same wait for the library to close.
constexpr const char* kSizeDiffersCode = "0001";  // the record count does not add up

}  // namespace

// The library sends a file: every message it sends is answered.
void ServeFileSend(PeerSession& session, const Bytes& request,
                   const SettlementFolders& folders) {
  const Behaviour& behaviour = session.behaviour();
  const std::string prefix(PrefixOf(request));
  const long announced = CountOf(request);
  InboxFile inbox(folders.inbox, RequestedFileName(request));
  session.Note("file send of " + std::to_string(announced) + " records" +
               (inbox.open() ? ", kept as " + RequestedFileName(request) : ""));
  long received = 0;
  int libraryMessages = 1;
  Bytes message = request;
  for (;;) {
    if (behaviour.ft09 && behaviour.ft09->at == libraryMessages) {
      session.Note("answering with FT09 " + behaviour.ft09->code + " as the scenario asks");
      session.Send(ResultMessage(prefix, "FT09", behaviour.ft09->code));
      break;
    }
    const std::string_view code = CodeOf(message);
    if (code == "FT02") {
      const int count = BlockCountOf(message);
      const std::size_t usable = std::min<std::size_t>(count < 0 ? 0 : count, kRecordsPerBlock);
      if (count < 0 || static_cast<std::size_t>(count) > kRecordsPerBlock) {
        session.Note("the block count is not 00 to 06");
      }
      for (std::size_t r = 0; r < usable; ++r) {
        const Bytes record =
            message.substr(kRecordAreaOffset + r * kBlockRecordLength, kBlockRecordLength);
        if (record.back() != kLf)
          session.Note("record " + std::to_string(received + 1) + " does not end with LF");
        inbox.Append(record);
        ++received;
      }
    } else if (code == "FT03") {
      const long total = CountOf(message);
      if (total != received || total != announced) {
        session.Note("the end announces " + std::to_string(total) + " records, " +
                     std::to_string(received) + " came: FT09 " + kSizeDiffersCode);
        session.Send(ResultMessage(prefix, "FT09", kSizeDiffersCode));
        break;
      }
      // Kept before the end is acknowledged, as a host commits before it answers: the
      // library's next call (a receive of this very file, say) may come on another
      // connection, served beside this one, as soon as it has the answer.
      const std::string kept = inbox.Finish();
      session.Note("file received whole: " + std::to_string(received) + " records" +
                   (kept.empty() ? "" : " in " + kept));
      session.Send(SettlementMessage(prefix, received, "FT13"));
      break;
    } else if (code != "FT01") {
      session.Note("unexpected message code in a file send");
      break;
    }
    if (!session.Send(SettlementMessage(prefix, received, "FT12"))) break;
    auto next = session.ReadExactly(kSettlementMessageLength);
    if (!next) break;
    message = *next;
    ++libraryMessages;
  }
  session.AwaitClose();
}

}  // namespace zepra::tools::host
