"""Builds the Windows zip of a cross build tree with CPack and checks what an integrator
finds in it: ZEPRA.dll, zepra.def, the import library, the header, every binding, the
guide, and the given simulator programs.

Usage: check_windows_zip.py <cpack> <build dir> <source dir> [bin/<program>.exe ...]
"""
import pathlib
import subprocess
import sys
import tempfile
import zipfile

cpack, build, source = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
programs = sys.argv[4:]

with tempfile.TemporaryDirectory() as work:
    run = subprocess.run([cpack, "--config", str(build / "CPackConfig.cmake"), "-G", "ZIP",
                          "-B", work], capture_output=True, text=True, timeout=240)
    if run.returncode != 0:
        sys.exit("cpack failed:\n" + run.stdout + run.stderr)
    archives = list(pathlib.Path(work).glob("zepra-*-win32.zip"))
    if len(archives) != 1:
        sys.exit(f"expected one zepra-<version>-win32.zip, found {archives}")
    with zipfile.ZipFile(archives[0]) as archive:
        top = archive.namelist()[0].split("/")[0]
        entries = {name[len(top) + 1:]: name for name in archive.namelist()}
        wanted = ["bin/ZEPRA.dll", "lib/ZEPRA.lib", "lib/zepra.def", "include/zepra.h",
                  "bindings/vb6/ZEPRA.bas", "bindings/csharp/Zepra.cs",
                  "bindings/pascal/zepra.pas", "bindings/python/zepra.py",
                  "docs/integration-guide.md"] + programs
        missing = [name for name in wanted if name not in entries]
        if missing:
            sys.exit(f"missing from {archives[0].name}: {missing}")
        if archive.read(entries["bin/ZEPRA.dll"])[:2] != b"MZ":
            sys.exit("bin/ZEPRA.dll is not a Windows executable")
        if archive.read(entries["lib/zepra.def"]) != (source / "exports/zepra.def").read_bytes():
            sys.exit("lib/zepra.def differs from exports/zepra.def")
        if archive.read(entries["include/zepra.h"]) != (source / "include/zepra.h").read_bytes():
            sys.exit("include/zepra.h differs from the source header")
    print(f"{archives[0].name}: {len(wanted)} expected entries present")
