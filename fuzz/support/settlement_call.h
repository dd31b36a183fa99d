// What a caller hands a settlement export under the fuzzers: the header prefix and the
// transfer spec at exactly their documented sizes with no terminator, and a result text of
// its 33 bytes (the longest fixed text) with guard bytes behind it.
#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

#include "fuzz/support/guarded_buffer.h"
#include "zepra.h"

namespace zepra::fuzz {

class SettlementCall {
 public:
  static constexpr std::size_t kResultTextSize = 33;
  using Export = int(ZEPRA_CALL*)(const char*, int, const char*, const char*, const char*,
                                  char*);

  // The export on a host at 10.0.0.1:7000 (the fake sockets take any address).
  int Run(Export transfer, const char* filePath) {
    return transfer("10.0.0.1", 7000, headerPrefix_.data(), filePath, transferSpec_.data(),
                    resultText_.chars());
  }
  // Whether the export wrote nothing past the result text's 33 bytes.
  bool ResultTextInBounds() { return resultText_.GuardIntact(); }

 private:
  static std::vector<char> Unterminated(std::string_view text) {
    return {text.begin(), text.end()};
  }
  std::vector<char> headerPrefix_ = Unterminated("ZEPRA12345");
  std::vector<char> transferSpec_ = Unterminated("E..20261222");
  GuardedBuffer resultText_{kResultTextSize, '#'};
};

}  // namespace zepra::fuzz
