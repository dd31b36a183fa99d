"""Writes the man3 pages of the library's functions from docs/function-reference.md, the one
source of both: one page per "### <function>" section, with the section's own text, the
introduction of its group ("## Host link" ...) and the function's rows of the null-pointer
table. The first code block of a section is its declaration (SYNOPSIS).

Usage: function_reference_man3.py <function-reference.md> <version> <output dir>
Also imported by the test that checks the pages against the reference (read_reference,
plain_text).
"""
import pathlib
import re
import sys


def read_reference(path):
    """Returns (groups, functions, null_rows): groups maps a group title to its introduction
    (a list of blocks), functions maps a function name to (group title, its blocks), and
    null_rows maps a function name to its rows of the null-pointer table. A block is
    ("paragraph", text), ("list", [items]), ("table", [rows of cells]) or ("code", text)."""
    groups, functions, null_rows = {}, {}, {}
    group, name, target = None, None, None
    lines = pathlib.Path(path).read_text(encoding="utf-8").splitlines()
    sections = []  # (level, title, lines)
    for line in lines:
        heading = re.match(r"^(##+) (.*)$", line)
        if heading:
            sections.append((len(heading.group(1)), heading.group(2).strip(), []))
        elif line.strip() == "---":
            sections.append((0, None, []))
        elif sections:
            sections[-1][2].append(line)
    for level, title, body in sections:
        blocks = parse_blocks(body)
        if level == 2:
            group = title
            groups[group] = blocks
            if title == "Null pointers":
                current = None
                for block in blocks:
                    if block[0] != "table":
                        continue
                    for row in block[1][1:]:
                        names = re.findall(r"`(\w+)`", row[0])
                        current = names or current
                        for function in current or []:
                            null_rows.setdefault(function, []).append(row[1:])
        elif level == 3:
            functions[title] = (group, blocks)
    return groups, functions, null_rows


def parse_blocks(lines):
    blocks, index = [], 0
    while index < len(lines):
        line = lines[index]
        if not line.strip():
            index += 1
        elif line.startswith("```"):
            end = index + 1
            while end < len(lines) and not lines[end].startswith("```"):
                end += 1
            blocks.append(("code", "\n".join(lines[index + 1:end])))
            index = end + 1
        elif line.startswith("|"):
            rows = []
            while index < len(lines) and lines[index].startswith("|"):
                cells = [cell.strip() for cell in lines[index].strip()[1:-1].split("|")]
                if not all(re.fullmatch(r":?-+:?", cell) for cell in cells):
                    rows.append(cells)
                index += 1
            blocks.append(("table", rows))
        elif re.match(r"^\s*- ", line):
            items = []
            while index < len(lines) and lines[index].strip():
                if re.match(r"^\s*- ", lines[index]):
                    items.append(lines[index].strip()[2:])
                else:
                    items[-1] += " " + lines[index].strip()
                index += 1
            blocks.append(("list", items))
        else:
            text = []
            while (index < len(lines) and lines[index].strip() and
                   not lines[index].startswith(("```", "|")) and
                   not re.match(r"^\s*- ", lines[index])):
                text.append(lines[index].strip())
                index += 1
            blocks.append(("paragraph", " ".join(text)))
    return blocks


def plain_text(markdown):
    """The text a reader sees of inline markdown: links as their words, no marks."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    parts = re.split(r"(`[^`]*`)", text)  # code spans keep their asterisks
    return "".join(part[1:-1] if part.startswith("`") and len(part) > 1 else
                   re.sub(r"\*\*|\*", "", part) for part in parts)


def roff_escape(text):
    text = text.replace("\\", "\\e").replace("-", "\\-")
    return re.sub(r"^([.'])", r"\\&\1", text, flags=re.M)


def roff_inline(markdown):
    """Inline markdown as roff: code and strong text bold, emphasis italic."""
    text = re.sub(r"\[([^\]]*)\]\([^)]*\)", r"\1", markdown)
    out = []
    for part in re.split(r"(`[^`]*`|\*\*[^*]+\*\*|\*[^*]+\*)", text):
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("\\fB" + roff_escape(part[1:-1]) + "\\fR")
        elif part.startswith("**"):
            out.append("\\fB" + roff_escape(part[2:-2].replace("`", "")) + "\\fR")
        elif part.startswith("*") and len(part) > 1:
            out.append("\\fI" + roff_escape(part[1:-1]) + "\\fR")
        else:
            out.append(roff_escape(part))
    return "".join(out)


def roff_blocks(blocks):
    out = []
    for kind, content in blocks:
        if kind == "paragraph":
            out += [".PP", roff_inline(content)]
        elif kind == "list":
            for item in content:
                out += [".IP \\(bu 2", roff_inline(item)]
        elif kind == "code":
            out += [".PP", ".nf", ".RS 4", roff_escape(content), ".RE", ".fi"]
        elif kind == "table":
            columns = len(content[0])
            # Short columns (codes, counts) keep their width; the others share the rest.
            widths = [max(len(plain_text(row[c])) if c < len(row) else 0 for row in content)
                      for c in range(columns)]
            kinds = ["l" if width <= 14 else "lx" for width in widths]
            out += [".PP", ".TS", "allbox tab(\x01);",
                    " ".join(kind.replace("l", "lb", 1) for kind in kinds),
                    " ".join(kinds) + "."]
            for row in content:
                cells = (row + [""] * columns)[:columns]
                out.append("\x01".join("T{\n" + roff_inline(cell) + "\nT}" for cell in cells))
            out.append(".TE")
    return [line.replace("\x01", "\t") for line in out]


def summary(blocks):
    """The first sentence after the declaration: the NAME line."""
    for kind, content in blocks:
        if kind == "paragraph":
            return plain_text(re.split(r"(?<=\.)\s", content)[0]).rstrip(".")
    return ""


def man_page(name, version, group, blocks, group_blocks, null_rows, siblings):
    declaration = next(content for kind, content in blocks if kind == "code")
    rest = list(blocks)
    rest.remove(("code", declaration))
    lines = ["'\\\" t", f'.TH {name} 3 "" "zepra {version}" "ZEPRA function reference"',
             ".nh", ".ad l", ".SH NAME", f"{name} \\- {roff_escape(summary(rest))}",
             ".SH SYNOPSIS", ".nf", "#include <zepra.h>", "", roff_escape(declaration),
             ".fi", ".PP", "Link with \\fB\\-lzepra\\fR (pkg\\-config: \\fBzepra\\fR).",
             ".SH DESCRIPTION"]
    lines += roff_blocks(rest)
    if null_rows:
        lines += [".SS Null pointers"]
        lines += roff_blocks([("table", [["Null argument", "Result, and what is written"]] +
                               null_rows)])
    if group_blocks:
        lines += [f".SS {roff_escape(group)}"] + roff_blocks(group_blocks)
    lines += [".SH SEE ALSO", ", ".join(f"\\fB{s}\\fR(3)" for s in siblings if s != name) +
              (", " if len(siblings) > 1 else "") + "\\fBzepra\\fR(1), \\fBzepra\\-host\\fR(1)",
              ".PP", "The integration guide, integration\\-guide.md, and the whole function "
              "reference, function\\-reference.md, in share/doc/zepra/ of the installation "
              "(/usr/share/doc/zepra/ from the Debian packages)."]
    return "\n".join(lines) + "\n"


def main():
    reference, version, output = sys.argv[1], sys.argv[2], pathlib.Path(sys.argv[3])
    groups, functions, null_rows = read_reference(reference)
    output.mkdir(parents=True, exist_ok=True)
    for name, (group, blocks) in functions.items():
        siblings = [other for other, (g, _) in functions.items() if g == group]
        page = man_page(name, version, group, blocks, groups.get(group, []),
                        null_rows.get(name, []), siblings)
        (output / f"{name}.3").write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
