"""Checks the names of the import libraries against what a compiler asks for: the decorated
list derived from zepra.def and zepra.h (zepra-stdcall.def) must be exactly the names that
clang in MSVC mode emits for the 17 functions of zepra.h (the undefined symbols of the
MSVC-mode consumer, which takes every export's address); ZEPRA.lib must define each of
them in the short import format, binding to the plain name of zepra.def (name type
"undecorate" on x86, "name" on x64); libzepra.dll.a must define each of them too, with its
head symbols named after the library alone (no build path).

Usage: check_import_library_names.py <zepra-stdcall.def> <consumer .obj> <ZEPRA.lib>
                                     <libzepra.dll.a> <zepra.def> <pointer size>
"""
import re
import subprocess
import sys

stdcall_def, consumer, short_lib, gnu_lib, module_def, pointer_size = sys.argv[1:7]
x86 = pointer_size == "4"
prefix = "_" if x86 else ""  # the C symbol prefix of i386
failures = []


def definition_names(path):
    return [match.group(1) for match in
            re.finditer(r"^\s+([A-Za-z_]\w*(?:@\d+)?)\s+@\d+", open(path).read(), re.M)]


def nm(*arguments):
    return subprocess.run(["llvm-nm", *arguments], check=True, capture_output=True,
                          text=True).stdout


plain = definition_names(module_def)
derived = definition_names(stdcall_def)
if [name.split("@")[0] for name in derived] != plain:
    failures.append(f"zepra-stdcall.def names {derived}, zepra.def {plain}")

expected = {prefix + name for name in derived}
asked = {line.split()[-1] for line in nm("-u", consumer).splitlines() if line.strip()}
asked = {name for name in asked if name.split("@")[0].lstrip("_") in plain}
if asked != expected:
    failures.append(f"the compiler asks for {sorted(asked - expected)}, the derived list has "
                    f"{sorted(expected - asked)} instead")

# ZEPRA.lib: one short import member per function, each binding its decorated symbol to
# the plain export.
members = subprocess.run(["llvm-readobj", short_lib], check=True, capture_output=True,
                         text=True).stdout.split("\nFile: ")
imports = {}
for member in members:
    if "Format: COFF-import-file" not in member:
        continue
    symbols = re.findall(r"^Symbol: (\S+)$", member, re.M)
    name_type = re.search(r"^Name type: (\S+)$", member, re.M).group(1)
    for symbol in symbols:
        if not symbol.startswith("__imp_"):
            imports[symbol] = name_type
missing = expected - set(imports)
if missing:
    failures.append(f"ZEPRA.lib lacks {sorted(missing)}")
wanted_type = "undecorate" if x86 else "name"
wrong = sorted(symbol for symbol, kind in imports.items() if kind != wanted_type)
if wrong:
    failures.append(f"ZEPRA.lib binds {wrong} by another name type than {wanted_type}")

gnu_symbols = nm("--defined-only", gnu_lib)
gnu_defined = {line.split()[-1] for line in gnu_symbols.splitlines() if len(line.split()) == 3}
missing = expected - gnu_defined
if missing:
    failures.append(f"libzepra.dll.a lacks {sorted(missing)}")
heads = sorted(name for name in gnu_defined if "iname" in name or "head" in name)
if not heads or not all(re.fullmatch(r"_*(head_)?libzepra_dll_a(_iname)?", n) for n in heads):
    failures.append(f"libzepra.dll.a head symbols {heads}: not named after the library alone")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"{len(expected)} names: derived list, compiler, ZEPRA.lib ({wanted_type}) and "
      "libzepra.dll.a agree")
