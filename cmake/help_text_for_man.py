"""Runs a program and prints its output as help2man reads it best, for the man pages made
from the help texts (tools/CMakeLists.txt runs help2man over this).

A command's usage that the help text wraps onto lines aligned under its first line
("usage: zepra send-file --port P ...\\n                       [--transcript FILE] ...") would
become separate paragraphs in the man page; here it is one line, which man fills and wraps
itself. Everything else passes unchanged.

Usage: help_text_for_man.py <program> [<argument> ...]
"""
import subprocess
import sys

USAGE = "usage: "


def man_text(text):
    lines = []
    for line in text.splitlines():
        if lines and lines[-1].startswith(USAGE) and line.startswith("   "):
            lines[-1] += " " + line.strip()  # deeper than the description's two spaces
        else:
            lines.append(line)
    return "\n".join(lines) + "\n"


done = subprocess.run(sys.argv[1:], capture_output=True, text=True)
sys.stdout.write(man_text(done.stdout))
sys.stderr.write(done.stderr)
sys.exit(done.returncode)
