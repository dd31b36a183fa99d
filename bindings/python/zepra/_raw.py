"""The ctypes layer of the ZEPRA binding: the 17 functions with buffers sized for each call.

    import zepra
    lib = zepra.load()                       # or zepra.load("/opt/zepra/lib/libzepra.so.1")
    ok, reply = lib.data_process("10.0.0.5", 9100, b"1...request...")
    high, low, packed = lib.make_crc("313233343536373839")

`load()` takes the file from the argument, else from the environment variable
ZEPRA_LIBRARY, else "ZEPRA.dll" (Windows, loaded as stdcall with WinDLL) or
"libzepra.so.1" (Linux, CDLL: the name the runtime package installs, found through the
system's library cache). The DLL must match the Python: bin/x86/ZEPRA.dll for a 32-bit Python,
bin/x64/ZEPRA.dll for a 64-bit one; `load()` checks and names the fix (BitnessError).
Every method sizes its buffers as the library requires and returns Python bytes; `lib.raw`
is the ctypes library with typed functions for direct calls. Texts may be given as bytes or
str; str is encoded in code page 949, the library's encoding.

After a failure, `outcome()` tells whether to retry or to reverse: Outcome.COMPLETE (0),
NOT_SENT (1, safe to retry) or UNKNOWN (2, the request went out and no whole answer came
back: reverse or inquire), the numbers of the zepra command's exit status.
"""

import ctypes
import enum
import os
import socket
import struct
from typing import Any, Callable, Dict, List, Optional, Tuple, Union

Text = Union[str, bytes, bytearray]

__all__ = ["load", "Zepra", "failure_reply", "outcome", "BitnessError", "Outcome",
           "COMPLETE", "NOT_SENT", "UNKNOWN", "default_library_path"]

# Buffer sizes the library requires of its caller.
REPLY_BUFFER_SIZE = 1025  # DataProcess, wDataProcess
MESSAGE_BUFFER_SIZE = 1024  # VBReadComm: a terminal message, ETX included
MAX_WRITE_LENGTH = 1023  # VBWriteCommBlock: the message without its LRC byte
HCDCV_FIELD_SIZE = 128  # Hcdcv: hex text of at most 64 bytes
HCDCV_MAX_LENGTH = 64
TRACK_SIZE = 40  # cryptCard: source and target
HEADER_PREFIX_SIZE = 10  # EDI: bytes read from headerPrefix
TRANSFER_SPEC_SIZE = 11  # EDI: bytes read from transferSpec
RESULT_TEXT_MIN = 33  # EDI: the longest fixed result text
RESULT_TEXT_PATH_EXTRA = 17  # EDI: "File Open Error(" + path + ")"

# cryptCard results. -4: a character that cannot be scrambled (an account character that
# is not a hex digit, a date character that is not a digit, letter or space), or a text
# that scrambling cannot have produced; target is all zero bytes.
CRYPT_DONE, CRYPT_BAD_MODE, CRYPT_BAD_INDEX, CRYPT_NO_SEPARATOR = 0, -1, -2, -3
CRYPT_BAD_CHARACTER = -4
CRYPT_NULL_ARGUMENT = -5  # source or target is null (None); target untouched
SCRAMBLE, UNSCRAMBLE = 1, 2
# Hcdcv directions.
TO_JOHAB, TO_CP949 = 0, 1

_ENCODING = "cp949"

_c_int = ctypes.c_int
_c_uint = ctypes.c_uint
_text = ctypes.c_char_p  # zero-terminated input text
_buffer = ctypes.POINTER(ctypes.c_char)  # caller-owned byte buffer
_byte_out = ctypes.POINTER(ctypes.c_ubyte)
_window = ctypes.c_void_p

_PROTOTYPES: Dict[str, Tuple[Any, List[Any]]] = {
    "DataProcess": (_c_int, [_text, _c_int, _text, _buffer]),
    "wDataProcess": (_c_int, [_text, _c_int, _text, _buffer]),
    "PingHost": (_c_uint, [_c_uint, _c_uint]),
    "Check_CRC": (_c_int, [_byte_out, _byte_out, _buffer, _c_int]),
    "make_CRC": (_c_int, [_byte_out, _byte_out, _buffer, _c_int]),
    "Check_LRC": (_c_int, [_buffer, _c_int, _buffer]),
    "OpenConnection": (_c_int, [_window, _c_int, _c_int, _c_int, _text, _text]),
    "CloseConnection": (_c_int, [_window, _c_int]),
    "ReadCommBlock": (_c_int, [_window, _buffer, _c_int, _c_int]),
    "WriteCommBlock": (_c_int, [_window, _buffer, _c_int, _c_int]),
    "ReadComm": (_c_int, [_window, _c_int, ctypes.c_void_p]),
    "VBReadComm": (_c_int, [_window, _c_int, _buffer]),
    "VBWriteCommBlock": (_c_int, [_window, _buffer, _c_int, _c_int]),
    "Hcdcv": (_c_int, [_c_int, _buffer, _buffer, _c_int]),
    "cryptCard": (_c_int, [_c_int, _c_int, _buffer, _buffer]),
    "EDISendDataProcess": (_c_int, [_text, _c_int, _text, _text, _text, _buffer]),
    "EDIRecvDataProcess": (_c_int, [_text, _c_int, _text, _text, _text, _buffer]),
}


def _bytes(value: Text) -> bytes:
    if isinstance(value, str):
        return value.encode(_ENCODING)
    return bytes(value)


def _until_zero(raw: bytes) -> bytes:
    end = raw.find(b"\0")
    return raw if end < 0 else raw[:end]


def _filled(data: bytes, size: int) -> Any:
    """A ctypes buffer of `size` bytes holding `data` and zero bytes after it."""
    buffer = ctypes.create_string_buffer(size)
    ctypes.memmove(buffer, data, len(data))
    return buffer


# ---- What a failed call means for the transaction ---------------------------------------

class Outcome(enum.IntEnum):
    """What a host call's result means for the transaction; the values are the exit
    statuses of the zepra command and the numbers the integration guide gives."""
    COMPLETE = 0  # the host answered: its reply, approved or declined, is in the buffer
    NOT_SENT = 1  # the request never went out whole: safe to retry
    UNKNOWN = 2  # it went out and no whole answer came back: reverse or inquire


COMPLETE, NOT_SENT, UNKNOWN = Outcome.COMPLETE, Outcome.NOT_SENT, Outcome.UNKNOWN

# DataProcess failure reply codes: the request did not go out whole (XX01, XX03, XX04) or
# it did and no whole answer came back (XX05 to XX08).
_APPROVAL_NOT_SENT_CODES = (b"XX01", b"XX03", b"XX04")
_APPROVAL_UNKNOWN_CODES = (b"XX05", b"XX06", b"XX07", b"XX08")
# The texts of those codes, which a request of another kind gets alone at offset 0.
_APPROVAL_TEXTS = {
    b"Socket Start Error.": NOT_SENT, b"Open Socket Error.": NOT_SENT,
    b"Host Send Error.": NOT_SENT, b"Read From Host Error.": UNKNOWN,
    b"Read From Host Timeout": UNKNOWN, b"Host ACK Send Error.": UNKNOWN,
    b"Read EOT From Host Error.": UNKNOWN,
}
# wDataProcess failure texts: the host never took a whole frame, or it may have.
_FRAMED_TEXTS = {
    b"Socket Start Error": NOT_SENT, b"Open Socket Error": NOT_SENT,
    b"WAIT ENQ ERROR": NOT_SENT, b"Host Send Error": NOT_SENT,
    b"wReadFromHost TimeOut": UNKNOWN, b"RECV_DATA ERROR": UNKNOWN,
    b"CRC CHECK ERROR": UNKNOWN, b"CRC Check ERROR": UNKNOWN,
}
# EDISendDataProcess: only these failures come after the end of the file (FT03) went out;
# every other one, the host's own result texts included, leaves it unsent.
_SEND_UNKNOWN_TEXTS = (b"wReadFromHost TimeOut", b"WAIT FT13 ERROR")


def outcome(function: str, result: int, buffer: Text, request: Text = b"") -> Outcome:
    """What a call's result and buffer mean: COMPLETE, NOT_SENT or UNKNOWN.

    function: "DataProcess", "wDataProcess", "EDISendDataProcess" or "EDIRecvDataProcess";
    buffer: the reply buffer or resultText as the call left it (bytes); request: the
    request text of DataProcess, whose first bytes decide where the reply code stands.
    A failure this does not recognise counts as UNKNOWN: reversing is the safe answer.
    After a failed EDIRecvDataProcess (always NOT_SENT) cut the local file back to its size
    before the call before retrying, or the records already received are appended twice.
    """
    data = _bytes(buffer)
    if result == 1:
        return COMPLETE
    if function == "DataProcess":
        request_bytes = _bytes(request)
        if request_bytes[:1] in (b"1", b"2") or request_bytes[:2] == b"30":
            offset = 44 if request_bytes[:1] in (b"1", b"2") else 75
            code = data[offset:offset + 4]
            if code in _APPROVAL_NOT_SENT_CODES:
                return NOT_SENT
            return UNKNOWN
        # The text alone, over the start of whatever reply had arrived.
        for text, meaning in _APPROVAL_TEXTS.items():
            if data.startswith(text):
                return meaning
        return UNKNOWN
    if function == "wDataProcess":
        for text, meaning in _FRAMED_TEXTS.items():
            if data.startswith(text):
                return meaning
        return UNKNOWN
    if function == "EDISendDataProcess":
        return UNKNOWN if _until_zero(data) in _SEND_UNKNOWN_TEXTS else NOT_SENT
    if function == "EDIRecvDataProcess":
        return NOT_SENT
    raise ValueError(function + " has no outcome: it is not a host exchange")


class BitnessError(OSError):
    """The library file is built for the other bitness than this Python."""


def _image_bits(path: str) -> Optional[int]:
    """32 or 64 for a PE (DLL) or ELF file, None when it cannot be told."""
    try:
        with open(path, "rb") as image:
            head = image.read(4096)
    except OSError:
        return None
    if head[:4] == b"\x7fELF":
        return {1: 32, 2: 64}.get(head[4])
    if head[:2] == b"MZ" and len(head) >= 0x40:
        (offset,) = struct.unpack_from("<I", head, 0x3C)
        if head[offset:offset + 4] == b"PE\0\0":
            (machine,) = struct.unpack_from("<H", head, offset + 4)
            return {0x014C: 32, 0x8664: 64, 0xAA64: 64}.get(machine)
    return None


def _check_bitness(path: str) -> None:
    process_bits = struct.calcsize("P") * 8
    library_bits = _image_bits(path)
    if library_bits is not None and library_bits != process_bits:
        folder = "bin/x64" if process_bits == 64 else "bin/x86"
        raise BitnessError(
            f"{path} is a {library_bits}-bit library and this Python is {process_bits}-bit: "
            f"use the {process_bits}-bit ZEPRA.dll from {folder} of the package (or a "
            f"{library_bits}-bit Python)")


def default_library_path() -> str:
    """ZEPRA_LIBRARY when set, else the versioned name the runtime install provides."""
    path = os.environ.get("ZEPRA_LIBRARY")
    if path:
        return path
    return "ZEPRA.dll" if os.name == "nt" else "libzepra.so.1"


def load(path: Optional[str] = None) -> "Zepra":
    """Loads the library and returns a Zepra object for it."""
    return Zepra(path)


def failure_reply(request: Text, reply: bytes) -> Tuple[Optional[str], str]:
    """Reads the failure reply that DataProcess wrote for `request` after returning 0.

    Returns (reply_code, text): reply_code is "XX01" .. "XX08" for requests beginning with
    "1", "2" or "30" (a 512-byte record), None for any other request (the text alone).
    """
    request_bytes = _bytes(request)
    if request_bytes[:1] in (b"1", b"2"):
        code, text = reply[44:48], reply[60:]
    elif request_bytes[:2] == b"30":
        code, text = reply[75:79], reply[79:]
    else:
        return None, _until_zero(reply).decode("ascii", "replace")
    return code.decode("ascii"), _until_zero(text).decode("ascii", "replace")


class Zepra:
    """The 17 functions of the library, with buffers sized for each call."""

    def __init__(self, path: Optional[str] = None) -> None:
        path = path or default_library_path()
        _check_bitness(path)
        loader: Callable[[str], Any] = getattr(ctypes, "WinDLL") if os.name == "nt" else ctypes.CDLL
        try:
            self.raw = loader(path)
        except OSError as error:
            if getattr(error, "winerror", None) == 193:  # found on the search path, wrong kind
                bits = struct.calcsize("P") * 8
                raise BitnessError(
                    f"{path} is not a {bits}-bit DLL: this Python is {bits}-bit; use the "
                    f"ZEPRA.dll from bin/{'x64' if bits == 64 else 'x86'} of the package"
                ) from error
            raise
        self.path: str = path
        for name, (result, arguments) in _PROTOTYPES.items():
            function = getattr(self.raw, name, None)
            if function is not None:  # a library may predate a function
                function.restype = result
                function.argtypes = arguments

    # ---- Host transaction link --------------------------------------------------------

    def data_process(self, host: Text, port: int, request: Text) -> Tuple[int, bytes]:
        """One approval request. Returns (1, reply) or (0, failure reply): the reply buffer
        up to its last non-zero byte. Use failure_reply() to read a failure."""
        reply = ctypes.create_string_buffer(REPLY_BUFFER_SIZE)
        result = int(self.raw.DataProcess(_bytes(host), port, _bytes(request), reply))
        return result, reply.raw.rstrip(b"\0")

    def w_data_process(self, host: Text, port: int, request: Text) -> Tuple[int, bytes]:
        """One framed, CRC-16 checked request (1 to 1022 bytes). Returns (1, whole reply
        buffer, 1025 bytes: the frame has no terminator and may end in zero check bytes)
        or (0, failure text)."""
        reply = ctypes.create_string_buffer(REPLY_BUFFER_SIZE)
        result = int(self.raw.wDataProcess(_bytes(host), port, _bytes(request), reply))
        if result == 1:
            return result, reply.raw
        return result, _until_zero(reply.raw)

    def ping_host(self, address: str, timeout_ms: int) -> int:
        """One ICMP echo to a dotted IPv4 address; returns the platform's last-error code."""
        (echo_address,) = struct.unpack("=I", socket.inet_aton(address))
        return int(self.raw.PingHost(echo_address, timeout_ms))

    # ---- Check codes ------------------------------------------------------------------

    def make_crc(self, hex_text: Text) -> Tuple[int, int, bytes]:
        """CRC-16 of hex text ("0"-"9", "A"-"F", two digits a byte). Returns (high, low,
        packed bytes)."""
        hex_bytes = _bytes(hex_text)
        length = len(hex_bytes) // 2
        text = _filled(hex_bytes, len(hex_bytes) + 1)
        high, low = ctypes.c_ubyte(), ctypes.c_ubyte()
        self.raw.make_CRC(ctypes.byref(high), ctypes.byref(low), text, length)
        return high.value, low.value, text.raw[:length]

    def check_crc(self, high: int, low: int, data: Text) -> int:
        """0 when the CRC-16 of the bytes equals high * 256 + low, -1 when not."""
        data = _bytes(data)
        high_byte, low_byte = ctypes.c_ubyte(high), ctypes.c_ubyte(low)
        return int(self.raw.Check_CRC(ctypes.byref(high_byte), ctypes.byref(low_byte),
                                      _filled(data, len(data) + 1), len(data)))

    def check_lrc(self, data: Text, length: int) -> int:
        """The LRC byte (an int) of data[1] .. data[length], as Check_LRC computes it; bytes
        missing behind `data` count as zero."""
        data = _bytes(data)
        output = ctypes.create_string_buffer(2)
        self.raw.Check_LRC(_filled(data, max(len(data), length + 1)), length, output)
        return output.raw[0]

    # ---- Serial terminal link ---------------------------------------------------------

    def open_connection(self, port: int, baud_rate: int = 9600, byte_size: int = 8,
                        parity: Text = "N", stop_bits: Text = "1",
                        window: Optional[int] = None) -> int:
        """Opens COM<port> (1 to 10); non-zero on success, 0 when it failed."""
        return int(self.raw.OpenConnection(window, port, baud_rate, byte_size,
                                           _bytes(parity), _bytes(stop_bits)))

    def close_connection(self, port: int, window: Optional[int] = None) -> int:
        return int(self.raw.CloseConnection(window, port))

    def read_comm_block(self, port: int, maximum: int, window: Optional[int] = None) -> bytes:
        """The bytes already received, at most `maximum`."""
        if maximum < 0:  # the library takes it as unsigned: a huge count
            raise ValueError("ReadCommBlock takes a maximum of 0 or more")
        buffer = ctypes.create_string_buffer(max(4, maximum))
        count = self.raw.ReadCommBlock(window, buffer, maximum, port)
        return buffer.raw[:max(count, 0)]

    def write_comm_block(self, port: int, data: Text, window: Optional[int] = None) -> int:
        data = _bytes(data)
        return int(self.raw.WriteCommBlock(window, _filled(data, len(data) + 1), len(data),
                                           port))

    def read_comm(self, port: int, window: Optional[int] = None) -> int:
        """Waits for one message up to ETX; returns its byte count, -1 when given up. The
        message itself is not handed out (vb_read_comm gives it)."""
        return int(self.raw.ReadComm(window, port, None))

    def vb_read_comm(self, port: int, window: Optional[int] = None) -> Optional[bytes]:
        """Waits for one terminal message up to ETX, in code page 949, and acknowledges it.
        Returns the message bytes, or None when the wait was given up."""
        target = ctypes.create_string_buffer(MESSAGE_BUFFER_SIZE)
        count = self.raw.VBReadComm(window, port, target)
        return None if count < 0 else target.raw[:count]

    def vb_write_comm_block(self, port: int, message: Text,
                            window: Optional[int] = None) -> int:
        """Writes a message (at most 1023 bytes, code page 949) in Johab with its LRC."""
        message = _bytes(message)
        if len(message) > MAX_WRITE_LENGTH:
            raise ValueError("VBWriteCommBlock takes at most 1023 bytes")
        return int(self.raw.VBWriteCommBlock(window, _filled(message, len(message) + 1),
                                             len(message), port))

    # ---- Hangul code conversion, card data protection ---------------------------------

    def hcdcv(self, direction: int, source: Text) -> str:
        """Converts at most 64 bytes (TO_JOHAB or TO_CP949); returns the hex text."""
        source = _bytes(source)
        if len(source) > HCDCV_MAX_LENGTH:
            raise ValueError("Hcdcv converts at most 64 bytes")
        target = ctypes.create_string_buffer(HCDCV_FIELD_SIZE)
        self.raw.Hcdcv(direction, _filled(source, len(source) + 1), target, len(source))
        return _until_zero(target.raw).decode("ascii")

    def crypt_card(self, mode: int, index: int, track: Text) -> Tuple[int, bytes]:
        """Scrambles (SCRAMBLE) or unscrambles (UNSCRAMBLE) a 40-character track text under
        key index 0 to 99. Returns (result, 40 bytes)."""
        track = _bytes(track)
        if len(track) != TRACK_SIZE:
            raise ValueError("cryptCard takes a track text of exactly 40 characters")
        target = ctypes.create_string_buffer(TRACK_SIZE)
        result = int(self.raw.cryptCard(mode, index, _filled(track, TRACK_SIZE), target))
        return result, target.raw

    # ---- Settlement file transfer -----------------------------------------------------

    def _edi(self, name: str, host: Text, port: int, header_prefix: Text,
             file_path: Union[str, bytes, "os.PathLike[str]"], transfer_spec: Text) -> Tuple[int, bytes]:
        header_prefix, transfer_spec = _bytes(header_prefix), _bytes(transfer_spec)
        if len(header_prefix) < HEADER_PREFIX_SIZE or len(transfer_spec) < TRANSFER_SPEC_SIZE:
            raise ValueError("headerPrefix needs 10 bytes and transferSpec 11")
        function = getattr(self.raw, name)
        if os.name == "nt" and isinstance(file_path, str):
            path = file_path.encode(_ENCODING)  # the ANSI code page of a Korean Windows
        else:
            path = os.fsencode(file_path)
        size = max(RESULT_TEXT_MIN, len(path) + RESULT_TEXT_PATH_EXTRA) + 1
        result_text = ctypes.create_string_buffer(size)
        result = int(function(_bytes(host), port, header_prefix, path, transfer_spec,
                              result_text))
        return result, _until_zero(result_text.raw)

    def edi_send(self, host: Text, port: int, header_prefix: Text,
                 file_path: Union[str, bytes, "os.PathLike[str]"], transfer_spec: Text) -> Tuple[int, bytes]:
        """Sends a settlement file. Returns (1 or 0, result text in code page 949 bytes)."""
        return self._edi("EDISendDataProcess", host, port, header_prefix, file_path,
                         transfer_spec)

    def edi_receive(self, host: Text, port: int, header_prefix: Text,
                    file_path: Union[str, bytes, "os.PathLike[str]"], transfer_spec: Text) -> Tuple[int, bytes]:
        """Fetches a settlement file, appended to file_path. Returns (1 or 0, result text)."""
        return self._edi("EDIRecvDataProcess", host, port, header_prefix, file_path,
                         transfer_spec)
