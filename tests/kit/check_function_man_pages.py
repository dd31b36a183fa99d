"""Checks the man3 pages of the build against their sources: one page per export of
zepra.def and no other; each page's synopsis is the declaration of zepra.h and of the
function reference; every paragraph, list item and table cell of the function's section
in the reference appears in its page, word for word. So neither the pages nor the
reference can drift from the other or from the header.

Usage: check_function_man_pages.py <function-reference.md> <zepra.h> <zepra.def>
                                   <man3 dir> <dir of function_reference_man3.py>
"""
import pathlib
import re
import sys

reference, header, module_def, man_dir, generator_dir = sys.argv[1:6]
sys.path.insert(0, generator_dir)
from function_reference_man3 import plain_text, read_reference  # noqa: E402

failures = []


def words(text):
    return " ".join(text.split())


def roff_text(page):
    """The words a reader sees of a page's source: requests and font changes dropped."""
    lines = [line for line in page.splitlines()
             if not line.startswith((".", "'")) and line not in ("T{", "T}")]
    text = "\n".join(lines).replace("T}\tT{", " ")
    for escape, plain in (("\\fB", ""), ("\\fR", ""), ("\\fI", ""), ("\\-", "-"),
                          ("\\&", ""), ("\\e", "\\"), ("\\(bu", "")):
        text = text.replace(escape, plain)
    return words(text)


def declaration(text):
    text = re.sub(r"\b(ZEPRA_API|ZEPRA_CALL|ZEPRA_NOEXCEPT)\b", "", text)
    return words(text).replace("( ", "(").replace(" )", ")").rstrip(" ;") + ";"


names = re.findall(r"^\s+(\w+)\s+@\d+", pathlib.Path(module_def).read_text(), re.M)
header_text = pathlib.Path(header).read_text()
groups, functions, null_rows = read_reference(reference)
pages = {path.stem: path.read_text(encoding="utf-8")
         for path in pathlib.Path(man_dir).glob("*.3")}
if sorted(pages) != sorted(names):
    failures.append(f"man3 pages {sorted(pages)} are not the exports {sorted(names)}")
if sorted(functions) != sorted(names):
    failures.append(f"the reference documents {sorted(functions)}, not the exports")

for name in names:
    if name not in pages or name not in functions:
        continue
    page = pages[name]
    group, blocks = functions[name]
    declared = re.search(r"ZEPRA_API\s+[^;]*?\b" + name + r"\([^)]*\)[^;]*;", header_text)
    synopsis = re.search(r"#include <zepra.h>\n\n(.*?)\n\.fi", page, re.S)
    in_reference = next(content for kind, content in blocks if kind == "code")
    forms = {
        "zepra.h": declaration(declared.group(0)) if declared else None,
        "the reference": declaration(in_reference),
        "the page": declaration(synopsis.group(1).replace("\\-", "-")) if synopsis else None,
    }
    if len(set(forms.values())) != 1:
        failures.append(f"{name}: declarations differ: {forms}")
    text = roff_text(page)
    fragments = []
    for kind, content in blocks + groups.get(group, []):
        if kind == "paragraph":
            fragments.append(content)
        elif kind == "list":
            fragments += content
        elif kind == "table":
            fragments += [cell for row in content for cell in row if cell]
    for fragment in fragments:
        if words(plain_text(fragment)) not in text:
            failures.append(f"{name}(3) lacks: {words(plain_text(fragment))[:80]}")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"{len(names)} man3 pages: synopsis as in zepra.h, every text of the reference")
