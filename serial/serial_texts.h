// The texts that the serial terminal link shows to the user or hands to the debugger.
#pragma once

namespace zepra::serial {

// Caption of the message box when a port cannot be opened; its text is the port's name.
inline constexpr char kPortOpenErrorCaption[] = "Port Open Error in DLL";
// The port's name in that message box.
inline constexpr char kPortNameFormat[] = "COM%d";
// Text and caption of the message box when a waited-for read or write fails.
inline constexpr char kCommErrorFormat[] = "<CE-%u>";
// Debug text when a read has to wait: line feed, carriage return, then the words.
inline constexpr char kIoPendingText[] = "\n\rIO Pending";

}  // namespace zepra::serial
