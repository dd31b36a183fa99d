"""The Python binding against the built libzepra.so: check codes, Hangul conversion, track
scrambling, and approval calls against a loopback host written here.

Run: ZEPRA_LIBRARY=<libzepra.so> python3 python_binding_test.py <bindings/python dir>
"""
import socket
import sys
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

    def test_make_crc_refuses_more_than_its_limit_before_calling(self):
        with self.assertRaises(ValueError):
            LIB.make_crc("00" * 513)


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
    """A one-connection approval host on 127.0.0.1: takes the request, sends `reply`, takes
    the ACK and answers `answer` (EOT for a good exchange)."""

    def __init__(self, request_length, reply, answer=b"\x04"):
        self.listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
        self.listener.bind(("127.0.0.1", 0))
        self.listener.listen(1)
        self.listener.settimeout(WAIT_SECONDS)
        self.port = self.listener.getsockname()[1]
        self.received = b""
        self.ack = b""
        self.error = None
        self.thread = threading.Thread(target=self._serve, args=(request_length, reply, answer))
        self.thread.start()

    def _serve(self, request_length, reply, answer):
        try:
            connection, _ = self.listener.accept()
            with connection:
                connection.settimeout(WAIT_SECONDS)
                while len(self.received) < request_length:
                    chunk = connection.recv(4096)
                    if not chunk:
                        break
                    self.received += chunk
                connection.sendall(reply)
                self.ack = connection.recv(1)
                connection.sendall(answer)
        except OSError as error:
            self.error = error
        finally:
            self.listener.close()

    def join(self):
        self.thread.join(WAIT_SECONDS * 3)
        if self.thread.is_alive():
            raise AssertionError("loopback host did not finish")


class Approval(unittest.TestCase):
    REQUEST = b"1" + b"0" * 41 + b"AMOUNT=1000"

    @exported("DataProcess")
    def test_approval_call_returns_the_host_reply(self):
        host = LoopbackHost(len(self.REQUEST), b"\x02APPROVED 0001\x03")
        result, reply = LIB.data_process("127.0.0.1", host.port, self.REQUEST)
        host.join()
        self.assertIsNone(host.error)
        self.assertEqual(host.received, self.REQUEST)
        self.assertEqual(host.ack, b"\x06")
        self.assertEqual(result, 1)
        self.assertEqual(reply, b"\x02APPROVED 0001\x03")

    @exported("DataProcess")
    def test_answer_other_than_eot_gives_the_read_error_record(self):
        host = LoopbackHost(len(self.REQUEST), b"\x02APPROVED\x03", answer=b"\x15")
        result, reply = LIB.data_process("127.0.0.1", host.port, self.REQUEST)
        host.join()
        self.assertEqual(result, 0)
        self.assertEqual(reply[:42], self.REQUEST[:42])
        self.assertEqual(zepra.failure_reply(self.REQUEST, reply),
                         ("XX05", "Read From Host Error."))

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


class Arguments(unittest.TestCase):
    def test_edi_refuses_short_fixed_fields_before_calling(self):
        with self.assertRaises(ValueError):
            LIB.edi_send("127.0.0.1", 1, b"SHORT", "file.dat", b"E00ABCDEFGH")
        with self.assertRaises(ValueError):
            LIB.edi_receive("127.0.0.1", 1, b"0123456789", "file.dat", b"E00")

    def test_crypt_card_takes_exactly_forty_characters(self):
        with self.assertRaises(ValueError):
            LIB.crypt_card(zepra.SCRAMBLE, 0, b"1234=2512")


if __name__ == "__main__":
    unittest.main(verbosity=2)
