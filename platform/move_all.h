// The loop of both backends that moves a whole buffer through calls that may each move
// only part of it (a file read or write, a socket send).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace zepra::platform {

// Moves `bytes` piece by piece: `step` is given the part not yet moved and returns how
// many bytes of it it moved, 0 when no more will move (the end of a file), or < 0 when
// it failed. Returns the count moved, fewer than bytes.size() only when a step moved
// nothing; -1 when a step failed (what it left in errno or GetLastError tells why).
template <typename Byte, typename Step>
std::int64_t MoveAll(std::span<Byte> bytes, Step step) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    const std::int64_t moved = step(bytes.subspan(done));
    if (moved < 0) return -1;
    if (moved == 0) break;
    done += static_cast<std::size_t>(moved);
  }
  return static_cast<std::int64_t>(done);
}

}  // namespace zepra::platform
