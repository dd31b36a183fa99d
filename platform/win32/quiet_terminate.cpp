// What ends ZEPRA.dll's process when an exception is never caught: std::abort, without the
// C++ runtime's default words about the exception on stderr. That default spells the
// exception's type out with the runtime's demangler and printf, about a sixth of the DLL,
// for a console that a point-of-sale program does not have. The library lets no exception
// out of an exported call, so this is the last resort of a fault, as the default is. Linked
// into the DLL alone: the runtime's own handler is then never taken from libstdc++.
#include <cstdlib>
#include <exception>  // declares the handler

namespace __gnu_cxx {

void __verbose_terminate_handler() { std::abort(); }

}  // namespace __gnu_cxx
