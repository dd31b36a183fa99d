"""The Pythonic layer over the 17 functions: str in and out (code page 949 on the wire, as
the library and the host expect), failures as exceptions that keep the library's text and
what it means for the transaction (Outcome), a serial port as an object.

    from zepra import Library, HostError, Outcome
    library = Library()                        # libzepra.so.1 / ZEPRA.dll, or a path
    try:
        reply = library.approve("10.0.0.5", 9100, request)
    except HostError as failure:
        if failure.outcome == Outcome.NOT_SENT: ...   # safe to retry
"""
import os
from typing import Optional, Union

from ._raw import (HCDCV_MAX_LENGTH, SCRAMBLE, TO_CP949, TO_JOHAB, TRACK_SIZE, UNSCRAMBLE,
                   Outcome, Zepra, failure_reply, outcome)

ENCODING = "cp949"  # Korean text on the application's side of every function
PathText = Union[str, "os.PathLike[str]"]


class ZepraError(Exception):
    """A call that failed: `text` is the library's failure text (decoded), `result` its
    result value."""

    def __init__(self, function: str, result: int, text: str) -> None:
        super().__init__(f"{function}: {text}")
        self.function = function
        self.result = result
        self.text = text


class HostError(ZepraError):
    """A host exchange or file transfer that failed. `outcome` says what to do next:
    Outcome.NOT_SENT (retry) or Outcome.UNKNOWN (reverse or inquire); `reply_code` is the
    approval failure's reply code ("XX01" .. "XX08") where its record has one; `raw` the
    buffer as the call left it."""

    def __init__(self, function: str, result: int, text: str, failure: Outcome,
                 reply_code: Optional[str], raw: bytes) -> None:
        super().__init__(function, result, text)
        self.outcome = failure
        self.reply_code = reply_code
        self.raw = raw


class CardError(ZepraError):
    """cryptCard refused the track (result -1 to -5, as the function reference lists)."""


def _decode(data: bytes) -> str:
    return data.decode(ENCODING, errors="replace")


class SerialPort:
    """An open COM port (1 to 10): messages in and out as str, closed by close() or at the
    end of a with block."""

    def __init__(self, library: Zepra, port: int) -> None:
        self._library = library
        self.port = port

    def write(self, message: str) -> None:
        """Sends a whole terminal message (frame it yourself: STX, text, ETX) in Johab with
        its LRC."""
        if self._library.vb_write_comm_block(self.port, message.encode(ENCODING)) != 1:
            raise ZepraError("VBWriteCommBlock", 0, f"COM{self.port}: the message was not sent")

    def read(self) -> Optional[str]:
        """The terminal's next message up to ETX, acknowledged; None when none came in the
        library's 0.3 s."""
        message = self._library.vb_read_comm(self.port)
        return None if message is None else _decode(message)

    def close(self) -> None:
        self._library.close_connection(self.port)

    def __enter__(self) -> "SerialPort":
        return self

    def __exit__(self, *failure: object) -> None:
        self.close()


class Library:
    """The library with str in and out. `raw` is the bytes layer (zepra.Zepra), and
    `raw.raw` the ctypes library with the 17 functions typed for direct calls."""

    def __init__(self, path: Optional[str] = None) -> None:
        self.raw = Zepra(path)

    # ---- Host transaction link ------------------------------------------------------

    def approve(self, host: str, port: int, request: str) -> str:
        """One approval request (DataProcess); the host's reply, approved or declined."""
        wire = request.encode(ENCODING)
        result, reply = self.raw.data_process(host, port, wire)
        if result != 1:
            code, text = failure_reply(wire, reply)
            raise HostError("DataProcess", result, text, outcome("DataProcess", result, reply,
                                                                 wire), code, reply)
        return _decode(reply)

    def framed(self, host: str, port: int, request: str) -> bytes:
        """One framed, CRC-checked request (wDataProcess); the reply frame as it came
        (leading byte, body up to ETX, two check bytes: binary, hence bytes)."""
        result, reply = self.raw.w_data_process(host, port, request.encode(ENCODING))
        if result != 1:
            raise HostError("wDataProcess", result, _decode(reply),
                            outcome("wDataProcess", result, reply), None, reply)
        end = reply.find(b"\x03")
        return reply[:end + 3] if end >= 0 else reply.rstrip(b"\0")

    def send_file(self, host: str, port: int, header_prefix: str, path: PathText,
                  transfer_spec: str) -> str:
        """Sends a settlement file (EDISendDataProcess); the result text."""
        return self._transfer("EDISendDataProcess", host, port, header_prefix, path,
                              transfer_spec)

    def receive_file(self, host: str, port: int, header_prefix: str, path: PathText,
                     transfer_spec: str) -> str:
        """Fetches a settlement file and appends it to path (EDIRecvDataProcess)."""
        return self._transfer("EDIRecvDataProcess", host, port, header_prefix, path,
                              transfer_spec)

    def _transfer(self, function: str, host: str, port: int, header_prefix: str,
                  path: PathText, transfer_spec: str) -> str:
        call = self.raw.edi_send if function == "EDISendDataProcess" else self.raw.edi_receive
        result, text = call(host, port, header_prefix.encode(ENCODING), os.fspath(path),
                            transfer_spec.encode(ENCODING))
        if result != 1:
            raise HostError(function, result, _decode(text), outcome(function, result, text),
                            None, text)
        return _decode(text)

    def ping(self, address: str, timeout_ms: int = 1000) -> int:
        """One ICMP echo (PingHost): the platform's last-error code, 0 as a rule when the
        host answered."""
        return self.raw.ping_host(address, timeout_ms)

    # ---- Check codes ----------------------------------------------------------------

    def crc(self, data: bytes) -> int:
        """The CRC-16/XMODEM of the bytes (make_CRC over their hex text)."""
        high, low, _ = self.raw.make_crc(data.hex().upper())
        return high * 256 + low

    def crc_matches(self, data: bytes, crc: int) -> bool:
        """Whether crc is the CRC-16 of the bytes (Check_CRC)."""
        return self.raw.check_crc(crc >> 8, crc & 0xFF, data) == 0

    def lrc(self, message: bytes) -> int:
        """The LRC of a terminal message: the XOR of every byte after the first."""
        return self.raw.check_lrc(message, len(message) - 1) if message else 0

    # ---- Hangul, card tracks ----------------------------------------------------------

    def to_johab(self, text: str) -> bytes:
        """The Johab bytes of a text of at most 64 bytes in code page 949 (Hcdcv)."""
        return bytes.fromhex(self.raw.hcdcv(TO_JOHAB, self._hangul(text.encode(ENCODING))))

    def from_johab(self, johab: bytes) -> str:
        """The text of at most 64 Johab bytes (Hcdcv)."""
        return _decode(bytes.fromhex(self.raw.hcdcv(TO_CP949, self._hangul(johab))))

    @staticmethod
    def _hangul(data: bytes) -> bytes:
        if len(data) > HCDCV_MAX_LENGTH:
            raise ValueError(f"Hcdcv converts at most {HCDCV_MAX_LENGTH} bytes")
        return data

    def scramble(self, track: str, key_index: int) -> str:
        """A 40-character track text scrambled under key 0 to 99 (cryptCard mode 1)."""
        return self._crypt(SCRAMBLE, key_index, track)

    def unscramble(self, track: str, key_index: int) -> str:
        return self._crypt(UNSCRAMBLE, key_index, track)

    def _crypt(self, mode: int, key_index: int, track: str) -> str:
        result, target = self.raw.crypt_card(mode, key_index, track.encode("ascii"))
        if result != 0:
            raise CardError("cryptCard", result, f"the track was refused ({result})")
        return target[:TRACK_SIZE].decode("ascii")

    # ---- Serial terminal link --------------------------------------------------------

    def open_port(self, port: int, baud_rate: int = 9600, byte_size: int = 8,
                  parity: str = "N", stop_bits: str = "1") -> SerialPort:
        """Opens COM<port> (OpenConnection); on Linux the device of ZEPRA_COM<port>."""
        if self.raw.open_connection(port, baud_rate, byte_size, parity, stop_bits) == 0:
            raise ZepraError("OpenConnection", 0, f"COM{port} could not be opened")
        return SerialPort(self.raw, port)
