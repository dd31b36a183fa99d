#!/usr/bin/env python3
"""Locks the export list of the library.

Checks that the module definition gives every one of the 17 names its known ordinal
(2 to 18, none twice, none 1), that the public header declares every name with ZEPRA_CALL
and ZEPRA_NOEXCEPT, and that the built binary exports exactly the names of the module
definition: for ZEPRA.dll at their ordinals, undecorated, and importing nothing but the
system DLLs it needs at load (user32, iphlpapi and ws2_32 are taken in at first use); for
libzepra.so nothing else at all. For ZEPRA.dll it also reads the PE headers:
the image is PE32 for i386 or PE32+ for x64 as asked, hardened (ASLR, NX; no SEH handlers on
i386, high-entropy ASLR on x64), carries no time stamp, and is stripped with a link to its
debug file, and within its size budget.
"""
import argparse
import os
import re
import struct
import subprocess
import sys

# The ordinals that applications bind to; they never change.
KNOWN_ORDINALS = {
    "DataProcess": 2, "OpenConnection": 3, "CloseConnection": 4, "ReadCommBlock": 5,
    "WriteCommBlock": 6, "Check_LRC": 7, "Hcdcv": 8, "ReadComm": 9, "wDataProcess": 10,
    "VBReadComm": 11, "VBWriteCommBlock": 12, "cryptCard": 13, "EDISendDataProcess": 14,
    "EDIRecvDataProcess": 15, "PingHost": 16, "Check_CRC": 17, "make_CRC": 18,
}

# The DLLs ZEPRA.dll may import, all of them on every Windows installation; the runtimes
# must not appear (libstdc++, libgcc, libwinpthread and the like are linked statically).
LOAD_TIME_DLLS = {"kernel32.dll", "msvcrt.dll"}
# System DLLs whose calls it makes but loads only when they are first needed: importing one
# would put its load (user32's is most of a load under Wine) on every application.
FIRST_USE_DLLS = {"user32.dll", "iphlpapi.dll", "icmp.dll", "ws2_32.dll"}

# The stripped DLL's budget. What the C++ runtime brings in when the library touches it (its
# demangler, printf, std::string with its exception classes: 20 to 90 KiB each) shows here.
LARGEST_DLL_BYTES = 250 * 1024

failures = []


def fail(message):
    failures.append(message)


def read_module_definition(path):
    entries = {}
    for line in open(path, encoding="ascii"):
        line = line.split(";", 1)[0].strip()
        match = re.fullmatch(r"([A-Za-z_]\w*)\s+@(\d+)", line)
        if match:
            name, ordinal = match.group(1), int(match.group(2))
            if name in entries:
                fail(f"{name} appears twice in the module definition")
            entries[name] = ordinal
    if not entries:
        fail("the module definition exports nothing")
    for name, ordinal in entries.items():
        if KNOWN_ORDINALS.get(name) != ordinal:
            fail(f"module definition: {name} @{ordinal}, expected "
                 f"{'@' + str(KNOWN_ORDINALS[name]) if name in KNOWN_ORDINALS else 'no such export'}")
    for name in KNOWN_ORDINALS:
        if name not in entries:
            fail(f"module definition: {name} @{KNOWN_ORDINALS[name]} is missing")
    if len(set(entries.values())) != len(entries):
        fail("module definition: an ordinal is used twice")
    return entries


def check_header(path, names):
    text = open(path, encoding="utf-8").read()
    declared = set(re.findall(r"ZEPRA_CALL\s+(\w+)\s*\(", text))
    for name in names:
        if name not in declared:
            fail(f"zepra.h does not declare {name} with ZEPRA_CALL")
    for name in declared - set(KNOWN_ORDINALS):
        fail(f"zepra.h declares {name}, which is no export of the library")
    # C++ callers rely on no exception leaving the library.
    unwinding = set(re.findall(r"ZEPRA_CALL\s+(\w+)\s*\([^;]*\)\s*;", text))
    for name in sorted(unwinding):
        fail(f"zepra.h declares {name} without ZEPRA_NOEXCEPT")


# DllCharacteristics flags of the optional header.
HIGH_ENTROPY_VA, DYNAMIC_BASE, NX_COMPAT, NO_SEH = 0x0020, 0x0040, 0x0100, 0x0400
# Machine, optional-header magic and the flags each bitness must carry.
PE_KINDS = {
    "i386": (0x014C, 0x10B, "PE32", DYNAMIC_BASE | NX_COMPAT | NO_SEH),
    "x86_64": (0x8664, 0x20B, "PE32+", HIGH_ENTROPY_VA | DYNAMIC_BASE | NX_COMPAT),
}


def check_pe_headers(path, machine_name, objdump):
    image = open(path, "rb").read()
    if image[:2] != b"MZ":
        fail(f"{path} is not a Windows image")
        return
    (pe_offset,) = struct.unpack_from("<I", image, 0x3C)
    if image[pe_offset:pe_offset + 4] != b"PE\0\0":
        fail(f"{path} has no PE signature")
        return
    machine, _, timestamp, _, symbols, _, _ = struct.unpack_from(
        "<HHIIIHH", image, pe_offset + 4)
    optional = pe_offset + 24
    (magic,) = struct.unpack_from("<H", image, optional)
    (characteristics,) = struct.unpack_from("<H", image, optional + 70)
    want_machine, want_magic, kind, want_flags = PE_KINDS[machine_name]
    if machine != want_machine or magic != want_magic:
        fail(f"ZEPRA.dll is machine {machine:#x}, magic {magic:#x}: expected a {kind} "
             f"{machine_name} image")
    missing = want_flags & ~characteristics
    for flag, name in ((DYNAMIC_BASE, "--dynamicbase"), (NX_COMPAT, "--nxcompat"),
                       (NO_SEH, "--no-seh"), (HIGH_ENTROPY_VA, "--high-entropy-va")):
        if missing & flag:
            fail(f"ZEPRA.dll lacks the {name} flag (DllCharacteristics {characteristics:#06x})")
    if timestamp != 0:
        fail(f"ZEPRA.dll carries the link time stamp {timestamp:#x}: builds differ")
    if symbols != 0:
        fail(f"ZEPRA.dll is not stripped ({symbols} symbols)")
    sections = subprocess.run([objdump, "-h", path], check=True, capture_output=True,
                              text=True).stdout
    if not re.search(r"\s\.gnu_deb", sections):
        fail("ZEPRA.dll has no .gnu_debuglink to its debug file")
    if re.search(r"\s\.debug_", sections):
        fail("ZEPRA.dll still carries debug sections")


def check_pe(path, objdump, entries):
    dump = subprocess.run([objdump, "-p", path], check=True, capture_output=True,
                          text=True).stdout
    base_match = re.search(r"Ordinal Base (\d+)", dump)
    if not base_match:
        fail("no export table in " + path)
        return
    base = int(base_match.group(1))
    table = dump.split("[Ordinal/Name Pointer] Table", 1)[1]
    exported = {}
    for line in table.splitlines()[1:]:
        match = re.match(r"\s*\[\s*(\d+)\]\s+(\S+)", line)
        if not match:
            break
        exported[match.group(2)] = base + int(match.group(1))
    for name, ordinal in exported.items():
        if "@" in name or name.startswith("_"):
            fail(f"decorated export name {name}")
        elif name not in entries:
            fail(f"ZEPRA.dll exports {name}, which the module definition does not list")
        elif entries[name] != ordinal:
            fail(f"ZEPRA.dll exports {name} at @{ordinal}, expected @{entries[name]}")
    for name in entries:
        if name not in exported:
            fail(f"ZEPRA.dll does not export {name}")
    for dll in re.findall(r"DLL Name: (\S+)", dump):
        if dll.lower() in FIRST_USE_DLLS:
            fail(f"ZEPRA.dll imports {dll}, which it is to load at the first call that needs it")
        elif dll.lower() not in LOAD_TIME_DLLS:
            fail(f"ZEPRA.dll imports {dll}, which is not a system DLL it needs at load")


def check_elf(path, nm, entries):
    dump = subprocess.run([nm, "-D", "--defined-only", path], check=True,
                          capture_output=True, text=True).stdout
    exported = set()
    for line in dump.splitlines():
        parts = line.split()
        if len(parts) == 3 and parts[1] not in ("A",):
            exported.add(parts[2].split("@")[0])
    for name in sorted(exported - set(entries)):
        fail(f"libzepra.so exports {name}, which the module definition does not list")
    for name in sorted(set(entries) - exported):
        fail(f"libzepra.so does not export {name}")


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--def", dest="definition", required=True)
    parser.add_argument("--header", required=True)
    parser.add_argument("--pe")
    parser.add_argument("--machine", choices=sorted(PE_KINDS), default="i386")
    parser.add_argument("--objdump", default="objdump")
    parser.add_argument("--check-size", action="store_true",
                        help="the DLL's budget (a Debug build's code is not built for size)")
    parser.add_argument("--elf")
    parser.add_argument("--nm", default="nm")
    args = parser.parse_args()

    entries = read_module_definition(args.definition)
    check_header(args.header, entries)
    if args.pe:
        check_pe(args.pe, args.objdump, entries)
        check_pe_headers(args.pe, args.machine, args.objdump)
        size = os.path.getsize(args.pe)
        if args.check_size and size > LARGEST_DLL_BYTES:
            fail(f"{args.pe} is {size} bytes, over its budget of {LARGEST_DLL_BYTES}")
    if args.elf:
        check_elf(args.elf, args.nm, entries)
    for message in failures:
        print("FAIL:", message)
    if failures:
        return 1
    print(f"export tables match the module definition ({len(entries)} exports)")
    return 0


if __name__ == "__main__":
    sys.exit(main())
