"""Checks every language binding against include/zepra.h: each of the exported functions
declared once, under its exact name, with the header's number of arguments; in VB6 every
integer passed ByVal As Long and every pointer as a ByVal String or a ByRef Byte (a bare
VB argument is ByRef, which would hand the DLL an address where it expects a number), in
both branches of #If VBA7 (PtrSafe, window handles As LongPtr in the VBA7 one); in C# each
delegate type bound by its own export name and a public method of the same arguments
calling it. VB6 and VBA run nowhere here, so this reading is their only test. And the
outcome helpers of C#, Pascal and VB6 know every failure text the Python one knows.

Usage: check_binding_declarations.py <zepra.h> <bindings dir>
"""
import pathlib
import re
import runpy
import sys

header_path, bindings = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
problems = []
# The names the Python binding defines, read by the declaration and outcome checks.
python_module = runpy.run_path(str(bindings / "python" / "zepra" / "_raw.py"))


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
    return {name: len(arguments) for name, (_, arguments) in python_module["_PROTOTYPES"].items()}


def csharp_binding():
    """Each function as a delegate type <name>Call (bound by its export name, the type's name
    without "Call") and a public static method of the same name and arguments calling it."""
    text = (bindings / "csharp" / "ZepraNative.cs").read_text()
    found = re.findall(r"delegate \w+ (\w+)Call\(([^)]*)\);", text)
    declared_once("C#", [name for name, _ in found])
    declared = {}
    for name, arguments in found:
        count = len(re.sub(r"\[[^\]]*\]", "", arguments).split(","))
        declared[name] = count
        method = re.search(rf"public static \w+ {name}\(([^)]*)\)\s*\{{\s*return "
                           rf"Bound<{name}Call>\.Function\(", text)
        if not method:
            problems.append(f"C#: no public {name} calling Bound<{name}Call>")
        elif len(method.group(1).split(",")) != count:
            problems.append(f"C#: {name} takes other arguments than its delegate")
    return declared


def pascal_binding():
    text = (bindings / "pascal" / "zepra.pas").read_text()
    found = re.findall(r"function (\w+)\(([^)]*)\)\s*:\s*\w+;\s*"
                       r"\{\$IFDEF MSWINDOWS\}stdcall\{\$ELSE\}cdecl\{\$ENDIF\};\s*"
                       r"external ZepraLibrary name '(\w+)';", text)
    declared_once("Pascal", [name for name, _, _ in found])
    imports = [name for name in re.findall(r"^function (\w+)", text.split("implementation")[0],
                                           re.M) if not name.startswith("Zepra")]
    if len(found) != len(imports):
        problems.append("Pascal: a function without stdcall/cdecl and its external name")
    for name, _, external in found:
        if name != external:
            problems.append(f"Pascal: {name} imports {external}")
    return {name: len(arguments.split(";")) for name, arguments, _ in found}


def vb6_branch(branch, text, header, ptr_safe):
    """The declarations of one branch of the #If VBA7 block: VBA7 with PtrSafe and LongPtr
    for window handles and untyped pointers, the other branch as VB6 has them."""
    declare = r"Public Declare PtrSafe Function" if ptr_safe else r"Public Declare Function"
    found = re.findall(declare + r' (\w+) Lib "ZEPRA\.dll" \(([^)]*)\) As Long', text)
    declared_once(branch, [name for name, _ in found])
    if len(found) != len(re.findall(r"Declare ", text)):
        problems.append(f"{branch}: a Declare that is not a {declare} of ZEPRA.dll As Long")
    number = "LongPtr" if ptr_safe else "Long"
    declared = {}
    for name, arguments in found:
        arguments = [" ".join(a.split()) for a in arguments.split(",")]
        declared[name] = len(arguments)
        for vb, c in zip(arguments, header.get(name, [])):
            if c.startswith("void"):  # an untyped pointer: an address of any kind
                wanted = rf"ByVal \w+ As ({number}|String)|ByRef \w+ As Byte"
            elif c.startswith("ZEPRA_WINDOW"):
                wanted = rf"ByVal \w+ As {number}"
            elif not is_pointer(c):
                wanted = r"ByVal \w+ As Long"
            else:
                wanted = r"ByVal \w+ As String|ByRef \w+ As Byte"
            if not re.fullmatch(wanted, vb):
                problems.append(f"{branch}: {name}: '{vb}' for the C argument '{c}'")
    compare(branch, declared, header)


def vb6_binding(header):
    text = (bindings / "vb6" / "ZEPRA.bas").read_text().replace(" _\n", " ")
    block = re.search(r"^#If VBA7 Then$(.*?)^#Else$(.*?)^#End If$", text, re.M | re.S)
    if not block:
        problems.append("VB6: no #If VBA7 Then ... #Else ... #End If around the declarations")
        return
    outside = text[:block.start()] + text[block.end():]
    if "Declare " in outside:
        problems.append("VB6: a Declare outside the #If VBA7 block")
    vb6_branch("VBA7", block.group(1), header, ptr_safe=True)
    vb6_branch("VB6", block.group(2), header, ptr_safe=False)


def outcome_texts_in_every_binding():
    """The failure texts and codes that the Python outcome() answers from, present in the
    outcome helpers of the other three bindings too."""
    texts = [t.decode() for name in ("_APPROVAL_TEXTS", "_FRAMED_TEXTS", "_SEND_UNKNOWN_TEXTS",
                                     "_APPROVAL_NOT_SENT_CODES") for t in python_module[name]]
    for language, path, quote in (("C#", "csharp/Outcome.cs", '"'),
                                  ("Pascal", "pascal/zepra.pas", "'"),
                                  ("VB6", "vb6/ZEPRA.bas", '"')):
        source = (bindings / path).read_text()
        for text in texts:
            if quote + text + quote not in source:
                problems.append(f"{language}: the outcome helper does not know {text!r}")


header = parse_header()
if len(header) != 17:
    problems.append(f"header: {len(header)} functions found, expected 17")
compare("Python", python_binding(), header)
compare("C#", csharp_binding(), header)
compare("Pascal", pascal_binding(), header)
vb6_binding(header)
outcome_texts_in_every_binding()

for problem in problems:
    print(problem)
print(f"{len(header)} functions checked in 4 bindings: "
      f"{'all consistent' if not problems else str(len(problems)) + ' problems'}")
sys.exit(1 if problems else 0)
