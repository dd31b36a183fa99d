"""Runs a C# consumer of the Zepra assembly under Mono against the simulators: zepra-host
(approval, framed and settlement ports, its inbox and outbox in a scratch folder) and
zepra-terminal on a pseudo-terminal (ZEPRA_COM3), both on 127.0.0.1; every wait bounded.

Usage: check_consumer.py <mono> <consumer .exe> <zepra-host> <zepra-terminal>
The consumer gets the three ports and the scratch folder as arguments (ConsumerCheck.cs).
Also used by the NuGet package check, with the consumer built against the package.
"""
import os
import pathlib
import subprocess
import sys
import tempfile
import time

WAIT_SECONDS = 10


def wait_for_lines(path, process, keys):
    """The text a simulator writes into path once it listens, with a key=value line for
    each of keys."""
    deadline = time.monotonic() + WAIT_SECONDS
    while time.monotonic() < deadline:
        text = path.read_text() if path.exists() else ""
        if text.strip() and all(key + "=" in text for key in keys):
            return text
        if process.poll() is not None:
            sys.exit(f"{process.args[0]} ended with {process.returncode}")
        time.sleep(0.05)
    sys.exit(f"{path} not written within {WAIT_SECONDS} s")


def run_consumer(mono, consumer, host_program, terminal_program, environment=None):
    """Runs the consumer against fresh simulators; returns (exit status, output)."""
    with tempfile.TemporaryDirectory(prefix="zepra-csharp.") as scratch:
        folder = pathlib.Path(scratch)
        host = subprocess.Popen(
            [host_program, "--approval-port", "0", "--framed-port", "0", "--settlement-port",
             "0", "--ports-file", str(folder / "ports"), "--inbox", str(folder), "--outbox",
             str(folder), "--transcript", str(folder / "host.log")])
        terminal = subprocess.Popen(
            [terminal_program, "--reply", "승인 0000", "--path-file", str(folder / "device"),
             "--transcript", str(folder / "terminal.log")], stdout=subprocess.DEVNULL)
        try:
            ports = dict(line.split("=") for line in wait_for_lines(
                folder / "ports", host, ("approval", "framed", "settlement")).split())
            device = wait_for_lines(folder / "device", terminal, ()).strip()
            done = subprocess.run(
                [mono, consumer, ports["approval"], ports["framed"], ports["settlement"],
                 str(folder)], capture_output=True, text=True, timeout=120,
                env=dict(environment or os.environ, ZEPRA_COM3=device, LC_ALL="C.UTF-8"))
            return done.returncode, done.stdout + done.stderr
        finally:
            for process in (host, terminal):
                process.terminate()
                process.wait(WAIT_SECONDS)


if __name__ == "__main__":
    status, output = run_consumer(*sys.argv[1:5])
    print(output, end="")
    sys.exit(status)
