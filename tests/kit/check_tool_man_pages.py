"""Each man page made from a program's help text keeps every usage of the help text in one
paragraph: rendered without a width limit, the joined usage stands whole on one line (the
help text wraps long usages onto aligned lines, which help2man would otherwise take for
paragraphs of their own).

Usage: check_tool_man_pages.py <man page> <program> <help option> [...]  (triples)
"""
import os
import re
import subprocess
import sys

problems, usages = [], 0
arguments = sys.argv[1:]
for page, program, option in zip(arguments[0::3], arguments[1::3], arguments[2::3]):
    help_text = subprocess.run([program, option], capture_output=True, text=True).stdout
    wanted, current = [], None
    for line in help_text.splitlines():
        if re.match(r"(?i)usage: ", line):
            current = line
            wanted.append(current)
        elif current is not None and line.startswith("   "):
            wanted[-1] = current = current + " " + line.strip()
        else:
            current = None
    rendered = subprocess.run(["man", "-l", page], capture_output=True, text=True,
                              env=dict(os.environ, MANWIDTH="2000", MAN_KEEP_FORMATTING="",
                                       LC_ALL="C.UTF-8")).stdout
    lines = {" ".join(line.split()).replace("\u2010", "-") for line in rendered.splitlines()}
    for usage in wanted:
        usages += 1
        words = " ".join(usage.split())
        if not any(words.lower().removeprefix("usage: ") in line.lower() for line in lines):
            problems.append(f"{page}: the usage is not one paragraph: {usage}")
for problem in problems:
    print(problem)
print(f"{usages} usages checked: {'each one paragraph' if not problems else 'broken'}")
sys.exit(1 if problems or not usages else 0)
