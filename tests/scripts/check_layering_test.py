#!/usr/bin/env python3
"""scripts/check-layering on a small tree of its own: each planted include is named with
its file and line, and the same tree without them passes."""
import pathlib
import subprocess
import sys
import tempfile

CHECK = pathlib.Path(__file__).resolve().parents[2] / "scripts" / "check-layering"

# Files every case may include: one per floor that the cases use.
BASE = {
    "exports/serial_exports.cpp": '#include "zepra.h"\n#include "edi/edi_message.h"\n',
    "include/zepra.h": "",
    "edi/edi_message.h": '#include "hostlink/host_exchange.h"\n#include <span>\n',
    "hostlink/host_exchange.h": '#include "platform/platform.h"\n',
    "serial/port_table.h": '#include "trace/library_trace.h"\n',
    "trace/library_trace.h": '#include "trace/card_masking.h"\n#include "checkcode/lrc.h"\n',
    "trace/card_masking.h": "#include <string_view>\n",
    "platform/platform.h": '#include "platform/win32/win32_calls.h"\n',
    "platform/win32/win32_calls.h": "#include <windows.h>\n#include \"platform/platform.h\"\n",
    "platform/posix/posix_calls.h": "#include <unistd.h>\n",
    "checkcode/lrc.h": "#include <cstdint>\n",
    "tools/common/tcp.cpp": '#include <sys/socket.h>\n#include "zepra.h"\n'
                            '#include "trace/card_masking.h"\n',
}

# (file, planted line, what the report must say)
PLANTED = [
    ("hostlink/upward.cpp", '#include "edi/edi_message.h"', "edi/ is not below hostlink/"),
    ("hostlink/sideways.cpp", '#include "serial/port_table.h"', "serial/ is not below hostlink/"),
    ("checkcode/crc.cpp", '#include "trace/library_trace.h"', "trace/ is not below checkcode/"),
    ("serial/os.cpp", "#include <termios.h>", "<termios.h> is an OS or foreign header"),
    ("exports/dll.cpp", "#include <windows.h>", "<windows.h> is an OS or foreign header"),
    ("platform/os.h", "#include <windows.h>", "<windows.h> is an OS or foreign header"),
    ("platform/posix/cross.cpp", '#include "platform/win32/win32_calls.h"',
     "one backend never includes the other"),
    ("serial/backend.cpp", '#include "platform/posix/posix_calls.h"', "only platform/ reaches a backend"),
    ("edi/public.cpp", '#include "zepra.h"', "only exports/ includes the public header"),
    ("trace/test_only.cpp", '#include "tests/support/fake_calls.h"', "not a file of the tree"),
    ("tools/common/inner.cpp", '#include "serial/port_table.h"',
     "the tools use the public header, the masking library and tools/ only"),
]


def write_tree(root: pathlib.Path, files: dict) -> None:
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)


def run(root: pathlib.Path):
    return subprocess.run([sys.executable, str(CHECK), str(root)], capture_output=True,
                          text=True, timeout=60)


def main() -> int:
    failures = []
    with tempfile.TemporaryDirectory() as scratch:
        root = pathlib.Path(scratch)
        write_tree(root, BASE)
        clean = run(root)
        if clean.returncode != 0:
            failures.append(f"the clean tree fails:\n{clean.stdout}{clean.stderr}")
        # Each planted include on the second line, under a comment, as in the tree's files.
        write_tree(root, {name: f"// planted\n{line}\n" for name, line, _ in PLANTED})
        planted = run(root)
        if planted.returncode != 1:
            failures.append(f"exit {planted.returncode} with every breach planted")
        for name, line, expected in PLANTED:
            if f"{name}:2: " not in planted.stdout or expected not in planted.stdout:
                failures.append(f"{name} ({line}): not reported as '{expected}'")
        reported = [l for l in planted.stdout.splitlines() if l.strip()]
        if len(reported) != len(PLANTED):
            failures.append(f"{len(reported)} lines reported, {len(PLANTED)} planted:\n"
                            + planted.stdout)
    for failure in failures:
        print(failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
