"""Checks every language binding against include/zepra.h: each of the exported functions
declared once, under its exact name, with the header's number of arguments; in VB6 every
integer passed ByVal As Long and every pointer as a ByVal String or a ByRef Byte (a bare
VB argument is ByRef, which would hand the DLL an address where it expects a number).

Usage: check_binding_declarations.py <zepra.h> <bindings dir>
"""
import importlib.util
import pathlib
import re
import sys

header_path, bindings = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
problems = []


def parse_header():
    text = header_path.read_text()
    functions = {}
    for match in re.finditer(r"ZEPRA_API\s+[\w ]+?\s+ZEPRA_CALL\s+(\w+)\(([^)]*)\)", text):
        arguments = [" ".join(a.split()) for a in match.group(2).split(",")]
        functions[match.group(1)] = arguments
    return functions


def is_pointer(argument):
    return "*" in argument


def compare(language, declared, header):
    for name, count in declared.items():
        if name not in header:
            problems.append(f"{language}: {name} is not a function of the library")
        elif count != len(header[name]):
            problems.append(f"{language}: {name} has {count} arguments, the header "
                            f"{len(header[name])}")
    for name in header:
        if name not in declared:
            problems.append(f"{language}: {name} is not declared")


def declared_once(language, names):
    seen = {}
    for name in names:
        seen[name] = seen.get(name, 0) + 1
    for name, times in seen.items():
        if times > 1:
            problems.append(f"{language}: {name} declared {times} times")


def python_binding():
    spec = importlib.util.spec_from_file_location("zepra", bindings / "python" / "zepra.py")
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return {name: len(arguments) for name, (_, arguments) in module._PROTOTYPES.items()}


def csharp_binding():
    text = (bindings / "csharp" / "Zepra.cs").read_text()
    found = re.findall(r"static extern \w+ (\w+)\(([^)]*)\)", text)
    declared_once("C#", [name for name, _ in found])
    return {name: len(re.sub(r"\[[^\]]*\]", "", arguments).split(",")) for name, arguments in found}


def pascal_binding():
    text = (bindings / "pascal" / "zepra.pas").read_text()
    found = re.findall(r"function (\w+)\(([^)]*)\)\s*:\s*\w+;\s*"
                       r"\{\$IFDEF MSWINDOWS\}stdcall\{\$ELSE\}cdecl\{\$ENDIF\};\s*"
                       r"external ZepraLibrary name '(\w+)';", text)
    declared_once("Pascal", [name for name, _, _ in found])
    if len(found) != len(re.findall(r"^function ", text, re.M)):
        problems.append("Pascal: a function without stdcall/cdecl and its external name")
    for name, _, external in found:
        if name != external:
            problems.append(f"Pascal: {name} imports {external}")
    return {name: len(arguments.split(";")) for name, arguments, _ in found}


def vb6_binding(header):
    text = (bindings / "vb6" / "ZEPRA.bas").read_text().replace(" _\n", " ")
    found = re.findall(r'Public Declare Function (\w+) Lib "ZEPRA\.dll" \(([^)]*)\) As Long',
                       text)
    declared_once("VB6", [name for name, _ in found])
    if len(found) != len(re.findall(r"Declare ", text)):
        problems.append("VB6: a Declare that is not a Public Function of ZEPRA.dll As Long")
    declared = {}
    for name, arguments in found:
        arguments = [" ".join(a.split()) for a in arguments.split(",")]
        declared[name] = len(arguments)
        for vb, c in zip(arguments, header.get(name, [])):
            if c.startswith("void"):  # an untyped pointer: an address of any kind
                wanted = r"ByVal \w+ As (Long|String)|ByRef \w+ As Byte"
            elif c.startswith("ZEPRA_WINDOW") or not is_pointer(c):
                wanted = r"ByVal \w+ As Long"
            else:
                wanted = r"ByVal \w+ As String|ByRef \w+ As Byte"
            if not re.fullmatch(wanted, vb):
                problems.append(f"VB6: {name}: '{vb}' for the C argument '{c}'")
    return declared


header = parse_header()
if len(header) != 17:
    problems.append(f"header: {len(header)} functions found, expected 17")
compare("Python", python_binding(), header)
compare("C#", csharp_binding(), header)
compare("Pascal", pascal_binding(), header)
compare("VB6", vb6_binding(header), header)

for problem in problems:
    print(problem)
print(f"{len(header)} functions checked in 4 bindings: "
      f"{'all consistent' if not problems else str(len(problems)) + ' problems'}")
sys.exit(1 if problems else 0)
