"""The Python binding against the built libzepra.so: check codes, Hangul conversion, track
scrambling, approval calls and settlement files against loopback hosts written here (on
127.0.0.1, OS-chosen ports), and terminal messages over a pseudo-terminal.

Run: ZEPRA_LIBRARY=<libzepra.so> python3 python_binding_test.py <bindings/python dir>
"""
import binascii
import os
import select
import socket
import struct
import sys
import tempfile
import threading
import unittest

sys.path.insert(0, sys.argv.pop(1))
import zepra  # noqa: E402

LIB = zepra.load()
WAIT_SECONDS = 10  # every wait of the loopback host is bounded


def exported(name):
    return unittest.skipUnless(hasattr(LIB.raw, name), name + " is not in this build yet")


class CheckCodes(unittest.TestCase):
    def test_make_crc_packs_the_text_and_gives_the_xmodem_check(self):
        high, low, packed = LIB.make_crc("313233343536373839")
        self.assertEqual((high, low), (0x31, 0xC3))
        self.assertEqual(packed, b"123456789")

    def test_check_crc_matches_and_refuses(self):
        self.assertEqual(LIB.check_crc(0x31, 0xC3, b"123456789"), 0)
        self.assertEqual(LIB.check_crc(0xC3, 0x31, b"123456789"), -1)
        self.assertEqual(LIB.check_crc(0x00, 0x00, b""), 0)

    def test_lrc_skips_the_start_byte(self):
        message = b"\x02123\x03"
        self.assertEqual(LIB.check_lrc(message, 4), 0x33)
        self.assertEqual(LIB.check_lrc(message, 5), 0x33)  # the byte behind counts as zero
        self.assertEqual(LIB.check_lrc(message, 0), 0x00)

    def test_make_crc_of_a_long_text_equals_the_check_of_its_bytes(self):
        data = bytes(range(256)) * 3  # longer than one 512-byte packing area
        high, low, packed = LIB.make_crc(data.hex().upper())
        self.assertEqual(packed, data)
        self.assertEqual(LIB.check_crc(high, low, data), 0)


class HangulAndTrack(unittest.TestCase):
    @exported("Hcdcv")
    def test_hcdcv_gives_hex_text_both_ways(self):
        self.assertEqual(LIB.hcdcv(zepra.TO_JOHAB, b"\xb0\xa1A"), "886141")
        self.assertEqual(LIB.hcdcv(zepra.TO_CP949, b"\x88\x61A"), "B0A141")
        self.assertEqual(LIB.hcdcv(zepra.TO_JOHAB, "가A"), "886141")  # str goes as cp949

    @exported("cryptCard")
    def test_crypt_card_round_trip_and_refusals(self):
        track = b"1234567890123456=2512" + b"1" * 19
        result, scrambled = LIB.crypt_card(zepra.SCRAMBLE, 7, track)
        self.assertEqual(result, zepra.CRYPT_DONE)
        self.assertEqual(scrambled[16:17], b"=")
        self.assertNotEqual(scrambled[:16], track[:16])
        result, restored = LIB.crypt_card(zepra.UNSCRAMBLE, 7, scrambled)
        self.assertEqual((result, restored), (zepra.CRYPT_DONE, track))
        self.assertEqual(LIB.crypt_card(3, 7, track)[0], zepra.CRYPT_BAD_MODE)
        self.assertEqual(LIB.crypt_card(1, 100, track)[0], zepra.CRYPT_BAD_INDEX)
        self.assertEqual(LIB.crypt_card(1, 0, b"1" * 40)[0], zepra.CRYPT_NO_SEPARATOR)


class LoopbackHost:
    """A one-connection host on 127.0.0.1 with an OS-chosen port: `script(connection)`
    plays the host's side; every socket wait is bounded."""

    def __init__(self, script):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(WAIT_SECONDS)
        self.port = self.listener.getsockname()[1]
        self.error = None
        self.thread = threading.Thread(target=self._serve, args=(script,))
        self.thread.start()

    def _serve(self, script):
        try:
            connection, _ = self.listener.accept()
            with connection:
                connection.settimeout(WAIT_SECONDS)
                script(connection)
        except (OSError, AssertionError) as error:
            self.error = error
        finally:
            self.listener.close()

    def join(self):
        self.thread.join(WAIT_SECONDS * 3)
        if self.thread.is_alive():
            raise AssertionError("loopback host did not finish")
        if self.error is not None:
            raise AssertionError("loopback host: %r" % (self.error,))


def receive_exactly(connection, count):
    data = b""
    while len(data) < count:
        chunk = connection.recv(count - len(data))
        if not chunk:
            raise AssertionError("connection closed after %d of %d bytes" % (len(data), count))
        data += chunk
    return data


def approval_host(request_length, reply, answer, seen):
    """Takes the request, sends `reply`, takes the ACK, answers `answer` (EOT when good)."""
    def script(connection):
        seen["request"] = receive_exactly(connection, request_length)
        connection.sendall(reply)
        seen["ack"] = connection.recv(1)
        connection.sendall(answer)
    return script


class Approval(unittest.TestCase):
    REQUEST = b"1" + b"0" * 41 + b"AMOUNT=1000"

    def exchange(self, reply, answer=b"\x04"):
        seen = {}
        host = LoopbackHost(approval_host(len(self.REQUEST), reply, answer, seen))
        result = LIB.data_process("127.0.0.1", host.port, self.REQUEST)
        host.join()
        self.assertEqual(seen["request"], self.REQUEST)
        self.assertEqual(seen["ack"], b"\x06")
        return result

    @exported("DataProcess")
    def test_approval_call_returns_the_host_reply(self):
        self.assertEqual(self.exchange(b"\x02APPROVED 0001\x03"),
                         (1, b"\x02APPROVED 0001\x03"))

    @exported("DataProcess")
    def test_answer_other_than_eot_gives_the_read_error_record(self):
        # A whole answer (it ends at its ETX) whose first byte is not EOT.
        result, reply = self.exchange(b"\x02APPROVED\x03", answer=b"\x15\x03")
        self.assertEqual(result, 0)
        self.assertEqual(reply[:42], self.REQUEST[:42])
        self.assertEqual(reply[42:44], b"RS")
        self.assertEqual(zepra.failure_reply(self.REQUEST, reply),
                         ("XX05", "Read From Host Error."))

    @exported("DataProcess")
    def test_host_closing_before_eot_gives_the_eot_error_text(self):
        seen = {}
        request = b"9" + b"0" * 10  # neither "1", "2" nor "30": the text alone
        host = LoopbackHost(approval_host(len(request), b"OK\r", b"", seen))
        result, reply = LIB.data_process("127.0.0.1", host.port, request)
        host.join()
        self.assertEqual((result, reply), (0, b"Read EOT From Host Error."))

    @exported("DataProcess")
    def test_refused_connection_gives_the_open_socket_error(self):
        with socket.socket() as probe:  # a port that nobody listens on
            probe.bind(("127.0.0.1", 0))
            port = probe.getsockname()[1]
        for request, expected in ((self.REQUEST, ("XX03", "Open Socket Error.")),
                                  (b"30" + b"0" * 40, ("XX03", "Open Socket Error.")),
                                  (b"9REQUEST", (None, "Open Socket Error."))):
            result, reply = LIB.data_process("127.0.0.1", port, request)
            self.assertEqual(result, 0)
            self.assertEqual(zepra.failure_reply(request, reply), expected)


class FramedExchange(unittest.TestCase):
    @exported("wDataProcess")
    def test_framed_request_and_reply_carry_their_crc(self):
        request = b"\x02PAYMENT 1000\x03"
        body = b"APPROVED 0001\x03"
        crc = binascii.crc_hqx(body, 0)  # CRC-16/XMODEM
        reply_frame = b"\x02" + body + bytes([crc >> 8, crc & 0xFF])
        seen = {}

        def script(connection):
            connection.sendall(b"\x05")
            seen["frame"] = receive_exactly(connection, len(request) + 2)
            connection.sendall(reply_frame)
            seen["answer"] = connection.recv(1)

        host = LoopbackHost(script)
        result, reply = LIB.w_data_process("127.0.0.1", host.port, request)
        host.join()
        request_crc = binascii.crc_hqx(request[1:], 0)
        self.assertEqual(seen["frame"], request + bytes([request_crc >> 8, request_crc & 0xFF]))
        self.assertEqual(seen["answer"], b"\x06")
        self.assertEqual(result, 1)
        self.assertEqual(reply[:len(reply_frame)], reply_frame)

    @exported("wDataProcess")
    def test_host_without_enq_gives_its_failure_text(self):
        host = LoopbackHost(lambda connection: connection.sendall(b"\x15\x04"))
        result, reply = LIB.w_data_process("127.0.0.1", host.port, b"\x02X\x03")
        host.join()
        self.assertEqual((result, reply), (0, b"WAIT ENQ ERROR"))


HEADER_PREFIX = b"STORE00042"
TRANSFER_SPEC = b"E  20261222"
LINE = b"%-150s\r\n"


def host_message(code, body=b""):
    """A 1024-byte host message: spaces, the code at bytes 20 to 23, `body` from byte 24."""
    message = bytearray(b" " * 1024)
    message[20:24] = code
    message[24:24 + len(body)] = body
    return bytes(message)


class SettlementFiles(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.path = os.path.join(self.folder.name, "settlement.dat")

    def tearDown(self):
        self.folder.cleanup()

    @exported("EDIRecvDataProcess")
    def test_received_records_are_appended_as_lines(self):
        records = [b"%-150s" % (b"RECORD %d" % n) for n in (1, 2)]
        seen = {}

        def script(connection):
            seen["request"] = receive_exactly(connection, 1024)
            connection.sendall(host_message(b"FR12", b"02" + b"".join(r + b"\n" for r in records)))
            seen["ack"] = receive_exactly(connection, 1024)
            connection.sendall(host_message(b"FR13"))
            seen["end"] = receive_exactly(connection, 1024)

        host = LoopbackHost(script)
        result, text = LIB.edi_receive("127.0.0.1", host.port, HEADER_PREFIX, self.path,
                                       TRANSFER_SPEC)
        host.join()
        self.assertEqual((result, text.decode("cp949")), (1, "파일 수신 완료"))
        self.assertEqual(seen["request"][:10], HEADER_PREFIX)
        self.assertEqual(seen["request"][20:34], b"FR01E120261222")
        self.assertEqual(seen["ack"][10:24], b"0000020151FR02")
        self.assertEqual(seen["end"][10:24], b"0000020151FR03")
        with open(self.path, "rb") as received:
            self.assertEqual(received.read(), b"".join(r + b"\r\n" for r in records))

    @exported("EDISendDataProcess")
    def test_seven_records_go_in_two_blocks(self):
        with open(self.path, "wb") as file:
            file.write(b"".join(LINE % (b"LINE %d" % n) for n in range(7)))
        blocks = []

        def script(connection):
            blocks.append(receive_exactly(connection, 1024))  # FT01
            for _ in range(2):
                connection.sendall(host_message(b"FT12"))
                blocks.append(receive_exactly(connection, 1024))  # FT02
            connection.sendall(host_message(b"FT12"))
            blocks.append(receive_exactly(connection, 1024))  # FT03
            connection.sendall(host_message(b"FT13"))

        host = LoopbackHost(script)
        result, text = LIB.edi_send("127.0.0.1", host.port, HEADER_PREFIX, self.path,
                                    TRANSFER_SPEC)
        host.join()
        self.assertEqual((result, text.decode("cp949")), (1, "파일전송완료"))
        self.assertEqual([b[10:24] for b in blocks],
                         [b"0000070151FT01", b"0000000151FT02", b"0000060151FT02",
                          b"0000070151FT03"])
        self.assertEqual([b[24:26] for b in blocks[1:3]], [b"06", b"01"])
        self.assertEqual(blocks[2][26:177], b"%-150s\n" % b"LINE 6")

    @exported("EDISendDataProcess")
    def test_missing_file_names_the_path(self):
        host = LoopbackHost(lambda connection: None)  # connects, then hears nothing
        result, text = LIB.edi_send("127.0.0.1", host.port, HEADER_PREFIX, self.path,
                                    TRANSFER_SPEC)
        host.join()
        self.assertEqual((result, text), (0, b"File Open Error(%s)" % self.path.encode()))


class KoreanPaths(unittest.TestCase):
    @exported("EDISendDataProcess")
    def test_file_open_error_of_a_korean_path_is_whole(self):
        # The result text holds the path's bytes (three a syllable in UTF-8, two in code
        # page 949): the buffer is sized by bytes, not characters.
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "정산파일" * 20 + ".dat")
            host = LoopbackHost(lambda connection: None)
            result, text = LIB.edi_send("127.0.0.1", host.port, HEADER_PREFIX, path,
                                        TRANSFER_SPEC)
            host.join()
        self.assertEqual((result, text), (0, b"File Open Error(%s)" % os.fsencode(path)))


def record(code, offset=44):
    """A 512-byte DataProcess failure record with `code` at `offset`, host bytes after."""
    return b"1" + b"0" * (offset - 1) + code + b"F" * (512 - offset - 4) + b"host bytes"


class Outcomes(unittest.TestCase):
    def test_each_failure_is_complete_not_sent_or_unknown(self):
        cases = [
            # DataProcess: the reply code at 44 ("1", "2") or at 75 ("30"); else the text.
            ("DataProcess", 1, b"\x02ANY REPLY\x03", b"1", zepra.COMPLETE),
            *[("DataProcess", 0, record(code), b"1", zepra.NOT_SENT)
              for code in (b"XX01", b"XX03", b"XX04")],
            *[("DataProcess", 0, record(code), b"2", zepra.UNKNOWN)
              for code in (b"XX05", b"XX06", b"XX07", b"XX08")],
            ("DataProcess", 0, record(b"XX03", 75), b"30", zepra.NOT_SENT),
            ("DataProcess", 0, record(b"XX06", 75), b"30", zepra.UNKNOWN),
            # The code sits at 75 for "30": a code at 44 means nothing there.
            ("DataProcess", 0, record(b"XX03", 44), b"30", zepra.UNKNOWN),
            ("DataProcess", 0, b"Host Send Error.", b"9", zepra.NOT_SENT),
            # The text overwrites only its own bytes of a reply that had arrived.
            ("DataProcess", 0, b"Read From Host Timeout and the host's bytes", b"9",
             zepra.UNKNOWN),
            ("DataProcess", 0, b"Read EOT From Host Error.", b"4", zepra.UNKNOWN),
            ("DataProcess", 0, b"Socket Start Error.", b"", zepra.NOT_SENT),
            ("DataProcess", 0, b"no such text", b"9", zepra.UNKNOWN),
            # wDataProcess: the text at offset 0.
            ("wDataProcess", 1, b"\x02FRAME\x03\x00\x00", b"", zepra.COMPLETE),
            *[("wDataProcess", 0, text, b"", zepra.NOT_SENT) for text in
              (b"Socket Start Error", b"Open Socket Error", b"WAIT ENQ ERROR", b"Host Send Error")],
            *[("wDataProcess", 0, text, b"", zepra.UNKNOWN) for text in
              (b"wReadFromHost TimeOut", b"RECV_DATA ERROR", b"CRC CHECK ERROR", b"CRC Check ERROR")],
            # EDISendDataProcess: unknown only once FT03 went out.
            ("EDISendDataProcess", 1, "파일전송완료".encode("cp949"), b"", zepra.COMPLETE),
            *[("EDISendDataProcess", 0, text, b"", zepra.NOT_SENT) for text in
              (b"Socket Start Error", b"Open Socket Error", b"File Open Error(C:\\pos\\a.dat)",
               b"File Read Error", b"File Too Large", b"File Format Error(line 3)",
               "전문 오류".encode("cp949"), b"WAIT FT12 EDIReadFromHost TimeOut",
               b"WAIT FT12 ERROR", b"Host Send Error")],
            *[("EDISendDataProcess", 0, text, b"", zepra.UNKNOWN) for text in
              (b"wReadFromHost TimeOut", b"WAIT FT13 ERROR")],
            # EDIRecvDataProcess: the host never had FR03.
            ("EDIRecvDataProcess", 1, "파일 수신 완료".encode("cp949") + b"\0", b"",
             zepra.COMPLETE),
            ("EDIRecvDataProcess", 0, b"wReadFromHost TimeOut", b"", zepra.NOT_SENT),
        ]
        for function, result, buffer, request, expected in cases:
            with self.subTest(function=function, buffer=buffer[:48], request=request):
                self.assertEqual(zepra.outcome(function, result, buffer, request), expected)
        with self.assertRaises(ValueError):
            zepra.outcome("PingHost", 0, b"")

    @exported("DataProcess")
    def test_real_failures_are_classified(self):
        with socket.socket() as probe:  # a port that nobody listens on
            probe.bind(("127.0.0.1", 0))
            refused = probe.getsockname()[1]
        request = b"1" + b"0" * 41 + b"AMOUNT=1000"
        result, reply = LIB.data_process("127.0.0.1", refused, request)
        self.assertEqual(zepra.outcome("DataProcess", result, reply, request), zepra.NOT_SENT)

        # The host takes the request and hangs up: it may have acted on it.
        host = LoopbackHost(lambda connection: receive_exactly(connection, len(request)))
        result, reply = LIB.data_process("127.0.0.1", host.port, request)
        host.join()
        self.assertEqual(zepra.failure_reply(request, reply)[0], "XX05")
        self.assertEqual(zepra.outcome("DataProcess", result, reply, request), zepra.UNKNOWN)


class Bitness(unittest.TestCase):
    def test_a_library_of_the_other_bitness_is_refused_with_the_fix(self):
        bits = struct.calcsize("P") * 8
        machine = 0x014C if bits == 64 else 0x8664  # i386 for a 64-bit Python, else x64
        image = bytearray(512)
        image[:2] = b"MZ"
        image[0x3C:0x40] = (0x80).to_bytes(4, "little")
        image[0x80:0x86] = b"PE\0\0" + machine.to_bytes(2, "little")
        with tempfile.TemporaryDirectory() as folder:
            path = os.path.join(folder, "ZEPRA.dll")
            with open(path, "wb") as file:
                file.write(image)
            with self.assertRaises(zepra.BitnessError) as refused:
                zepra.load(path)
        self.assertIn("bin/x64" if bits == 64 else "bin/x86", str(refused.exception))
        self.assertIn(f"{bits}-bit", str(refused.exception))


def read_exactly(descriptor, count):
    data = b""
    while len(data) < count:
        ready, _, _ = select.select([descriptor], [], [], WAIT_SECONDS)
        if not ready:
            break
        data += os.read(descriptor, count - len(data))
    return data


class TerminalLink(unittest.TestCase):
    PORT = 7

    def setUp(self):
        self.master, self.slave = os.openpty()
        os.environ["ZEPRA_COM%d" % self.PORT] = os.ttyname(self.slave)

    def tearDown(self):
        LIB.close_connection(self.PORT)
        del os.environ["ZEPRA_COM%d" % self.PORT]
        os.close(self.master)
        os.close(self.slave)

    @exported("VBWriteCommBlock")
    def test_messages_go_in_johab_with_lrc_and_come_back_in_cp949_with_ack(self):
        self.assertNotEqual(LIB.open_connection(self.PORT, 9600, 8, "N", "1"), 0)
        self.assertEqual(LIB.vb_write_comm_block(self.PORT, "\x02가\x03"), 1)
        self.assertEqual(read_exactly(self.master, 5), b"\x02\x88\x61\x03\xea")
        os.write(self.master, b"\x02\x88\x61A\x03")
        self.assertEqual(LIB.vb_read_comm(self.PORT), "\x02가A\x03".encode("cp949"))
        self.assertEqual(read_exactly(self.master, 1), b"\x06")

    @exported("OpenConnection")
    def test_refused_settings_and_ports_open_nothing(self):
        self.assertEqual(LIB.open_connection(self.PORT, 57600, 8, "N", "1"), 0)
        self.assertEqual(LIB.open_connection(11, 9600, 8, "N", "1"), 0)
        self.assertEqual(LIB.read_comm_block(self.PORT, 16), b"")


class Arguments(unittest.TestCase):
    def test_edi_refuses_short_fixed_fields_before_calling(self):
        with self.assertRaises(ValueError):
            LIB.edi_send("127.0.0.1", 1, b"SHORT", "file.dat", b"E00ABCDEFGH")
        with self.assertRaises(ValueError):
            LIB.edi_receive("127.0.0.1", 1, b"0123456789", "file.dat", b"E00")

    def test_read_comm_block_refuses_a_negative_maximum(self):
        with self.assertRaises(ValueError):
            LIB.read_comm_block(1, -1)

    def test_crypt_card_takes_exactly_forty_characters(self):
        with self.assertRaises(ValueError):
            LIB.crypt_card(zepra.SCRAMBLE, 0, b"1234=2512")


if __name__ == "__main__":
    unittest.main(verbosity=2)
