"""Python binding of the ZEPRA card-payment library (libzepra.so.1 on Linux, ZEPRA.dll on
Windows).

Two layers:

- `Library`: str in and out (code page 949 on the wire), failures raised as `HostError`,
  `CardError` or `ZepraError` carrying the library's text and the `Outcome`;
- `load()` / `Zepra`: the 17 functions with bytes and result values as the function
  reference gives them, and `Zepra.raw`, the ctypes library itself.

The library file: the argument, else the environment variable ZEPRA_LIBRARY, else the
versioned name (libzepra.so.1, ZEPRA.dll) on the system's search path.
"""
from ._pythonic import CardError, HostError, Library, SerialPort, ZepraError
from ._raw import (COMPLETE, CRYPT_BAD_CHARACTER, CRYPT_BAD_INDEX, CRYPT_BAD_MODE, CRYPT_DONE,
                   CRYPT_NO_SEPARATOR, CRYPT_NULL_ARGUMENT, HCDCV_FIELD_SIZE, HCDCV_MAX_LENGTH,
                   HEADER_PREFIX_SIZE, MAX_WRITE_LENGTH, MESSAGE_BUFFER_SIZE, NOT_SENT,
                   REPLY_BUFFER_SIZE, RESULT_TEXT_MIN, RESULT_TEXT_PATH_EXTRA, SCRAMBLE,
                   TO_CP949, TO_JOHAB, TRACK_SIZE, TRANSFER_SPEC_SIZE, UNKNOWN, UNSCRAMBLE,
                   BitnessError, Outcome, Zepra, default_library_path, failure_reply, load,
                   outcome)

__version__ = "1.1.0"

__all__ = [
    "Library", "SerialPort", "ZepraError", "HostError", "CardError", "Outcome", "load", "Zepra",
    "failure_reply", "outcome", "default_library_path", "BitnessError", "COMPLETE", "NOT_SENT",
    "UNKNOWN", "CRYPT_DONE", "CRYPT_BAD_MODE", "CRYPT_BAD_INDEX", "CRYPT_NO_SEPARATOR",
    "CRYPT_BAD_CHARACTER", "CRYPT_NULL_ARGUMENT", "SCRAMBLE", "UNSCRAMBLE", "TO_JOHAB",
    "TO_CP949", "REPLY_BUFFER_SIZE", "MESSAGE_BUFFER_SIZE", "MAX_WRITE_LENGTH",
    "HCDCV_FIELD_SIZE", "HCDCV_MAX_LENGTH", "TRACK_SIZE", "HEADER_PREFIX_SIZE",
    "TRANSFER_SPEC_SIZE", "RESULT_TEXT_MIN", "RESULT_TEXT_PATH_EXTRA",
]
