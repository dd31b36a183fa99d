"""The installed zepra package (its Pythonic layer) against the simulators: zepra-host for
approvals, framed requests and settlement files, zepra-terminal on a pseudo-terminal for
the serial link. Run by check_python_package.sh from a fresh virtual environment into which
the wheel was installed; ZEPRA_HOST and ZEPRA_TERMINAL name the simulators and
ZEPRA_LIBRARY the library under test. Every wait is bounded."""
import os
import pathlib
import subprocess
import time
from typing import Dict, Iterator

import pytest

import zepra
from zepra import CardError, HostError, Library, Outcome

WAIT_SECONDS = 10
REQUEST = "1" + "0" * 41 + "AMOUNT=1000 가맹점"


def wait_for_file(path: pathlib.Path, process: "subprocess.Popen[bytes]") -> str:
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        if path.exists() and path.read_text().strip():
            return path.read_text()
        if process.poll() is not None:
            raise AssertionError(f"{process.args[0]} ended with {process.returncode}")
        time.sleep(0.05)
    raise AssertionError(f"{path} not written within {WAIT_SECONDS} s")


@pytest.fixture(scope="module")
def library() -> Library:
    return Library()


@pytest.fixture(scope="module")
def host(tmp_path_factory: pytest.TempPathFactory) -> Iterator[Dict[str, int]]:
    folder = tmp_path_factory.mktemp("host")
    ports_file = folder / "ports"
    process = subprocess.Popen(
        [os.environ["ZEPRA_HOST"], "--approval-port", "0", "--framed-port", "0",
         "--settlement-port", "0", "--ports-file", str(ports_file), "--inbox", str(folder),
         "--outbox", str(folder), "--transcript", str(folder / "transcript")])
    try:
        lines = wait_for_file(ports_file, process)
        while not all(f"{kind}=" in lines for kind in ("approval", "framed", "settlement")):
            lines = wait_for_file(ports_file, process)
        yield {k: int(v) for k, v in (line.split("=") for line in lines.split())}
    finally:
        process.terminate()
        process.wait(WAIT_SECONDS)


def test_the_outcome_numbers_are_the_guides() -> None:
    assert [int(o) for o in (Outcome.COMPLETE, Outcome.NOT_SENT, Outcome.UNKNOWN)] == [0, 1, 2]
    assert zepra.outcome("EDIRecvDataProcess", 0, b"") == 1


def test_the_raw_functions_are_all_there(library: Library) -> None:
    raw = library.raw.raw
    assert all(hasattr(raw, name) for name in zepra._raw._PROTOTYPES)
    assert len(zepra._raw._PROTOTYPES) == 17


def test_an_approval_comes_back_as_text(library: Library, host: Dict[str, int]) -> None:
    reply = library.approve("127.0.0.1", host["approval"], REQUEST)
    assert reply.startswith("\x02" + REQUEST[:42] + "RS0000")
    assert "정상승인" in reply  # decoded from code page 949


def test_a_refused_connection_raises_with_text_and_outcome(library: Library) -> None:
    import socket
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        port = probe.getsockname()[1]
    with pytest.raises(HostError) as failure:
        library.approve("127.0.0.1", port, REQUEST)
    assert (failure.value.reply_code, failure.value.text) == ("XX03", "Open Socket Error.")
    assert failure.value.outcome == Outcome.NOT_SENT


def test_a_framed_reply_carries_its_check(library: Library, host: Dict[str, int]) -> None:
    frame = library.framed("127.0.0.1", host["framed"], "\x02" + REQUEST + "\x03")
    assert frame[:1] == b"\x02" and frame[-3:-2] == b"\x03"
    assert library.crc_matches(frame[1:-2], frame[-2] * 256 + frame[-1])


def test_a_settlement_file_goes_and_comes_back(library: Library, host: Dict[str, int],
                                              tmp_path: pathlib.Path) -> None:
    sent = tmp_path / "sent.dat"  # 152-byte lines: 150 bytes of code page 949, CR LF
    sent.write_bytes(b"".join(f"가맹점 RECORD {n}".encode("cp949").ljust(150) + b"\r\n"
                              for n in range(3)))
    assert library.send_file("127.0.0.1", host["settlement"], "STORE00042", sent,
                             "E  SETTLE01") == "파일전송완료"
    received = tmp_path / "received.dat"
    assert library.receive_file("127.0.0.1", host["settlement"], "STORE00042", received,
                                "E  SETTLE01") == "파일 수신 완료"
    assert received.read_bytes() == sent.read_bytes()


def test_check_codes_hangul_and_tracks(library: Library) -> None:
    assert library.crc(b"123456789") == 0x31C3
    assert library.lrc(b"\x02123\x03") == 0x33  # 31 ^ 32 ^ 33 ^ 03
    assert library.to_johab("가A") == b"\x88\x61A"
    assert library.from_johab(b"\x88\x61A") == "가A"
    track = "1234567890123456=2512" + "1" * 19
    assert library.unscramble(library.scramble(track, 7), 7) == track
    with pytest.raises(CardError) as refused:
        library.scramble(track, 100)
    assert refused.value.result == zepra.CRYPT_BAD_INDEX


def test_a_terminal_message_goes_and_its_reply_comes_as_text(library: Library,
                                                             tmp_path: pathlib.Path) -> None:
    path_file = tmp_path / "device"
    terminal = subprocess.Popen(
        [os.environ["ZEPRA_TERMINAL"], "--reply", "승인 0000", "--path-file", str(path_file),
         "--transcript", str(tmp_path / "transcript")])
    try:
        os.environ["ZEPRA_COM3"] = wait_for_file(path_file, terminal).strip()
        with library.open_port(3) as port:
            port.write("\x02가맹점 A\x03")
            reply = None
            deadline = time.monotonic() + WAIT_SECONDS
            while reply is None or "승인" not in reply:
                assert time.monotonic() < deadline, "no reply from the terminal"
                reply = port.read()
        assert reply.endswith("\x02승인 0000\x03")  # the ACK may come in front of it
    finally:
        del os.environ["ZEPRA_COM3"]
        terminal.terminate()
        terminal.wait(WAIT_SECONDS)
