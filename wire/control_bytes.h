// The control bytes of both links, the host's TCP link and the terminal's serial line.
#pragma once

namespace zepra::wire {

inline constexpr unsigned char kStx = 0x02;  // a terminal message begins
inline constexpr unsigned char kEtx = 0x03;  // a text ends (a frame's check bytes follow)
inline constexpr unsigned char kEot = 0x04;  // the host closes an approval
inline constexpr unsigned char kEnq = 0x05;  // the host is ready for a frame
inline constexpr unsigned char kAck = 0x06;  // taken as sent
inline constexpr unsigned char kLf = 0x0A;
inline constexpr unsigned char kCr = 0x0D;
inline constexpr unsigned char kNak = 0x15;  // not taken: send it again

}  // namespace zepra::wire
