"""Makes the NuGet package Zepra.<version>.nupkg: the C# binding's assembly and the three
native libraries it loads, laid out as NuGet restores them.

    lib/net45/Zepra.dll                   the assembly (see below: not netstandard2.0)
    runtimes/win-x86/native/ZEPRA.dll     the 32-bit DLL
    runtimes/win-x64/native/ZEPRA.dll     the 64-bit DLL
    runtimes/linux-x64/native/libzepra.so.1   the Linux library, stripped
    LICENSE.txt, Zepra.nuspec, [Content_Types].xml, _rels/.rels

lib/net45, not lib/netstandard2.0: Debian's Mono has no .NET Standard reference assembly,
only the netstandard facade, whose types forward to mscorlib, so an assembly compiled
against it references mscorlib all the same. .NET Framework 4.5 and later and Mono take
lib/net45 as it is; .NET Core and .NET 5+ restore it too, with warning NU1701.

A nupkg is a zip in the Open Packaging Conventions: every file's extension has a content
type and the package relationship names the manifest. Written with fixed time stamps.
Every native library must be there, built with the same kind of track keys as the others:
else the script stops naming what is missing or differs.

Usage: nuget_package.py --version V --assembly Zepra.dll --win-x86-tree DIR --win-x64-tree DIR
                        --linux-x64-tree DIR --licence LICENSE --output DIR [--strip strip]
Prints the package's path.
"""
import argparse
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import zipfile
from xml.sax.saxutils import escape

PACKAGE_ID = "Zepra"
FIXED_TIME = (1980, 1, 1, 0, 0, 0)

# <tree option>|<file in that tree>|<place in the package>|<build that makes it>
NATIVE_PARTS = [
    ("win_x86_tree", "bin/ZEPRA.dll", "runtimes/win-x86/native/ZEPRA.dll", "cross"),
    ("win_x64_tree", "bin/ZEPRA.dll", "runtimes/win-x64/native/ZEPRA.dll", "cross64"),
    ("linux_x64_tree", "lib/libzepra.so.1", "runtimes/linux-x64/native/libzepra.so.1", "native"),
]

DESCRIPTION = (
    "ZEPRA is the library a point-of-sale application calls for its card-payment "
    "communication: approval requests to the payment host over TCP, settlement files, the "
    "card terminal on a serial port, check codes, Hangul recoding and card-track scrambling. "
    "ZepraLibrary takes and gives strings (code page 949 on the wire) and raises exceptions "
    "that keep the library's text and the outcome (complete 0, not sent 1, unknown 2); "
    "ZepraNative has the 17 functions as the function reference gives them.")


# The licence travels as LICENSE.txt. No licence acceptance is asked for: NuGet clients
# before 4.9 refuse a package that asks for it without a licenseUrl, and the licence has no
# public address.
def nuspec(version):
    return f"""<?xml version="1.0" encoding="utf-8"?>
<package xmlns="http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd">
  <metadata>
    <id>{PACKAGE_ID}</id>
    <version>{escape(version)}</version>
    <title>ZEPRA card-payment library</title>
    <authors>ZEPRA</authors>
    <owners>ZEPRA</owners>
    <requireLicenseAcceptance>false</requireLicenseAcceptance>
    <license type="file">LICENSE.txt</license>
    <description>{escape(DESCRIPTION)}</description>
    <copyright>Copyright (C) ZEPRA. All rights reserved.</copyright>
    <tags>payment pos card-payment korea cp949</tags>
    <dependencies>
      <group targetFramework=".NETFramework4.5" />
    </dependencies>
  </metadata>
</package>
"""


def content_types(names):
    extensions = sorted({name.rsplit(".", 1)[-1].lower() for name in names} | {"rels"})
    lines = ['<?xml version="1.0" encoding="utf-8"?>',
             '<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">']
    for extension in extensions:
        kind = ("application/vnd.openxmlformats-package.relationships+xml"
                if extension == "rels" else "application/octet")
        lines.append(f'  <Default Extension="{extension}" ContentType="{kind}" />')
    lines.append("</Types>")
    return "\n".join(lines) + "\n"


RELATIONSHIPS = f"""<?xml version="1.0" encoding="utf-8"?>
<Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">
  <Relationship Type="http://schemas.microsoft.com/packaging/2010/07/manifest" Target="/{PACKAGE_ID}.nuspec" Id="R0" />
</Relationships>
"""


def development_keys(tree):
    """The track-key kind of a build tree, from its cache (None when it cannot be told)."""
    cache = tree / "CMakeCache.txt"
    if not cache.exists():
        return None
    match = re.search(r"^ZEPRA_USES_DEVELOPMENT_KEYS:INTERNAL=(\w+)$", cache.read_text(), re.M)
    return match.group(1).upper() in ("ON", "TRUE", "1") if match else None


def main():
    parser = argparse.ArgumentParser()
    for option in ("--version", "--assembly", "--win-x86-tree", "--win-x64-tree",
                   "--linux-x64-tree", "--licence", "--output"):
        parser.add_argument(option, required=True)
    parser.add_argument("--strip", default="strip")
    options = parser.parse_args()

    missing, parts = [], {}
    for option, file, place, preset in NATIVE_PARTS:
        path = pathlib.Path(getattr(options, option)) / file
        if path.exists():
            parts[place] = path
        else:
            missing.append(f"  {path} (cmake --workflow --preset {preset})")
    if not pathlib.Path(options.assembly).exists():
        missing.append(f"  {options.assembly} (the C# assembly of this build)")
    if missing:
        sys.exit("The NuGet package carries the assembly and the libraries of all three "
                 "builds, and these are missing:\n" + "\n".join(missing))
    kinds = {option: development_keys(pathlib.Path(getattr(options, option)))
             for option, _, _, _ in NATIVE_PARTS}
    if len(set(kinds.values())) != 1:
        sys.exit("The NuGet package's libraries come from builds with different track keys "
                 f"(development keys: {kinds}): configure all three alike")

    output = pathlib.Path(options.output)
    package = output / f"{PACKAGE_ID}.{options.version}.nupkg"
    with tempfile.TemporaryDirectory() as scratch:
        # The Linux library as Debian's strip leaves it (the build tree's keeps its symbols).
        stripped = pathlib.Path(scratch, "libzepra.so.1")
        shutil.copyfile(parts["runtimes/linux-x64/native/libzepra.so.1"].resolve(), stripped)
        subprocess.run([options.strip, "--strip-unneeded", "--remove-section=.comment",
                        "--remove-section=.note", str(stripped)], check=True)
        parts["runtimes/linux-x64/native/libzepra.so.1"] = stripped
        files = {"lib/net45/Zepra.dll": pathlib.Path(options.assembly).read_bytes(),
                 "LICENSE.txt": pathlib.Path(options.licence).read_bytes()}
        files.update({place: path.read_bytes() for place, path in parts.items()})
        files[f"{PACKAGE_ID}.nuspec"] = nuspec(options.version).encode()
        files["_rels/.rels"] = RELATIONSHIPS.encode()
        files["[Content_Types].xml"] = content_types(files).encode()
        output.mkdir(parents=True, exist_ok=True)
        with zipfile.ZipFile(package, "w", zipfile.ZIP_DEFLATED) as archive:
            for name in sorted(files):
                entry = zipfile.ZipInfo(name, FIXED_TIME)
                entry.compress_type = zipfile.ZIP_DEFLATED
                entry.external_attr = 0o644 << 16
                archive.writestr(entry, files[name])
    print(package)


if __name__ == "__main__":
    main()
