#!/usr/bin/env python3
"""The Wireshark dissector (tools/wireshark/zepra.lua) under tshark.

  dissector_test.py live TOOLS_DIR     captures made with tcpdump -i lo (root) of the demo's
                                       conversations and of failing and cut ones, against
                                       zepra-host, through the zepra command
  dissector_test.py crafted            a capture written here: segments and pieces of
                                       messages, masked bytes, cut packets, and a few
                                       hundred mangled conversations
  dissector_test.py taps TOOLS_DIR     the captures the taps write (--pcap): zepra-host's
                                       in front of a simulator, the zepra command's own
                                       with --show-card-data, zepra-terminal --tap between
                                       the library and the terminal simulator

Each checks the fields, that no full card number or track appears in `tshark -V`, and that
no packet makes the dissector raise a Lua error. Exit 77 (skipped) names the reason.
"""

import os
import random
import shutil
import signal
import socket
import struct
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
DISSECTOR = os.path.join(HERE, "..", "..", "tools", "wireshark", "zepra.lua")
SKIPPED = 77
LIMIT_S = 60  # every program the test runs is given at most this long

CARD = "4111111111111111"
TRACK2 = CARD + "=25121010000012345678"
TRACK1 = "B" + CARD + "^HONG/GILDONG^2512101123456789"
# What must never stand in what tshark shows (the card number alone covers its tracks).
SECRETS = [CARD, "4111 1111 1111 1111", "25121010000012345678", "HONG/GILDONG"]

failures = []
PART = "beginning of a message"  # shown while a message waits for its next segment


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAILED: " + what)


def skip(reason):
    print("skipped: " + reason)
    sys.exit(SKIPPED)


def tshark(capture, *options):
    """tshark with the dissector over `capture`: its standard output and error."""
    run = subprocess.run(
        ["tshark", "-n", "-X", "lua_script:" + DISSECTOR, "-r", capture, *options],
        capture_output=True, timeout=LIMIT_S, check=False)
    return run.stdout.decode("utf-8", "replace"), run.stderr.decode("utf-8", "replace")


def port_options(ports):
    return ["-o", "zepra.approval_port:%d" % ports["approval"],
            "-o", "zepra.framed_port:%d" % ports["framed"],
            "-o", "zepra.settlement_port:%d" % ports["settlement"]]


FIELDS = ["tcp.stream", "zepra.protocol", "zepra.direction", "zepra.kind", "zepra.length",
          "zepra.framed.check_status", "zepra.framed.retry", "zepra.settlement.code",
          "zepra.settlement.count", "zepra.settlement.record_number",
          "zepra.settlement.result_code", "zepra.settlement.result_text", "zepra.text",
          "zepra.lost_byte"]


def messages(capture, options):
    """Per TCP stream, the list of (field -> values) of every frame that holds a message."""
    arguments = list(options) + ["-Y", "zepra", "-T", "fields", "-E", "aggregator=\x1f",
                                 "-E", "occurrence=a"]
    for field in FIELDS:
        arguments += ["-e", field]
    out, err = tshark(capture, *arguments)
    check("Lua" not in err, "tshark's standard error names a Lua problem: " + err[-2000:])
    streams = {}
    for line in out.splitlines():
        values = line.split("\t")
        if len(values) != len(FIELDS):
            continue
        frame = {name: (value.split("\x1f") if value else [])
                 for name, value in zip(FIELDS, values)}
        streams.setdefault(int(frame["tcp.stream"][0]), []).append(frame)
    return streams


def flat(frames, field):
    return [value for frame in frames for value in frame[field]]


def whole(frames, field):
    """`field` of the messages that are whole (a field that each message has once)."""
    return [value for kind, value in zip(flat(frames, "zepra.kind"), flat(frames, field))
            if not kind.startswith(PART)]


def check_verbose(capture, options, what, secrets=SECRETS):
    """The whole tree: no Lua error anywhere, no card data in clear."""
    out, err = tshark(capture, "-V", *options)
    check("Lua Error" not in out and "Lua" not in err,
          what + ": a Lua error: " + (out[out.find("Lua Error"):][:300] + err)[-2000:])
    check("ZEPRA" in out, what + ": no ZEPRA message in the tree")
    for secret in secrets:
        at = out.find(secret)
        check(at < 0, what + ": " + secret + " stands in clear in tshark -V: " +
              out[max(0, at - 200):at + 100])
    return out


###############################################################################################
# Live: tcpdump on lo, zepra-host and the zepra command.

SCENARIO = """\
[approval 2]
reply <STX>1200TERM0001 RS0000 {track2} {track1}<ETX>
[approval 3]
reply {long}
[framed 2]
nak 1
bad-check 1
[settlement 3]
ft09 0013@2
""".format(track2=TRACK2, track1=TRACK1, long="X" * 1100)


def start_capture(work, name, ports, snap):
    path = os.path.join(work, name)
    expression = " or ".join("tcp port %d" % port for port in ports.values())
    process = subprocess.Popen(
        ["tcpdump", "-i", "lo", "-n", "--immediate-mode", "-U", "-s", str(snap), "-w", path,
         expression], stdout=subprocess.DEVNULL, stderr=subprocess.PIPE)
    deadline = time.monotonic() + 10
    line = b""
    while b"listening on" not in line and time.monotonic() < deadline:
        line = process.stderr.readline()
        if not line and process.poll() is not None:
            break
    if b"listening on" not in line:
        process.kill()
        skip("tcpdump does not capture on lo here")
    return process, path


def stop_capture(process):
    time.sleep(0.3)  # the last segments' way through the capture
    process.send_signal(signal.SIGINT)
    process.communicate(timeout=10)


def run_zepra(tools, *arguments):
    return subprocess.run([os.path.join(tools, "zepra"), *arguments], capture_output=True,
                          timeout=LIMIT_S, check=False).returncode


def wait_for_file(path, process, what):
    deadline = time.monotonic() + 10
    while not os.path.exists(path) or not os.path.getsize(path):
        if time.monotonic() > deadline or process.poll() is not None:
            check(False, what + " started")
            return False
        time.sleep(0.02)
    time.sleep(0.05)
    return True


def read_ports(path):
    return {name: int(port) for name, port in
            (line.strip().split("=") for line in open(path) if "=" in line)}


def start(command, work, name):
    log = open(os.path.join(work, name + ".out"), "w")
    return subprocess.Popen(command, stdout=log, stderr=subprocess.STDOUT)


def start_simulator(tools, work, scenario_text):
    """zepra-host serving all three protocols with `scenario_text`: it, and its ports."""
    folder = os.path.join(work, "host")
    os.mkdir(folder)
    with open(os.path.join(work, "scenario.txt"), "w") as scenario:
        scenario.write(scenario_text)
    ports_file = os.path.join(work, "simulator.ports")
    host = start([os.path.join(tools, "zepra-host"), "--approval-port", "0", "--framed-port",
                  "0", "--settlement-port", "0", "--inbox", folder, "--outbox", folder,
                  "--scenario", os.path.join(work, "scenario.txt"), "--ports-file", ports_file,
                  "--transcript", os.path.join(work, "simulator.log")], work, "simulator")
    if not wait_for_file(ports_file, host, "the simulator"):
        host.kill()
        return None, None
    return host, read_ports(ports_file)


def live(tools):
    if os.geteuid() != 0:
        skip("tcpdump -i lo needs root")
    for program in ("tcpdump", "tshark"):
        if shutil.which(program) is None:
            skip(program + " is not installed (scripts/setup installs it)")
    work = tempfile.mkdtemp(prefix="zepra-dissector-")
    host = None
    try:
        host, ports = start_simulator(tools, work, SCENARIO)
        if host is None:
            return
        whole, whole_path = start_capture(work, "whole.pcap", ports, 262144)
        cut, cut_path = start_capture(work, "cut.pcap", ports, 120)

        request = "<STX>1200TERM0001 " + CARD + " 000000012000<ETX>"
        approval = ["approve", "--direct", "--port", str(ports["approval"])]
        check(run_zepra(tools, *approval, request) == 0, "approval 1 complete")
        check(run_zepra(tools, *approval, request) == 0, "approval 2 (tracks) complete")
        check(run_zepra(tools, *approval, request) == 2, "approval 3 (no end) unknown")
        framed = ["framed", "--direct", "--port", str(ports["framed"])]
        check(run_zepra(tools, *framed, "<STX>0200TERM0001 000000012000<ETX>") == 0,
              "framed 1 complete")
        check(run_zepra(tools, *framed, "<STX>0200TERM0002 " + CARD + "<ETX>") == 0,
              "framed 2 (a NAK and a bad check) complete")
        settle = os.path.join(work, "settle.dat")
        with open(settle, "w", newline="") as data:
            for i in range(8):
                data.write("%-150s\r\n" % ("DEMO RECORD %d %s 000000012000" % (i + 1, CARD)))
        settlement = ["--direct", "--port", str(ports["settlement"])]
        check(run_zepra(tools, "send-file", *settlement, settle) == 0, "settlement 1 sent")
        check(run_zepra(tools, "receive-file", *settlement, os.path.join(work, "in.dat")) == 0,
              "settlement 2 received")
        check(run_zepra(tools, "send-file", *settlement, settle) == 1, "settlement 3 FT09")
        check(run_zepra(tools, "receive-file", *settlement, "--spec", "E  MISSING1",
                        os.path.join(work, "none.dat")) == 1, "settlement 4 FR09")
        stop_capture(whole)
        stop_capture(cut)

        options = port_options(ports)
        streams = messages(whole_path, options)
        check(len(streams) == 9, "nine conversations, found %d" % len(streams))
        if len(streams) != 9:
            return
        s = [streams[key] for key in sorted(streams)]

        check(flat(s[0], "zepra.kind") == ["request", "reply", "ACK (the reply was received)",
                                           "EOT (the exchange is complete)"],
              "approval 1 kinds: %s" % flat(s[0], "zepra.kind"))
        check(flat(s[0], "zepra.direction") == ["library -> host", "host -> library"] * 2,
              "approval 1 directions")
        texts = flat(s[0], "zepra.text")
        check(texts[0] == "<STX>1200TERM0001 411111******1111 000000012000<ETX>",
              "approval 1 request masked: %s" % texts[0])
        check(texts[1].endswith("RS000000000001\uc815\uc0c1\uc2b9\uc778<ETX>"),
              "approval 1 reply in Korean: %s" % texts[1])
        hidden = "<STX>1200TERM0001 RS0000 %s %s<ETX>" % ("*" * len(TRACK2), "*" * len(TRACK1))
        check(flat(s[1], "zepra.text")[1] == hidden,
              "approval 2 tracks hidden: %s" % flat(s[1], "zepra.text")[1])
        lengths = flat(s[2], "zepra.length")
        check(lengths[1] == "1025" and len(flat(s[2], "zepra.lost_byte")) == 1,
              "approval 3: 1025 bytes, then a byte lost: %s %s" % (lengths,
                                                                   flat(s[2], "zepra.lost_byte")))
        check(flat(s[2], "zepra.kind")[-1].startswith("answer to the ACK, not EOT"),
              "approval 3: the answer to the ACK is no EOT")

        check(flat(s[3], "zepra.framed.check_status") == ["matches", "matches"],
              "framed 1 checks: %s" % flat(s[3], "zepra.framed.check_status"))
        check(flat(s[4], "zepra.kind") == [
            "ENQ (the host is ready)", "frame", "NAK (the host asks for the frame again)",
            "frame, sent again (retry 1)", "reply frame",
            "NAK (the reply's check failed: send it again)", "reply frame",
            "ACK (the reply's check matched)"], "framed 2 kinds: %s" % flat(s[4], "zepra.kind"))
        check(flat(s[4], "zepra.framed.check_status") ==
              ["matches", "matches", "does not match", "matches"],
              "framed 2 checks: %s" % flat(s[4], "zepra.framed.check_status"))

        check(flat(s[5], "zepra.settlement.code") ==
              ["FT01", "FT12", "FT02", "FT12", "FT02", "FT12", "FT03", "FT13"],
              "settlement send codes: %s" % flat(s[5], "zepra.settlement.code"))
        check(flat(s[5], "zepra.settlement.count")[0] == "8", "FT01 counts 8 records")
        check(flat(s[5], "zepra.settlement.record_number") == [str(n) for n in range(1, 9)],
              "FT02 record numbers: %s" % flat(s[5], "zepra.settlement.record_number"))
        check(flat(s[6], "zepra.settlement.code") ==
              ["FR01", "FR12", "FR02", "FR12", "FR02", "FR13", "FR03"],
              "settlement receive codes: %s" % flat(s[6], "zepra.settlement.code"))
        check(flat(s[6], "zepra.settlement.record_number") == [str(n) for n in range(1, 9)],
              "FR12 record numbers: %s" % flat(s[6], "zepra.settlement.record_number"))
        check(flat(s[7], "zepra.settlement.result_code") == ["0013"] and
              flat(s[7], "zepra.settlement.result_text") == ["파일 전송중 통신 에러시"],
              "FT09 0013 with its text: %s" % flat(s[7], "zepra.settlement.result_text"))
        check(flat(s[8], "zepra.settlement.result_code") == ["0002"] and
              flat(s[8], "zepra.settlement.result_text") == ["수신 요청한 파일이 존재하지 않음"],
              "FR09 0002 with its text")

        # Decode As tells the three apart by how each connection begins.
        decoded = messages(whole_path, [option for port in ports.values()
                                        for option in ("-d", "tcp.port==%d,zepra" % port)])
        check([flat(decoded[key], "zepra.kind") for key in sorted(decoded)] ==
              [flat(frames, "zepra.kind") for frames in s], "Decode As gives the same messages")

        check_verbose(whole_path, options, "the whole capture")
        check_verbose(cut_path, options, "the capture cut to 120 bytes a packet")
    finally:
        if host is not None:
            host.kill()
            host.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


###############################################################################################
# Crafted: a pcapng written here.

class Capture:
    """A pcapng file of Ethernet frames, IPv4 and TCP between 127.0.0.1 and itself."""

    def __init__(self):
        self.blocks = [self._block(0x0A0D0D0A, struct.pack("<IHHq", 0x1A2B3C4D, 1, 0, -1)),
                       self._block(1, struct.pack("<HHI", 1, 0, 262144))]
        self.time_us = 1_700_000_000_000_000

    @staticmethod
    def _block(kind, body):
        body += b"\0" * (-len(body) % 4)
        return struct.pack("<II", kind, len(body) + 12) + body + struct.pack("<I", len(body) + 12)

    def packet(self, source, destination, seq, ack, flags, payload, snap=None, comment=None):
        tcp = struct.pack(">HHIIBBHHH", source, destination, seq & 0xFFFFFFFF,
                          ack & 0xFFFFFFFF, 5 << 4, flags, 65535, 0, 0) + payload
        ip = struct.pack(">BBHHHBBH4s4s", 0x45, 0, 20 + len(tcp), 0, 0x4000, 64, 6, 0,
                         bytes([127, 0, 0, 1]), bytes([127, 0, 0, 1])) + tcp
        frame = b"\0" * 12 + b"\x08\x00" + ip
        captured = frame[:snap] if snap else frame
        options = b""
        if comment:
            text = comment.encode()
            options = struct.pack("<HH", 1, len(text)) + text + b"\0" * (-len(text) % 4)
            options += struct.pack("<HH", 0, 0)
        self.time_us += 1000
        body = struct.pack("<IIIII", 0, self.time_us >> 32, self.time_us & 0xFFFFFFFF,
                           len(captured), len(frame))
        body += captured + b"\0" * (-len(captured) % 4) + options
        self.blocks.append(self._block(6, body))

    def write(self, path):
        with open(path, "wb") as out:
            out.write(b"".join(self.blocks))


class Conversation:
    """One TCP connection: the library's port to the host's; data goes in given pieces."""
    next_port = 40000

    def __init__(self, capture, host_port):
        Conversation.next_port += 1
        self.capture, self.library, self.host = capture, Conversation.next_port, host_port
        self.seq = {True: 1000, False: 5000}
        capture.packet(self.library, host_port, 999, 0, 0x02, b"")
        capture.packet(host_port, self.library, 4999, 1000, 0x12, b"")
        capture.packet(self.library, host_port, 1000, 5000, 0x10, b"")

    def send(self, from_library, data, pieces=None, snap=None, comment=None):
        pieces = pieces or [len(data)]
        at = 0
        for size in pieces:
            piece = data[at:at + size]
            at += size
            source, destination = ((self.library, self.host) if from_library
                                   else (self.host, self.library))
            self.capture.packet(source, destination, self.seq[from_library],
                                self.seq[not from_library], 0x18, piece, snap, comment)
            self.seq[from_library] += len(piece)
        return self


def settlement_message(code, count=0, body=b""):
    return (b"ZEPRA00001" + b"%06d" % count + b"0151" + code + body).ljust(1024, b" ")[:1024]


def frame_with_check(text):
    crc = 0
    for byte in text[1:]:
        crc ^= byte << 8
        for _ in range(8):
            crc = ((crc << 1) ^ 0x1021 if crc & 0x8000 else crc << 1) & 0xFFFF
    return text + bytes([crc >> 8, crc & 0xFF])


def masked(text):
    return text.replace(CARD.encode(), b"411111******1111")


PORTS = {"approval": 9100, "framed": 9101, "settlement": 9102}
DECODE_AS_PORT = 9200  # given to the dissector only by -d
RECORD = (b"DEMO RECORD " + CARD.encode()).ljust(150) + b"\n"


def seeds():
    """The messages of each protocol, as the demo's conversations have them."""
    request = b"\x021200TERM0001 " + CARD.encode() + b" 000000012000\x03"
    reply = b"\x021200TERM0001 RS0000 " + TRACK2.encode() + " 정상승인".encode("cp949") + b"\x03"
    frame = frame_with_check(b"\x020200TERM0001 " + CARD.encode() + b"\x03")
    return {
        "approval": [(True, request), (False, reply), (True, b"\x06"), (False, b"\x04")],
        "framed": [(False, b"\x05"), (True, frame), (False, b"\x15"), (True, frame),
                   (False, frame_with_check(b"\x02REPLY " + TRACK1.encode() + b"\x03")),
                   (True, b"\x06")],
        "settlement": [(True, settlement_message(b"FT01", 2, b"E1SETTLE01")),
                       (False, settlement_message(b"FT12")),
                       (True, settlement_message(b"FT02", 0, b"02" + RECORD * 2)),
                       (False, settlement_message(b"FR12", 0, b"09" + RECORD * 6)),
                       (False, settlement_message(b"FR09", 0, b"  0013")),
                       (False, settlement_message(b"FT09", 0, "0002".encode()))],
    }


def mangle(rng, data):
    data = bytearray(data)
    for _ in range(rng.randrange(4)):
        what = rng.randrange(4)
        if what == 0 and data:  # a byte changed, often to a control byte
            data[rng.randrange(len(data))] = rng.choice([0x02, 0x03, 0x04, 0x05, 0x06, 0x0A,
                                                         0x0D, 0x15, 0x00, 0xB0, 0xFF,
                                                         rng.randrange(256)])
        elif what == 1:  # cut
            data = data[:rng.randrange(len(data) + 1)]
        elif what == 2:  # bytes put in
            at = rng.randrange(len(data) + 1)
            data[at:at] = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 40)))
        else:  # a piece doubled
            at = rng.randrange(len(data) + 1)
            data[at:at] = data[at:at + rng.randrange(1, 200)]
    return bytes(data)


def crafted():
    if shutil.which("tshark") is None:
        skip("tshark is not installed (scripts/setup installs it)")
    work = tempfile.mkdtemp(prefix="zepra-dissector-")
    try:
        capture = Capture()
        # 0: a settlement message in three segments, then one that a reply follows at once.
        Conversation(capture, PORTS["settlement"]).send(
            True, settlement_message(b"FT01", 8, b"E1SETTLE01"), [400, 400, 224]).send(
            False, settlement_message(b"FT12") + settlement_message(b"FT13")[:100]).send(
            False, settlement_message(b"FT13")[100:])
        # 1: an approval reply in pieces, its end in the last.
        Conversation(capture, PORTS["approval"]).send(True, b"9000 REQUEST\x03").send(
            False, b"\x02REPLY " + CARD.encode() + b" 0000\x03\x04", [3, 10, 17])
        # 2: a tap's masked bytes, said so by a comment; 3: the same, told by the stars alone;
        # 4: a check that really is wrong.
        good = frame_with_check(b"\x020200TERM0001 " + CARD.encode() + b"\x03")
        Conversation(capture, PORTS["framed"]).send(False, b"\x05").send(
            True, masked(good), comment="card data masked by zepra-host")
        Conversation(capture, PORTS["framed"]).send(False, b"\x05").send(True, masked(good))
        wrong = bytearray(good)
        wrong[-1] ^= 0xFF
        Conversation(capture, PORTS["framed"]).send(False, b"\x05").send(True, bytes(wrong))
        # 5: a reply whose first check byte is ACK ends there, as the library reads it.
        Conversation(capture, PORTS["framed"]).send(False, b"\x05").send(
            False, b"\x02REPLY\x03\x06\x41")
        # 6: packets cut by the capture's snap length; 7: a capture that ends mid-message.
        Conversation(capture, PORTS["settlement"]).send(
            False, settlement_message(b"FR12", 0, b"06" + RECORD * 6), snap=200)
        Conversation(capture, PORTS["approval"]).send(True, b"1200 REQUEST\x03").send(
            False, b"\x02REPLY " + CARD.encode() + b" 00")
        Conversation(capture, PORTS["settlement"]).send(
            True, settlement_message(b"FT02", 0, b"06" + RECORD * 6)[:700])
        # 8: Decode As: a framed exchange on a port the preferences do not name.
        Conversation(capture, DECODE_AS_PORT).send(False, b"\x05").send(True, good)
        # Then a few hundred mangled conversations, cut into random pieces.
        rng = random.Random(22)
        conversations = seeds()
        for _ in range(300):
            protocol = rng.choice(sorted(conversations))
            conversation = Conversation(capture, PORTS[protocol])
            for from_library, data in rng.sample(conversations[protocol],
                                                 rng.randrange(1, 5)):
                data = mangle(rng, data)
                if not data:
                    continue
                cuts = sorted(rng.sample(range(1, len(data) + 1), min(rng.randrange(1, 4),
                                                                      len(data))))
                pieces = [b - a for a, b in zip([0] + cuts, cuts)]
                if cuts[-1] < len(data):
                    pieces.append(len(data) - cuts[-1])
                conversation.send(from_library, data, pieces,
                                  snap=rng.choice([None, None, None, 60, 300]))
        path = os.path.join(work, "crafted.pcapng")
        capture.write(path)

        options = port_options(PORTS) + ["-d", "tcp.port==%d,zepra" % DECODE_AS_PORT]
        streams = messages(path, options)
        check(flat(streams.get(0, []), "zepra.settlement.code") == ["FT01", "FT12", "FT13"],
              "settlement reassembled: %s" % flat(streams.get(0, []), "zepra.settlement.code"))
        check(flat(streams.get(0, []), "zepra.kind").count("FT01 request to send a file") == 1
              and flat(streams.get(0, []), "zepra.settlement.count")[:1] == ["8"],
              "the FT01 shows once, whole, in its last segment")
        texts = whole(streams.get(1, []), "zepra.text")
        check(texts == ["9000 REQUEST<ETX>", "<STX>REPLY 411111******1111 0000<ETX>", "<EOT>"],
              "the approval reply reassembled up to its ETX: %s" % texts)
        for stream, status in ((2, "masked, not checked"), (3, "masked, not checked"),
                               (4, "does not match")):
            check(flat(streams.get(stream, []), "zepra.framed.check_status") == [status],
                  "stream %d: %s" % (stream, flat(streams.get(stream, []),
                                                  "zepra.framed.check_status")))
        check(whole(streams.get(5, []), "zepra.length") == ["1", "8"],
              "a check byte 0x06 ends the reply: %s" % whole(streams.get(5, []), "zepra.length"))
        for stream, kind in ((6, "message without its end in this capture"),
                             (7, PART), (8, PART)):
            check(any(shown.startswith(kind) for shown in flat(streams.get(stream, []),
                                                               "zepra.kind")),
                  "stream %d shows what came: %s" % (stream, flat(streams.get(stream, []),
                                                                 "zepra.kind")))
        check(flat(streams.get(9, []), "zepra.protocol") == ["framed", "framed"] and
              flat(streams[9], "zepra.framed.check_status") == ["matches"],
              "Decode As finds the framed exchange: %s" % flat(streams.get(9, []), "zepra.kind"))
        # Mangling may break an account so that what follows it no longer reads as a
        # track (a name, an expiry): the card number itself must never show.
        check_verbose(path, options, "the crafted capture", [CARD, "4111 1111 1111 1111"])
    finally:
        shutil.rmtree(work, ignore_errors=True)


###############################################################################################
# Taps: the pcapng files of zepra-host's taps, the zepra command's tap and zepra-terminal's.

TAP_SCENARIO = """\
[approval 3]
drop-at 1
[framed 3]
nak 1
bad-check 1
"""  # the tap's try at its start is each protocol's first connection of the simulator


def taps(tools):
    if shutil.which("tshark") is None:
        skip("tshark is not installed (scripts/setup installs it)")
    work = tempfile.mkdtemp(prefix="zepra-taps-")
    running = []
    try:
        simulator, real = start_simulator(tools, work, TAP_SCENARIO)
        if simulator is None:
            return
        running.append(simulator)
        forwards = []
        for protocol, port in real.items():
            forwards += ["--%s-port" % protocol, "0", "--%s-forward" % protocol,
                         "127.0.0.1:%d" % port]
        host_capture = os.path.join(work, "host-tap.pcapng")
        running.append(start([os.path.join(tools, "zepra-host")] + forwards + [
            "--ports-file", os.path.join(work, "tap.ports"), "--pcap", host_capture,
            "--transcript", os.path.join(work, "tap.log")], work, "tap"))
        if not wait_for_file(os.path.join(work, "tap.ports"), running[-1], "the tap"):
            return
        tap = read_ports(os.path.join(work, "tap.ports"))

        request = "<STX>1200TERM0001 " + CARD + " 000000012000<ETX>"
        through = lambda protocol: ["--direct", "--port", str(tap[protocol])]
        check(run_zepra(tools, "approve", *through("approval"), request) == 0, "approval 1")
        check(run_zepra(tools, "approve", *through("approval"), request) == 2,
              "approval 2: the host closes in place of the reply")
        frame = "<STX>0200TERM0001 " + CARD + "<ETX>"
        check(run_zepra(tools, "framed", *through("framed"), frame) == 0, "framed 1")
        check(run_zepra(tools, "framed", *through("framed"), frame) == 0,
              "framed 2: a NAK and a bad check")
        settle = os.path.join(work, "settle.dat")
        with open(settle, "w", newline="") as data:
            for i in range(7):
                data.write("%-150s\r\n" % ("TAP RECORD %d %s 000000012000" % (i + 1, CARD)))
        check(run_zepra(tools, "send-file", *through("settlement"), settle) == 0, "file sent")
        # The zepra command's own tap, its capture unmasked.
        raw_capture = os.path.join(work, "command-tap.pcapng")
        check(run_zepra(tools, "framed", "--port", str(real["framed"]), "--pcap", raw_capture,
                        "--show-card-data", frame) == 0, "framed through the command's tap")

        # The serial link: the library, zepra-terminal --tap, the terminal simulator.
        terminal = os.path.join(tools, "zepra-terminal")
        running.append(start([terminal, "--lrc", "--reply", "OK 가맹점 " + CARD,
                              "--reply", "승인 0000",
                              "--path-file", os.path.join(work, "device.path"),
                              "--transcript", os.path.join(work, "terminal.log")],
                             work, "terminal"))
        if not wait_for_file(os.path.join(work, "device.path"), running[-1], "the terminal"):
            return
        device = open(os.path.join(work, "device.path")).read().strip()
        serial_capture = os.path.join(work, "serial-tap.pcapng")
        running.append(start([terminal, "--tap", device, "--pcap", serial_capture,
                              "--path-file", os.path.join(work, "tap.path"),
                              "--transcript", os.path.join(work, "serial.log")],
                             work, "serial tap"))
        if not wait_for_file(os.path.join(work, "tap.path"), running[-1], "the serial tap"):
            return
        environment = dict(os.environ, ZEPRA_COM3=open(os.path.join(work, "tap.path")).read()
                           .strip())
        serial = subprocess.run(
            [os.path.join(tools, "zepra"), "serial", "--port", "3", "exchange",
             "<STX>PAY " + CARD + " 한글<ETX>", "exchange", "<STX>STATUS<ETX>", "wait", "300"],
            capture_output=True, timeout=LIMIT_S, env=environment, check=False)
        check(serial.returncode == 0, "serial exchanges: " + serial.stderr.decode()[-500:])
        for process in reversed(running):
            process.send_signal(signal.SIGTERM)
            process.wait(timeout=20)
        running = []

        # The bytes themselves: masked in the taps' captures, as they crossed with
        # --show-card-data.
        for path, clear in ((host_capture, False), (raw_capture, True), (serial_capture, False)):
            held = open(path, "rb").read()
            check((CARD.encode() in held) == clear and (b"411111******1111" in held) != clear,
                  "%s holds the card number %s" % (os.path.basename(path),
                                                   "in clear" if clear else "masked only"))
        # One file of three sections, read by tshark twice: its fields, and the whole tree.
        merged = os.path.join(work, "taps.pcapng")
        with open(merged, "wb") as out:
            for part in (host_capture, raw_capture, serial_capture):
                out.write(open(part, "rb").read())
        options = port_options(real)
        fields = ["frame.section_number", "tcp.stream", "tcp.flags.reset", "tcp.analysis.flags",
                  "zepra.kind", "zepra.text", "zepra.framed.check_status",
                  "zepra.framed.check_at_tap", "zepra.settlement.code",
                  "zepra.settlement.record_number", "zepra_serial.direction",
                  "zepra_serial.kind", "zepra_serial.text", "zepra_serial.lrc_status",
                  "zepra_serial.lrc_at_tap"]
        arguments = options + ["-T", "fields", "-E", "aggregator=\x1f", "-E", "occurrence=a"]
        for field in fields:
            arguments += ["-e", field]
        out, err = tshark(merged, *arguments)
        check("Lua" not in err, "tshark names a Lua problem: " + err[-2000:])
        rows = [dict(zip(fields, (v.split("\x1f") if v else [] for v in line.split("\t"))))
                for line in out.splitlines() if line.count("\t") == len(fields) - 1]
        section = lambda n: [row for row in rows if row["frame.section_number"] == [str(n)]]
        streams = {}
        for row in section(1):
            streams.setdefault(int(row["tcp.stream"][0]), []).append(row)
        s = [streams[key] for key in sorted(streams)]
        check(len(s) == 5, "five relayed connections in the tap's capture: %d" % len(s))
        if len(s) != 5:
            return
        check(not flat(section(1), "tcp.analysis.flags"),
              "Wireshark finds the TCP sequence plausible: %s" %
              flat(section(1), "tcp.analysis.flags"))
        check(flat(s[0], "zepra.kind") == ["request", "reply", "ACK (the reply was received)",
                                           "EOT (the exchange is complete)"],
              "approval 1 kinds: %s" % flat(s[0], "zepra.kind"))
        check(flat(s[0], "zepra.text")[0] ==
              "<STX>1200TERM0001 411111******1111 000000012000<ETX>",
              "approval 1 request masked: %s" % flat(s[0], "zepra.text"))
        check(flat(s[1], "zepra.kind") == ["request"] and
              "1" in flat(s[1], "tcp.flags.reset"),
              "approval 2: the request, the host's close, the library's reset passed on: %s %s"
              % (flat(s[1], "zepra.kind"), flat(s[1], "tcp.flags.reset")))
        check(flat(s[2], "zepra.framed.check_status") == ["masked, not checked"] * 2 and
              flat(s[2], "zepra.framed.check_at_tap") == ["matches"] * 2,
              "framed 1: masked frames, the tap's verdict: %s %s" %
              (flat(s[2], "zepra.framed.check_status"), flat(s[2], "zepra.framed.check_at_tap")))
        check(flat(s[3], "zepra.framed.check_at_tap") == ["matches", "matches",
                                                          "does not match", "matches"],
              "framed 2: the bad check named by the tap: %s" %
              flat(s[3], "zepra.framed.check_at_tap"))
        check(flat(s[4], "zepra.settlement.code") ==
              ["FT01", "FT12", "FT02", "FT12", "FT02", "FT12", "FT03", "FT13"] and
              flat(s[4], "zepra.settlement.record_number") == [str(n) for n in range(1, 8)],
              "the settlement file: %s" % flat(s[4], "zepra.settlement.code"))
        check(flat(section(2), "zepra.framed.check_status") == ["matches", "matches"],
              "the command's capture with --show-card-data holds the frames as they crossed: %s"
              % flat(section(2), "zepra.framed.check_status"))
        serial_rows = section(3)
        check(flat(serial_rows, "zepra_serial.kind") ==
              ["message", "ACK (the library's message was received)", "message",
               "ACK (the terminal's message was received)"] * 2,
              "serial kinds: %s" % flat(serial_rows, "zepra_serial.kind"))
        check(flat(serial_rows, "zepra_serial.direction")[:2] ==
              ["library -> terminal", "terminal -> library"], "serial directions")
        texts = flat(serial_rows, "zepra_serial.text")
        check(texts[0] == "<STX>PAY 411111******1111 한글<ETX>" and
              texts[2] == "<STX>OK 가맹점 411111******1111<ETX>" and
              texts[6] == "<STX>승인 0000<ETX>",
              "serial texts, Johab as text, masked: %s" % texts)
        check(flat(serial_rows, "zepra_serial.lrc_status") ==
              ["masked, not checked", "masked, not checked", "matches", "matches"] and
              flat(serial_rows, "zepra_serial.lrc_at_tap") == ["matches", "matches"],
              "serial LRCs: %s %s" % (flat(serial_rows, "zepra_serial.lrc_status"),
                                      flat(serial_rows, "zepra_serial.lrc_at_tap")))
        check_verbose(merged, options, "the taps' captures")
    finally:
        for process in running:
            process.kill()
            process.wait(timeout=10)
        shutil.rmtree(work, ignore_errors=True)


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "live":
        live(sys.argv[2])
    elif len(sys.argv) == 3 and sys.argv[1] == "taps":
        taps(sys.argv[2])
    elif len(sys.argv) == 2 and sys.argv[1] == "crafted":
        crafted()
    else:
        print(__doc__)
        return 2
    print("%d failed" % len(failures) if failures else "all checks passed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
