// A line of text built in a buffer of fixed size: what does not fit is cut, never grown.
#pragma once

#include <charconv>
#include <concepts>
#include <cstddef>
#include <cstring>
#include <string_view>

namespace zepra::trace {

class LineBuilder {
 public:
  void Reset(char* buffer, std::size_t capacity) {
    buffer_ = buffer;
    capacity_ = capacity;
    length_ = 0;
    cut_ = false;
  }
  void Put(char c) {
    if (length_ < capacity_) {
      buffer_[length_++] = c;
    } else {
      cut_ = true;
    }
  }
  void Put(std::string_view text) {
    if (text.size() <= capacity_ - length_) {
      std::memcpy(buffer_ + length_, text.data(), text.size());
      length_ += text.size();
      return;
    }
    for (const char c : text) Put(c);
  }
  // Room for `count` more characters at once: their place, to be filled whole, or null
  // (nothing taken) when fewer fit.
  char* Take(std::size_t count) {
    if (count > capacity_ - length_) return nullptr;
    char* const at = buffer_ + length_;
    length_ += count;
    return at;
  }
  // The number in decimal.
  void PutNumber(std::integral auto value) {
    char digits[24];  // a 64-bit number's 20 digits and its sign
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
  }
  // "0x" and at least `digits` lower-case hex digits.
  void PutHexNumber(unsigned long long value, int digits);

  std::size_t length() const { return length_; }
  bool cut() const { return cut_; }

 private:
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  bool cut_ = false;
};

}  // namespace zepra::trace
