"""Makes the Debian packages of a Linux build tree, the way debhelper would: each install
component of the build into its own package, installed for the prefix /usr, then

- libzepra1 (runtime): the shared library in /usr/lib/<multiarch>, stripped, with a
  symbols and a shlibs file and an ldconfig trigger;
- libzepra-dev (development): the header, the libzepra.so link, zepra.pc, the CMake
  package, the man3 pages, the bindings and the guide in /usr/share/doc/zepra;
- zepra-tools (tools): the three programs, stripped, their man pages and bash completion;
- libzepra1-dbgsym and zepra-tools-dbgsym: the debug files by build id, as Debian's
  automatic debug packages carry them.

Every package has its copyright, a changelog and SHA256SUMS in /usr/share/doc/<package>/
(the debug packages' doc folder is a link to their package's, as Debian makes it), man
pages compressed, files owned by root with Debian's permissions, md5sums. The
dependencies on system libraries come from dpkg-shlibdeps; the tools' dependency on
libzepra1 comes from libzepra1's own symbols file, as it would for any program built
against the installed library.

Usage: debian_packages.py --build <build dir> --source <source dir> --version <version>
                          --output <dir> [--cmake <cmake>] [--maintainer <name <mail>>]
Prints the path of each package made, one a line.
"""
import argparse
import gzip
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import time

SONAME_MAJOR = "1"
# The first version whose Debian package carries each export (all 17 since libzepra1).
SYMBOLS_SINCE = "1.1.0"

INTRODUCTION = [
    "ZEPRA is the library that a point-of-sale application calls for its",
    "card-payment communication: approval requests to the payment host over TCP",
    "(plain or CRC-framed), settlement files in 1024-byte messages, messages with",
    "the card terminal or PIN pad on a serial port, and helpers for check codes,",
    "Hangul recoding and card-track scrambling.",
    "."]

PACKAGES = [
    {"name": "libzepra1", "component": "runtime", "section": "libs", "multi_arch": "same",
     "summary": "card-payment communication library for POS applications",
     "description": INTRODUCTION + ["This package holds the shared library."]},
    {"name": "libzepra-dev", "component": "development", "section": "libdevel",
     "multi_arch": "same", "depends": ["libzepra1 (= {version})"],
     "summary": "card-payment communication library for POS applications (development)",
     "description": INTRODUCTION + [
         "This package holds what a program is built with: the header zepra.h, the",
         "link library, the pkg-config file, the CMake package (find_package(zepra)),",
         "man pages of the 17 functions, the bindings for VB6/VBA, C#, Delphi/Free",
         "Pascal and Python, and the integration guide."]},
    {"name": "zepra-tools", "component": "tools", "section": "utils", "multi_arch": "foreign",
     "summary": "host and terminal simulators and command line for ZEPRA",
     "description": INTRODUCTION + [
         "This package holds zepra-host (a card-approval host simulator, and a tap in",
         "front of a real host), zepra-terminal (a card-terminal simulator on a",
         "pseudo-terminal, and a serial tap) and zepra, which runs every function of the",
         "library from the command line."]},
]


def run(*command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def elf_kind(path):
    """"shared", "executable" or None, from the ELF header."""
    with open(path, "rb") as file:
        head = file.read(18)
    if len(head) < 18 or head[:4] != b"\x7fELF":
        return None
    kind = int.from_bytes(head[16:18], "little")
    if kind == 3:  # ET_DYN: a library, or a position-independent program
        return "executable" if os.access(path, os.X_OK) and "/bin/" in str(path) else "shared"
    return "executable" if kind == 2 else None


def build_id(path):
    match = re.search(r"Build ID: ([0-9a-f]+)", run("readelf", "-n", str(path)))
    if not match:
        sys.exit(f"{path}: no build id (link with --build-id)")
    return match.group(1)


def split_debug(root, debug_root, cmake):
    """Strips every ELF file under root as dh_strip does and moves its debug information to
    debug_root/usr/lib/debug/.build-id/xx/yyyy.debug. Returns the build ids."""
    ids = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink()):
        kind = elf_kind(path)
        if kind is None:
            continue
        identity = build_id(path)
        ids.append(identity)
        debug = debug_root / "usr/lib/debug/.build-id" / identity[:2] / (identity[2:] + ".debug")
        debug.parent.mkdir(parents=True, exist_ok=True)
        run("objcopy", "--only-keep-debug", "--compress-debug-sections", str(path), str(debug))
        strip = ["strip", "--remove-section=.comment", "--remove-section=.note"]
        if kind == "shared":
            strip.append("--strip-unneeded")
        run(*strip, str(path))
        run("objcopy", f"--add-gnu-debuglink={debug}", str(path))
        if kind == "executable":
            # The programs find libzepra.so.1 through ldconfig once installed in /usr: a
            # search path into a system folder is against Debian's rules.
            script = pathlib.Path(tempfile.mkstemp(suffix=".cmake")[1])
            script.write_text(f'file(RPATH_REMOVE FILE "{path}")\n')
            run(cmake, "-P", str(script))
            script.unlink()
    return ids


def compress_man_pages(root):
    for page in sorted(root.glob("usr/share/man/man*/*")):
        if page.suffix == ".gz":
            continue
        with open(page, "rb") as source, open(str(page) + ".gz", "wb") as target:
            # No name and no time stamp in the gzip header: the same bytes every build.
            with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=target,
                               mtime=0) as packed:
                packed.write(source.read())
        page.unlink()


def write_gzip(path, text):
    path.parent.mkdir(parents=True, exist_ok=True)
    with open(path, "wb") as target:
        with gzip.GzipFile(filename="", mode="wb", compresslevel=9, fileobj=target,
                           mtime=0) as packed:
            packed.write(text.encode())


def copyright_text(source):
    licence = (source / "LICENSE").read_text().strip().splitlines()
    body = "\n".join(" " + line if line.strip() else " ." for line in licence)
    return ("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"
            "Upstream-Name: zepra\n\n"
            "Files: *\nCopyright: (C) ZEPRA\nLicense: ZEPRA-proprietary\n\n"
            f"License: ZEPRA-proprietary\n{body}\n")


def changelog_text(version, maintainer):
    # The package's own changelog, as a native package has it; the project's whole
    # history is CHANGELOG.md in libzepra-dev's /usr/share/doc/zepra.
    epoch = int(os.environ.get("SOURCE_DATE_EPOCH", time.time()))
    date = time.strftime("%a, %d %b %Y %H:%M:%S +0000", time.gmtime(epoch))
    return (f"zepra ({version}) unstable; urgency=medium\n\n"
            f"  * Release {version}; see /usr/share/doc/zepra/CHANGELOG.md in libzepra-dev\n"
            "    for what changed.\n\n"
            f" -- {maintainer}  {date}\n")


def normalise_permissions(root):
    for path in [root, *root.rglob("*")]:
        if path.is_symlink():
            continue
        if path.is_dir():
            path.chmod(0o755)
        elif path.stat().st_mode & 0o111 and "/bin/" in str(path.relative_to(root.parent)):
            path.chmod(0o755)
        else:
            path.chmod(0o644)


def write_sha256sums(root, place):
    lines = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink()):
        relative = path.relative_to(root).as_posix()
        if relative.startswith("DEBIAN/") or relative.endswith("/SHA256SUMS"):
            continue
        lines.append(f"{hashlib.sha256(path.read_bytes()).hexdigest()}  {relative}\n")
    (root / place / "SHA256SUMS").write_text("".join(lines))


def installed_size(root):
    total = 0
    for path in root.rglob("*"):
        if path.relative_to(root).parts[0] == "DEBIAN":
            continue
        total += 1 if path.is_dir() or path.is_symlink() else (path.stat().st_size + 1023) // 1024
    return total


def shlib_depends(work, files, library_dirs):
    """The shlibs:Depends dpkg-shlibdeps finds for the ELF files (paths under work)."""
    if not files:
        return []
    options = [f"-l{directory}" for directory in library_dirs]
    output = run("dpkg-shlibdeps", "-O", *options, *[f"-e{f}" for f in files], cwd=work)
    match = re.search(r"^shlibs:Depends=(.*)$", output, re.M)
    return [d.strip() for d in match.group(1).split(",")] if match else []


def write_control(root, fields, description):
    lines = [f"{key}: {value}" for key, value in fields.items() if value]
    lines.append("Description: " + description[0])
    lines += [" " + line for line in description[1:]]
    control = root / "DEBIAN"
    control.mkdir(exist_ok=True)
    (control / "control").write_text("\n".join(lines) + "\n")
    sums = []
    for path in sorted(p for p in root.rglob("*") if p.is_file() and not p.is_symlink()):
        relative = path.relative_to(root).as_posix()
        if not relative.startswith("DEBIAN/"):
            sums.append(f"{hashlib.md5(path.read_bytes()).hexdigest()}  {relative}\n")
    (control / "md5sums").write_text("".join(sums))
    for path in control.iterdir():
        path.chmod(0o644)
    control.chmod(0o755)


def build_deb(root, output, name, version, arch):
    target = output / f"{name}_{version}_{arch}.deb"
    run("dpkg-deb", "--root-owner-group", "-Zxz", "--build", str(root), str(target))
    return target


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True, type=pathlib.Path)
    parser.add_argument("--source", required=True, type=pathlib.Path)
    parser.add_argument("--version", required=True)
    parser.add_argument("--output", required=True, type=pathlib.Path)
    parser.add_argument("--cmake", default="cmake")
    parser.add_argument("--maintainer", default="ZEPRA maintainers <maintainers@zepra.example>")
    args = parser.parse_args()
    arch = run("dpkg", "--print-architecture").strip()
    multiarch = run("dpkg-architecture", "-qDEB_HOST_MULTIARCH").strip()
    version = args.version
    made = []
    with tempfile.TemporaryDirectory(prefix="zepra-deb.") as temporary:
        work = pathlib.Path(temporary)
        # dpkg-shlibdeps takes the symbols files of the packages being built from
        # debian/<package>/DEBIAN, as debhelper lays them out.
        (work / "debian").mkdir()
        (work / "debian/control").write_text(
            "Source: zepra\n\n" + "".join(f"Package: {p['name']}\nArchitecture: any\n\n"
                                          for p in PACKAGES))
        roots = {}
        for package in PACKAGES:
            root = work / "debian" / package["name"]
            environment = dict(os.environ, DESTDIR=str(root))
            run(args.cmake, "--install", str(args.build), "--component", package["component"],
                "--prefix", "/usr", env=environment)
            roots[package["name"]] = root

        # The licence and the project's changelog: copyright in every package, the whole
        # changelog with the guide in libzepra-dev.
        shutil.rmtree(roots["libzepra1"] / "usr/share/doc/zepra", ignore_errors=True)
        shutil.copy(args.source / "CHANGELOG.md", roots["libzepra-dev"] / "usr/share/doc/zepra")
        library_dir = f"usr/lib/{multiarch}"
        debug_ids = {}
        for package in PACKAGES:
            name, root = package["name"], roots[package["name"]]
            doc = root / "usr/share/doc" / name
            doc.mkdir(parents=True, exist_ok=True)
            (doc / "copyright").write_text(copyright_text(args.source))
            write_gzip(doc / "changelog.gz", changelog_text(version, args.maintainer))
            compress_man_pages(root)
            debug_root = work / "debian" / (name + "-dbgsym")
            debug_ids[name] = split_debug(root, debug_root, args.cmake)

        runtime = roots["libzepra1"] / "DEBIAN"
        runtime.mkdir()
        names = [line.split()[0] for line in
                 (args.source / "exports/zepra.def").read_text().splitlines()
                 if re.match(r"^\s+\w+\s+@\d+", line)]
        (runtime / "symbols").write_text(
            f"libzepra.so.{SONAME_MAJOR} libzepra1 #MINVER#\n"
            "* Build-Depends-Package: libzepra-dev\n" +
            "".join(f" {name}@Base {SYMBOLS_SINCE}\n" for name in names))
        (runtime / "shlibs").write_text(
            f"libzepra {SONAME_MAJOR} libzepra1 (>= {SYMBOLS_SINCE})\n")
        (runtime / "triggers").write_text("activate-noawait ldconfig\n")

        for package in PACKAGES:
            name, root = package["name"], roots[package["name"]]
            write_sha256sums(root, f"usr/share/doc/{name}")
            normalise_permissions(root)
            elf_files = [str(p.relative_to(work)) for p in root.rglob("*")
                         if p.is_file() and not p.is_symlink() and elf_kind(p)]
            depends = shlib_depends(work, elf_files,
                                    [str(roots["libzepra1"].relative_to(work) / library_dir)])
            depends += [d.format(version=version) for d in package.get("depends", [])]
            write_control(root, {
                "Package": name, "Source": "zepra", "Version": version,
                "Architecture": arch, "Maintainer": args.maintainer,
                "Installed-Size": str(installed_size(root)), "Depends": ", ".join(depends),
                "Section": package["section"], "Priority": "optional",
                "Multi-Arch": package["multi_arch"]},
                [package["summary"]] + package["description"])
            made.append(build_deb(root, args.output, name, version, arch))

            if debug_ids[name]:
                debug_root = work / "debian" / (name + "-dbgsym")
                (debug_root / "usr/share/doc").mkdir(parents=True, exist_ok=True)
                (debug_root / "usr/share/doc" / (name + "-dbgsym")).symlink_to(name)
                normalise_permissions(debug_root)
                write_control(debug_root, {
                    "Package": name + "-dbgsym", "Source": "zepra", "Version": version,
                    "Auto-Built-Package": "debug-symbols", "Architecture": arch,
                    "Maintainer": args.maintainer,
                    "Installed-Size": str(installed_size(debug_root)),
                    "Depends": f"{name} (= {version})", "Section": "debug",
                    "Priority": "optional",
                    "Multi-Arch": "same" if package["multi_arch"] == "same" else "",
                    "Build-Ids": " ".join(sorted(debug_ids[name]))},
                    [f"debug symbols for {name}"])
                made.append(build_deb(debug_root, args.output, name + "-dbgsym", version, arch))
    for package in made:
        print(package)


if __name__ == "__main__":
    main()
