// A line of text built in a buffer of fixed size: what does not fit is cut, never grown.
#pragma once

#include <cstddef>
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
    for (const char c : text) Put(c);
  }
  void PutDecimal(long long value);
  void PutUnsigned(unsigned long long value);
  // "0x" and at least `digits` lower-case hex digits.
  void PutHexNumber(unsigned long long value, int digits);

  const char* data() const { return buffer_; }
  std::size_t length() const { return length_; }
  std::size_t room() const { return capacity_ - length_; }
  bool cut() const { return cut_; }

 private:
  char* buffer_ = nullptr;
  std::size_t capacity_ = 0;
  std::size_t length_ = 0;
  bool cut_ = false;
};

}  // namespace zepra::trace
