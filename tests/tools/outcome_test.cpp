// The outcome class of every result and failure text of the four host exchanges, from the
// library's own failure replies and texts: a text the library changes is caught here. The
// library's own classes (the last line of its trace) must be the same as the command's.
#include "tools/zepra_cli/outcome.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "edi/transfer_failure.h"
#include "exports/failure_reply.h"
#include "exports/failure_texts.h"
#include "exports/settlement_result_text.h"
#include "exports/settlement_texts.h"
#include "hostlink/exchange_outcome.h"
#include "tools/common/approval_wire.h"

namespace zepra::tools::cli {
namespace {

using hostlink::ExchangeOutcome;
using hostlink::FailureCode;

// The library's class in the command's terms.
Outcome OfLibrary(ExchangeOutcome outcome) {
  switch (outcome) {
    case ExchangeOutcome::kComplete:
      return Outcome::kComplete;
    case ExchangeOutcome::kNotSent:
      return Outcome::kNotSent;
    case ExchangeOutcome::kUnknown:
      break;
  }
  return Outcome::kUnknown;
}

TEST(Outcome, ApprovalFailuresByTheLibrarysFailureReplies) {
  struct Case {
    FailureCode code;
    Outcome outcome;
  };
  const Case cases[] = {
      {FailureCode::kSocketStart, Outcome::kNotSent},
      {FailureCode::kOpenSocket, Outcome::kNotSent},
      {FailureCode::kHostSend, Outcome::kNotSent},
      {FailureCode::kReadFromHost, Outcome::kUnknown},
      {FailureCode::kTimeout, Outcome::kUnknown},
      {FailureCode::kAckSend, Outcome::kUnknown},
      {FailureCode::kReadEot, Outcome::kUnknown},
  };
  // The three kinds of failure reply: the code at 44, at 75, and the text alone.
  const std::string requests[] = {"1200TERM0001 4111111111111111 000000012000",
                                  "3000TERM0001 4111111111111111 000000012000", "9000TERM0001"};
  for (const auto& request : requests) {
    for (const auto& c : cases) {
      // A reply that had arrived before the failure stays beyond the failure reply.
      std::string reply(2048, 'R');
      exports::MakeFailureReply(request.c_str(), reply.data(), c.code);
      EXPECT_EQ(ClassifyApproval(0, request, reply), c.outcome)
          << request << " XX0" << static_cast<char>(c.code);
    }
  }
  for (const auto& c : cases) {
    EXPECT_EQ(OfLibrary(hostlink::ApprovalOutcome(c.code)), c.outcome)
        << "the library's trace, XX0" << static_cast<char>(c.code);
  }
  std::string record(2048, '\0');
  exports::MakeFailureReply(requests[0].c_str(), record.data(), FailureCode::kTimeout);
  EXPECT_EQ(FailureReplyCode(requests[0], record), "XX06");
  EXPECT_EQ(FailureReplyText(requests[0], record), "Read From Host Timeout");
  EXPECT_EQ(ClassifyApproval(1, requests[0], record), Outcome::kComplete)
      << "result 1: the host's reply, whatever it says";
  EXPECT_EQ(ClassifyApproval(0, requests[2], std::string(2048, 'X')), Outcome::kUnknown)
      << "a failure reply that is none of the library's leaves the outcome open";
}

TEST(Outcome, FramedFailureTexts) {
  using hostlink::FramedError;
  struct Case {
    FramedError error;
    Outcome outcome;
  };
  const Case cases[] = {
      {FramedError::kSocketStart, Outcome::kNotSent},
      {FramedError::kOpenSocket, Outcome::kNotSent},
      {FramedError::kNoEnq, Outcome::kNotSent},
      {FramedError::kHostSend, Outcome::kNotSent},
      {FramedError::kTimeout, Outcome::kUnknown},
      {FramedError::kReceive, Outcome::kUnknown},
      {FramedError::kNakLimit, Outcome::kUnknown},
      {FramedError::kCheckLimit, Outcome::kUnknown},
  };
  for (const auto& c : cases) {
    const std::string_view text = exports::FramedFailureText(c.error);
    std::string reply(2048, '\0');
    reply.replace(0, text.size(), text);
    EXPECT_EQ(ClassifyFramed(0, reply), c.outcome) << text;
    EXPECT_EQ(OfLibrary(hostlink::FramedOutcome(c.error)), c.outcome)
        << "the library's, " << text;
  }
  EXPECT_EQ(ClassifyFramed(1, "\x02REPLY\x03\x12\x34"), Outcome::kComplete);
}

TEST(Outcome, FileTransferTexts) {
  using Error = edi::TransferError;
  // Each way a transfer ends, with the text the export writes for it: the tools read the
  // text, the library the end, and both must give the same outcome.
  struct Case {
    edi::TransferFault fault;
    Outcome outcome;
  };
  std::vector<Case> send = {
      {Error::kSocketStartError, Outcome::kNotSent},
      {Error::kOpenSocketError, Outcome::kNotSent},
      {Error::kFileOpenError, Outcome::kNotSent},
      {Error::kFileReadError, Outcome::kNotSent},
      {Error::kFileTooLarge, Outcome::kNotSent},
      {edi::FileFormatFault(3), Outcome::kNotSent},
      {Error::kHostSendError, Outcome::kNotSent},
      {Error::kGoAheadTimeOut, Outcome::kNotSent},
      {Error::kGoAheadError, Outcome::kNotSent},
      {edi::HostRefusal(reinterpret_cast<const unsigned char*>("9999")), Outcome::kNotSent},
      {Error::kSendDoneTimeOut, Outcome::kUnknown},  // FT03 went out
      {Error::kSendDoneError, Outcome::kUnknown},
  };
  for (const auto& entry : exports::ResultCodeTable) {
    // an FT09 awaiting FT12
    send.push_back({edi::HostRefusal(reinterpret_cast<const unsigned char*>(entry.code.data())),
                    Outcome::kNotSent});
  }
  exports::DetailedText detail;
  for (const auto& c : send) {
    const std::string text(exports::FailureText(c.fault, "/data/settle.dat", detail));
    EXPECT_EQ(ClassifyFileSend(0, text), c.outcome) << text;
    EXPECT_EQ(OfLibrary(edi::TransferOutcome(c.fault)), c.outcome) << "the library's, " << text;
  }
  EXPECT_EQ(ClassifyFileSend(1, exports::kSendComplete), Outcome::kComplete);

  for (const Error error :
       {Error::kHostBlockTimeOut, Error::kHostBlockError, Error::kFileWriteError,
        Error::kHostSendError, Error::kOpenSocketError}) {
    const std::string text(exports::FailureText(error, "/data/settle.dat", detail));
    EXPECT_EQ(ClassifyFileReceive(0, text), Outcome::kNotSent) << text;
    EXPECT_EQ(OfLibrary(edi::TransferOutcome(error)), Outcome::kNotSent) << text;
  }
  EXPECT_EQ(ClassifyFileReceive(1, exports::kReceiveComplete), Outcome::kComplete);
}

}  // namespace
}  // namespace zepra::tools::cli
