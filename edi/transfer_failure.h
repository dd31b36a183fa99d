// Why a settlement transfer failed, as the transfers report it. The result texts are the
// exports' (exports/settlement_result_text.h): the transfers only say what happened.
#pragma once

#include <array>
#include <cstdint>
#include <optional>

#include "edi/edi_message.h"
#include "hostlink/exchange_outcome.h"

namespace zepra::edi {

enum class TransferError {
  kSocketStartError,  // the socket library did not start
  kOpenSocketError,   // no connection to the host
  kFileOpenError,     // the file did not open (or is no regular file)
  kFileReadError,     // the file could not be counted or read
  kFileFormatError,   // a line that is no 152-byte line: TransferFault::badLine
  kFileTooLarge,      // more records than a six-digit count carries, either way
  kFileWriteError,    // a received block did not go into the file, or the flush failed
  kHostSendError,     // a message did not go out whole
  kGoAheadTimeOut,    // no "FT12" began in time
  kGoAheadError,      // no "FT12" came whole, or another code came
  kSendDoneTimeOut,   // no "FT13" began in time
  kSendDoneError,     // no "FT13" came whole, or another code came
  kHostBlockTimeOut,  // no "FR12" or "FR13" began in time
  kHostBlockError,    // none came whole, or another code came
  kHostRefused,       // "FT09" or "FR09": TransferFault::hostCode
};

struct TransferFault {
  // A fault is its error; the details belong to two of them only.
  TransferFault(TransferError why) : error(why) {}  // NOLINT(google-explicit-constructor)

  TransferError error;
  std::int64_t badLine = 0;                                // kFileFormatError, from 1
  std::array<unsigned char, kResultCodeWidth> hostCode{};  // kHostRefused

  friend bool operator==(const TransferFault&, const TransferFault&) = default;
};

// Nothing when the transfer, or one step of it, went well.
using TransferFailure = std::optional<TransferFault>;

inline TransferFault FileFormatFault(std::int64_t badLine) {
  TransferFault fault(TransferError::kFileFormatError);
  fault.badLine = badLine;
  return fault;
}

// The host's refusal with its four-byte result code.
inline TransferFault HostRefusal(const unsigned char* resultCode) {
  TransferFault fault(TransferError::kHostRefused);
  for (std::size_t i = 0; i < fault.hostCode.size(); ++i) fault.hostCode[i] = resultCode[i];
  return fault;
}

// The outcome class of a transfer that ended with `failure` (nothing: complete): only the
// wait for "FT13", after the end of a file sent, leaves the host's side unknown.
inline hostlink::ExchangeOutcome TransferOutcome(const TransferFailure& failure) {
  if (!failure) return hostlink::ExchangeOutcome::kComplete;
  if (failure->error == TransferError::kSendDoneTimeOut ||
      failure->error == TransferError::kSendDoneError) {
    return hostlink::ExchangeOutcome::kUnknown;
  }
  return hostlink::ExchangeOutcome::kNotSent;
}

// Told how a transfer ended, once, while its session is still open: what the export writes
// then (the result text) shows in the trace before the session's end.
using TransferEndListener = hostlink::ExchangeEndListener<TransferFailure>;

}  // namespace zepra::edi
