#!/usr/bin/env python3
"""Writes the seed corpora of fuzz/corpus/ from the byte streams and messages the tests use.

Each target's directory gets one small file per case, named for what it plays. Files whose
names begin with "fault-" are inputs that showed a fault of the library; they are kept.
The input layouts are those of fuzz/support/host_script.h and of each target's own header
comment. Run it again after changing a case: python3 fuzz/make_seeds.py
"""
import os
import pathlib

CORPUS = pathlib.Path(__file__).resolve().parent / "corpus"
DLE = 0x10
ETX, EOT, ENQ, ACK, LF, CR, NAK = b"\x03", b"\x04", b"\x05", b"\x06", b"\n", b"\r", b"\x15"


class Escape(bytes):
    """Script bytes that are written as they are (an escape of the host's script)."""


WOULD_BLOCK, INTERRUPTED, READ_FAILS = Escape(b"\x10B"), Escape(b"\x10I"), Escape(b"\x10E")
CLOSES, FALLS_SILENT = Escape(b"\x10C"), Escape(b"\x10S")


def escaped(data):
    """The host's bytes in the script: DLE doubled, runs of 6 or more as DLE R n b."""
    out = bytearray()
    i = 0
    while i < len(data):
        run = 1
        while i + run < len(data) and data[i + run] == data[i] and run < 256:
            run += 1
        if run >= 6:
            out += bytes([DLE, ord("R"), run - 1, data[i]])
        elif data[i] == DLE:
            out += bytes([DLE, DLE])
            run = 1
        else:
            out += bytes(data[i : i + run])
        i += run
    return bytes(out)


DUMP_LINE = b"  00000000  30 31 32 33 34 35 36 37  38 39 41 42 43 44 45 46  |0123456789ABCDEF|"


def host(variant, *parts, failed_call=0):
    """A host script: the failed call (0: none), the variant, then the parts in order."""
    head = bytes([0x80 + failed_call - 1 if failed_call else 0, variant])
    return head + b"".join(p if isinstance(p, Escape) else escaped(p) for p in parts)


def crc16(data):
    crc = 0
    for byte in data:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return crc


def reply_frame(body, good=True):
    check = crc16(body + ETX) ^ (0 if good else 0x0101)
    return b"\x02" + body + ETX + bytes([check >> 8, check & 0xFF])


# ---- Settlement messages, as tests/support/settlement_host and settlement_data make them

def host_message(code):
    return b" " * 20 + code + b" " * 1000


def send_refused(result_code):
    return b" " * 20 + b"FT09" + result_code + b" " * 996


def receive_refused(result_code):
    return b" " * 20 + b"FR09" + b"99" + result_code + b" " * 994


def data_block(count_field, record_text):
    area = record_text[:906]
    return b" " * 20 + b"FR12" + count_field + area + b" " * (998 - len(area))


def settlement_line(index):
    data = b"R%06d" % index + b" \xC1\xA4\xBB\xEA \xFF"
    while len(data) < 150:
        data += bytes([ord("A") + (len(data) + index) % 26])
    return data + b"\r\n"


def block_text(first, count):
    return b"".join(settlement_line(i)[:150] + LF for i in range(first, first + count))


def blocks_of_file(records):
    return [data_block(b"%02d" % min(6, records - first), block_text(first, min(6, records - first)))
            for first in range(0, records, 6)]


FT12, FT13, FR13 = host_message(b"FT12"), host_message(b"FT13"), host_message(b"FR13")


def takes_file(blocks):
    return [FT12] * (blocks + 1) + [FT13]


# ---- The cases

REQUEST_RECORD, REQUEST_LONG_RECORD, REQUEST_TEXT, REQUEST_SHORT, REQUEST_EMPTY = range(5)
GOOD = reply_frame(b"REPLY 01 OK")
BAD = reply_frame(b"REPLY 01 OK", good=False)


def early_end_frame():
    """A reply whose first check byte is ACK: the frame ends there, one byte early."""
    for n in range(100000):
        body = b"REPLY %05d" % n
        check = crc16(body + ETX)
        if check >> 8 == 0x06 and (check & 0xFF) not in (3, 4, 5, 6, 10, 21):
            return reply_frame(body)
    raise RuntimeError("no body found")


SEEDS = {
    "data_process": {
        "approved-etx-and-eot-in-one-piece": host(REQUEST_RECORD, b"APPROVED 0001" + ETX + EOT),
        "eot-in-place-of-the-reply": host(REQUEST_TEXT, EOT + EOT),
        "long-reply-loses-byte-1026": host(REQUEST_TEXT, b"A" * 1026 + EOT),
        "reply-ends-with-cr": host(REQUEST_TEXT, b"APPROVED" + CR + EOT),
        "reply-ends-with-lf": host(REQUEST_TEXT, b"APPROVED" + LF + EOT),
        "reply-ends-with-eot": host(REQUEST_TEXT, b"APPROVED" + EOT + EOT),
        "cr-lf-before-the-eot": host(REQUEST_TEXT, b"OK" + CR + LF + EOT),
        "check-byte-after-etx": host(REQUEST_RECORD, b"OK" + ETX + b"Z" + EOT),
        "closes-instead-of-replying": host(REQUEST_RECORD, CLOSES),
        "closes-mid-reply": host(REQUEST_TEXT, b"PARTIAL", CLOSES),
        "closes-instead-of-the-eot": host(REQUEST_RECORD, b"R" * 799 + ETX, CLOSES),
        "long-record-request-host-closes": host(REQUEST_LONG_RECORD, b"OK" + ETX, CLOSES),
        "silent-after-the-ack": host(REQUEST_TEXT, b"OK" + ETX, FALLS_SILENT),
        "no-reply": host(REQUEST_RECORD, FALLS_SILENT),
        "would-block-and-interrupted-reads": host(
            REQUEST_TEXT, b"O", WOULD_BLOCK, b"K" + ETX, INTERRUPTED, EOT),
        "read-fails-mid-reply": host(REQUEST_SHORT, b"OK", READ_FAILS),
        "socket-library-does-not-start": host(REQUEST_RECORD, b"OK" + ETX + EOT, failed_call=1),
        "first-connect-fails": host(REQUEST_TEXT, b"OK" + ETX + EOT, failed_call=4),
        "empty-request": host(REQUEST_EMPTY, b"OK" + ETX + EOT),
    },
    "w_data_process": {
        "good-reply": host(0, ENQ + GOOD + b"\x00"),
        "three-naks-then-a-good-reply": host(0, ENQ + NAK * 3 + GOOD),
        "four-naks": host(0, ENQ + NAK * 4),
        "four-bad-checks": host(0, ENQ + BAD * 4),
        "nak-two-bad-checks-then-good": host(0, ENQ + NAK + BAD * 2 + GOOD),
        "nak-after-our-nak": host(0, ENQ + BAD + NAK + GOOD),
        "lone-acks-as-replies": host(0, ENQ + ACK * 4),
        "first-message-not-enq": host(0, b"HELLO" + LF),
        "lf-before-the-enq": host(0, LF + ENQ + GOOD),
        "check-byte-ends-the-frame-early": host(0, ENQ + early_end_frame() + GOOD),
        "one-byte-request": host(1, ENQ + GOOD),
        "longest-request": host(2, ENQ + GOOD),
        "empty-request": host(3, ENQ + GOOD),
        "too-long-request": host(4, ENQ + GOOD),
        "silent-after-the-frame": host(0, ENQ, FALLS_SILENT),
        "no-enq": host(0, FALLS_SILENT),
        "would-block-in-the-reply": host(0, ENQ + GOOD[:4], WOULD_BLOCK, GOOD[4:]),
        "closes-after-the-enq": host(0, ENQ, CLOSES),
    },
    "edi_send": {
        "empty-file-one-empty-block": host(0, *takes_file(1)),
        "six-records": host(6, *takes_file(1)),
        "seven-records": host(7, *takes_file(2)),
        "thirteen-records": host(13, *takes_file(3)),
        "ft09-0001-answers-the-request": host(3, send_refused(b"0001")),
        "ft09-after-ft03": host(1, FT12, FT12, send_refused(b"0002")),
        "closes-instead-of-answering": host(3, CLOSES),
        "closes-after-ft03": host(1, FT12, FT12, CLOSES),
        "silent-after-ft03": host(1, FT12, FT12, FALLS_SILENT),
        "missing-file": host(14, *takes_file(1)),
        "lines-that-are-not-records": host(15, *takes_file(1)),
        "short-message-completed-by-the-next": host(1, FT12[:600], FT12, FT12, FT13),
        "would-block-mid-message": host(2, FT12[:100], WOULD_BLOCK, FT12[100:], FT12, FT13),
        "unknown-code": host(2, host_message(b"XX99")),
    },
    "edi_receive": {
        "immediate-end-creates-the-file": host(0, FR13),
        "immediate-end-keeps-the-file": host(1, FR13),
        "three-records": host(0, data_block(b"03", block_text(0, 3)), FR13),
        "seven-records": host(2, *blocks_of_file(7), FR13),
        "count-of-two-spaces": host(0, data_block(b"  ", block_text(0, 1)), FR13),
        "count-00": host(1, data_block(b"00", block_text(0, 1)), FR13),
        "count-09": host(0, data_block(b"09", block_text(0, 6)), FR13),
        "negative-count": host(0, data_block(b"-1", block_text(0, 1)), FR13),
        "nul-at-the-100th-byte": host(
            0, data_block(b"03", block_text(0, 3)[:99] + b"\x00" + block_text(0, 3)[100:]), FR13),
        "fr09-0002-after-two-blocks": host(1, *blocks_of_file(7), receive_refused(b"0002")),
        "closes-instead-of-sending": host(0, CLOSES),
        "closes-mid-block": host(0, data_block(b"01", block_text(0, 1))[:500], CLOSES),
        "silent-after-a-block": host(2, data_block(b"01", block_text(0, 1)), FALLS_SILENT),
        "would-block-mid-block": host(
            0, data_block(b"01", block_text(0, 1))[:300], WOULD_BLOCK,
            data_block(b"01", block_text(0, 1))[300:], FR13),
    },
    # Byte 0: the call (0 VBReadComm, 1 ReadComm, 2 ReadCommBlock; 0x1C set: no ETX added);
    # byte 1: the maximum; byte 2: how the first four reads go; then the terminal's bytes.
    "terminal_read": {
        "vbreadcomm-ga-and-a": bytes([0, 0, 0]) + b"\x02\x88\x61\x41\x03\x37",
        "vbreadcomm-lead-byte-before-the-etx": bytes([0, 0, 0]) + b"\x02\x41\x88\x03",
        "vbreadcomm-longest-message": bytes([0, 0, 0]) + b"\x41" * 1023 + ETX,
        "vbreadcomm-no-etx-within-the-area": bytes([0, 0, 0]) + b"\x41" * 1030,
        "vbreadcomm-ff-is-no-byte": bytes([0, 0, 0]) + b"\x02\xFF\x41\x03",
        "vbreadcomm-pending-then-failing-read": bytes([0, 0, 0x03]) + b"\x02\x31\x03",
        "vbreadcomm-gives-up": bytes([0x1C, 0, 0]) + b"\x41\x42",
        "readcomm-counts-up-to-the-etx": bytes([1, 0, 0]) + b"\x02\x41\x42\x03\x03",
        "readcomm-message-longer-than-its-area": bytes([1, 0, 0]) + b"\x41" * 1100,
        "readcommblock-maximum-4-of-10": bytes([2, 4, 0]) + b"0123456789",
        "readcommblock-maximum-0": bytes([2, 0, 0]) + b"0123456789",
        "readcommblock-pending-read": bytes([2, 8, 0x02]) + b"0123456789",
        "readcommblock-read-fails-at-once": bytes([2, 8, 0x01]) + b"0123456789",
        "readcommblock-large-maximum": bytes([2, 200, 0]) + b"\x41" * 1100,
    },
    "hcdcv": {
        "ga-and-a": b"\xB0\xA1\x41",
        "johab-ga-and-a": b"\x88\x61\x41",
        "symbol-then-pair": b"\xA1\xB0\xB0\xA1\x41",
        "fill-code-without-counterpart": b"\x84\x41\x42",
        "fill-letter": b"\xA4\xD4\x41",
        "lead-byte-before-zero": b"\x88\x00\x41",
        "extension-code": b"\xB0\x41\x42",
        "merchant-word": b"\xB0\xA1\xB8\xCD\xC1\xA1",
        "last-syllable-and-letter": b"\xC8\xFE\xA4\xD3",
        "sixty-four-bytes": b"\xB0\xA1" * 32,
        "longer-than-the-field": b"\xB0\xA1" * 40,
    },
    "check_codes": {
        "digits-one-to-nine-as-hex": b"313233343536373839",
        "hex-pairs-3A-3a-0G-1f": b"3A3a0G1f",
        "lrc-message": b"\x02\x31\x32\x33\x03\x00",
        "crc-of-one-to-nine-first": b"\x31\xC3123456789",
        "swapped-check-first": b"\xC3\x31123456789",
        "longer-than-the-work-area": b"31" * 600,
    },
    # Byte 0: the key index (mod 100); then the 40-character track text.
    "crypt_card": {
        "account-16": b"\x00" + b"4111111111111111=2512101123456789012345",
        "account-19": b"\x07" + b"4111111111111111234=25121011234567890123",
        "account-12": b"\x63" + b"411111111111=2512101123456789012345678",
        "separator-at-24": b"\x00" + b"411111111111111111111111=251210112345678",
        "separator-at-25": b"\x00" + b"4111111111111111111111111=25121011234567",
        "empty-account": b"\x05" + b"=2512101123456789012345678901234567890",
        "space-in-the-date": b"\x00" + b"4111111111111111=25 2101123456789012345",
        "trailing-f-account": b"\x00" + b"41111111111111FF=2512101123456789012345",
        "f-in-the-date": b"\x00" + b"4111111111111111=2F12101123456789012345",
        "lower-case-in-the-account": b"\x00" + b"4111a11111111111=2512101123456789012345",
    },
    # The tools' input files as they are (transcripts, scenarios, scripts), and the ones that
    # once threw or filled memory, kept as fault- seeds.
    "tool_inputs": {
        "text-entry": b"[2026-01-05 14:03:22.117] approval#1  host -> library  16 bytes\n"
        + DUMP_LINE
        + b"\n  00000010\n  text: 0123456789ABCDEF\n"
        b"[2026-01-05 14:03:22.118] approval#1  the host closed the connection\n",
        "masked-frame-check-withheld": b"[2026-01-05 14:03:22.117] framed#1  host -> library"
        b"  6 bytes, card data masked\n"
        b"  00000000  02 2a 2a 03                                       |.**.|\n"
        b"  00000004\n  text: <STX>**<ETX>  check matches (not shown)\n",
        "json-entries": b'{"time":"2026-01-05T14:03:22.117+09:00","session":"framed#1",'
        b'"direction":"host -> library","length":6,"hex":"024142038F94","text":"<STX>AB<ETX>",'
        b'"check":"8F94","check_bytes":2,"check_matches":false,"masked":false}\n'
        b'{"session":"framed#1","note":"connection ended"}\n',
        "fault-check-longer-than-the-message": b'{"session":"approval#1","direction":'
        b'"library -> host","hex":"41","check":"AABBCCDD"}\n',
        "fault-repeat-to-a-far-offset": b"[2026-01-05 14:03:22.117] approval#1  host -> library"
        b"  4294967280 bytes\n" + DUMP_LINE + b"\n  *\n  fffffff0\n",
        "fault-dump-cut-off": b"[2026-01-05 14:03:22.117] approval#1  host -> library"
        b"  17 bytes\n" + DUMP_LINE + b"\n",
        "host-scenario": b"# a mixed session\ndelay 5\n[framed]   # every framed connection\n"
        b"nak 2\n[framed 2]\nbad-check 1\n[settlement 3]\nft09 0001@2\n",
        "terminal-scenario": b"nak 1\nlrc\nbad-lrc 2\nreply <STX>OK<ETX>\ngarbage 3\n",
        "replies": b"# replies\n<STX>\xec\x8a\xb9\xec\x9d\xb8 0000<ETX>\r\n<STX>OK<ETX>\n",
    },
}


def main():
    for target, cases in SEEDS.items():
        directory = CORPUS / target
        directory.mkdir(parents=True, exist_ok=True)
        for old in directory.iterdir():
            if not old.name.startswith("fault-"):
                old.unlink()
        for name, data in cases.items():
            (directory / name).write_bytes(data)


if __name__ == "__main__":
    main()
