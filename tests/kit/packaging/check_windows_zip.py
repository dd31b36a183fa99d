"""Builds the Windows packages of a cross build tree with CPack and checks what an
integrator finds in them: in the zip, ZEPRA.dll under bin/x86 or bin/x64 (both when the
32-bit build's zip takes the 64-bit tree, with the 64-bit zepra.exe and zepra-host.exe
beside it in bin/x64, run here under 64-bit Wine), zepra.def, both import libraries
(ZEPRA.lib, libzepra.dll.a) of each architecture, the header, every binding, the guide, the
licence, the changelog, the given programs (zepra.exe with the DLL beside it) and a
SHA256SUMS that matches every file; no debug file. In the symbols zip, the debug files of
the same DLLs with their own SHA256SUMS. Package names say "devkeys" exactly when the
build uses the development track keys. A 64-bit tree that lacks a part makes cpack fail,
naming the part (checked against an empty tree every run, and for real when the 64-bit
tree has not been built).

Usage: check_windows_zip.py <cpack> <build dir> <source dir> [bin/<program>.exe ...]
Environment: ZEPRA_ARCH (x86 or x64), ZEPRA_VERSION, ZEPRA_X64_BUILD_DIR (for x86, may be empty),
ZEPRA_DEVKEYS (ON or OFF), ZEPRA_KEEP_PACKAGES (a folder that gets the package files made).
"""
import hashlib
import os
import pathlib
import shutil
import subprocess
import sys
import tempfile
import zipfile

cpack, build, source = sys.argv[1], pathlib.Path(sys.argv[2]), pathlib.Path(sys.argv[3])
programs = sys.argv[4:]
arch = os.environ["ZEPRA_ARCH"]
version = os.environ["ZEPRA_VERSION"]
devkeys = os.environ.get("ZEPRA_DEVKEYS", "OFF").upper() in ("ON", "TRUE", "1")
x64_tree = pathlib.Path(os.environ["ZEPRA_X64_BUILD_DIR"]) if os.environ.get(
    "ZEPRA_X64_BUILD_DIR") else None
keep = os.environ.get("ZEPRA_KEEP_PACKAGES")

# The built DLLs the packages must carry, by their path in the packages.
dlls = {f"bin/{arch}/ZEPRA.dll": build / "bin/ZEPRA.dll"}
x64_programs = {}
x64_complete = x64_tree is not None and all(
    (x64_tree / part).exists() for part in ("bin/ZEPRA.dll", "bin/zepra.exe", "lib/ZEPRA.lib"))
if arch == "x86" and x64_complete:
    dlls["bin/x64/ZEPRA.dll"] = x64_tree / "bin/ZEPRA.dll"
    x64_programs = {f"bin/x64/{name}": x64_tree / "bin" / name
                    for name in ("zepra.exe", "zepra-host.exe")}

failures = []


def entries_of(archive):
    """Entry name below the top folder -> full entry name."""
    names = archive.namelist()
    top = names[0].split("/")[0]
    return {name[len(top) + 1:]: name for name in names if name.startswith(top + "/")}


def check_sums(archive, entries, label):
    if "SHA256SUMS" not in entries:
        failures.append(f"{label}: no SHA256SUMS")
        return
    listed = {}
    for line in archive.read(entries["SHA256SUMS"]).decode().splitlines():
        digest, name = line.split("  ", 1)
        listed[name] = digest
    files = {name for name in entries if name and not name.endswith("/")} - {"SHA256SUMS"}
    if set(listed) != files:
        failures.append(f"{label}: SHA256SUMS lists {sorted(set(listed) ^ files)} wrongly")
    for name in files & set(listed):
        if hashlib.sha256(archive.read(entries[name])).hexdigest() != listed[name]:
            failures.append(f"{label}: {name} does not match its SHA256SUMS line")


def missing_x64_parts_named(output):
    return "its tree lacks" in output and "bin/ZEPRA.dll" in output and "cross64" in output


def run_under_wine64(folder, commands):
    """Runs each command line (program and arguments in `folder`) in one 64-bit Wine prefix;
    returns their outputs."""
    prefix = tempfile.mkdtemp(prefix="zepra-wine64.")
    environment = dict(os.environ, WINEPREFIX=prefix, WINEARCH="win64", WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=", DISPLAY="")
    outputs = []
    try:
        for command in commands:
            done = subprocess.run(["/usr/lib/wine/wine64", *command], cwd=folder,
                                  env=environment, capture_output=True, text=True, timeout=180)
            outputs.append((done.returncode, done.stdout))
    finally:
        subprocess.run(["wineserver", "-k"], env=environment, capture_output=True)
        shutil.rmtree(prefix, ignore_errors=True)
    return outputs


# The check itself, against a tree that has nothing.
with tempfile.TemporaryDirectory() as empty:
    check = subprocess.run([str(pathlib.Path(cpack).with_name("cmake")), f"-DZEPRA_X64_BUILD_DIR={empty}", "-P",
                            str(source / "cmake/ZepraX64Parts.cmake")],
                           capture_output=True, text=True)
    if check.returncode == 0 or not missing_x64_parts_named(check.stdout + check.stderr):
        failures.append("an empty 64-bit tree passes the check, or its message names no part: "
                        + check.stderr)

with tempfile.TemporaryDirectory() as work:
    run = subprocess.run([cpack, "--config", str(build / "CPackConfig.cmake"), "-G", "ZIP",
                          "-B", work], capture_output=True, text=True, timeout=240)
    if arch == "x86" and x64_tree and not x64_complete:
        if run.returncode == 0 or not missing_x64_parts_named(run.stdout + run.stderr):
            sys.exit(f"cpack without the 64-bit build in {x64_tree} did not stop naming what "
                     f"is missing:\n{run.stdout}{run.stderr}")
        print(f"NOTE: {x64_tree} is not built (run the cross64 preset first): cpack stopped "
              "and named the missing parts; the zip's contents are checked once it is built")
        sys.exit(1 if failures else 0)
    if run.returncode != 0:
        sys.exit("cpack failed:\n" + run.stdout + run.stderr)
    if keep:  # the packages made, for the NuGet package check
        shutil.rmtree(keep, ignore_errors=True)
        shutil.copytree(work, keep, ignore=lambda folder, names: [
            name for name in names if pathlib.Path(folder, name).is_dir()])
    tag = "-devkeys" if devkeys else ""
    found = sorted(path.name for path in pathlib.Path(work).glob("*.zip"))
    zip_name, symbols_name = f"-windows.zip", f"-windows-symbols.zip"
    zips = [name for name in found if name.endswith(zip_name)]
    symbol_zips = [name for name in found if name.endswith(symbols_name)]
    if len(zips) != 1 or len(symbol_zips) != 1:
        sys.exit(f"expected one zepra-<version>{tag}-windows.zip and one -symbols.zip: {found}")
    for name in zips + symbol_zips:
        if ("-devkeys-" in name) != devkeys:
            failures.append(f"{name}: the name must say devkeys exactly for development keys")
        checksum = pathlib.Path(work, name + ".sha256")
        digest = hashlib.sha256(pathlib.Path(work, name).read_bytes()).hexdigest()
        if not checksum.exists() or checksum.read_text().split()[0] != digest:
            failures.append(f"{name}: no matching {name}.sha256 beside it")

    with zipfile.ZipFile(pathlib.Path(work, zips[0])) as archive:
        entries = entries_of(archive)
        wanted = [*dlls, *x64_programs, f"lib/{arch}/ZEPRA.lib", f"lib/{arch}/libzepra.dll.a",
                  "lib/zepra.def", "include/zepra.h",
                  "bindings/vb6/ZEPRA.bas", "bindings/csharp/ZepraNative.cs",
                  "bindings/pascal/zepra.pas", "bindings/python/zepra/__init__.py",
                  f"bindings/python/zepra-{version}-py3-none-any.whl",
                  "docs/integration-guide.md", "LICENSE", "CHANGELOG.md"] + programs
        if "bin/x64/ZEPRA.dll" in dlls:
            wanted += ["lib/x64/ZEPRA.lib", "lib/x64/libzepra.dll.a"]
        missing = [name for name in wanted if name not in entries]
        if missing:
            failures.append(f"missing from {zips[0]}: {missing}")
        for name, built in {**dlls, **x64_programs}.items():
            if name in entries and archive.read(entries[name]) != built.read_bytes():
                failures.append(f"{name} is not the built {built.name}")
        if x64_programs and not failures:
            # The 64-bit command over the 64-bit DLL beside it, as an integrator tries it.
            unpacked = pathlib.Path(work, "unpacked")
            archive.extractall(unpacked)
            folder = unpacked / entries["bin/x64/zepra.exe"].rsplit("/", 1)[0]
            (crc_status, crc), (version_status, version_text) = run_under_wine64(
                folder, [["zepra.exe", "crc", "313233343536373839"],
                         ["zepra-host.exe", "--version"]])
            if crc_status != 0 or "31C3" not in crc.upper():
                failures.append(f"bin/x64/zepra.exe crc under 64-bit Wine: {crc_status} {crc!r}")
            if version_status != 0 or "zepra-host" not in version_text:
                failures.append(f"bin/x64/zepra-host.exe --version: {version_status} "
                                f"{version_text!r}")
        # zepra.exe imports ZEPRA.dll, which Windows looks for beside the program first.
        if "bin/zepra.exe" in programs and (
                "bin/ZEPRA.dll" not in entries or
                archive.read(entries["bin/ZEPRA.dll"]) != (build / "bin/ZEPRA.dll").read_bytes()):
            failures.append("bin/zepra.exe has not the built ZEPRA.dll beside it")
        debug_files = [name for name in entries if name.endswith(".debug")]
        if debug_files:
            failures.append(f"{zips[0]} carries debug files: {debug_files}")
        for name, origin in (("lib/zepra.def", "exports/zepra.def"),
                             ("include/zepra.h", "include/zepra.h"),
                             ("LICENSE", "LICENSE"), ("CHANGELOG.md", "CHANGELOG.md")):
            if name in entries and archive.read(entries[name]) != (source / origin).read_bytes():
                failures.append(f"{name} differs from {origin}")
        check_sums(archive, entries, zips[0])

    with zipfile.ZipFile(pathlib.Path(work, symbol_zips[0])) as archive:
        entries = entries_of(archive)
        for name, built in dlls.items():
            debug = name + ".debug"
            if debug not in entries:
                failures.append(f"{symbol_zips[0]} lacks {debug}")
            elif archive.read(entries[debug]) != pathlib.Path(str(built) + ".debug").read_bytes():
                failures.append(f"{debug} is not the debug file of the built DLL")
        check_sums(archive, entries, symbol_zips[0])

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"{zips[0]} and {symbol_zips[0]}: {', '.join(dlls)} with their debug files, "
      "every expected entry, SHA256SUMS matching")
