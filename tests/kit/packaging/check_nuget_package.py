"""Checks the NuGet package as an integrator gets it: its layout (the assembly in lib/net45,
the three native libraries in runtimes/<rid>/native, the licence, the manifest with id,
version and licence, content types for every file, the relationship to the manifest), each
native library the one its build made (the DLLs byte for byte, the Linux library by its
build id, stripped), the assembly a .NET Framework 4.5 one. Then as the guide's NuGet step
goes: Debian's nuget installs it from a local folder, a consumer (ConsumerCheck.cs) is
compiled against the installed lib/net45/Zepra.dll, laid out beside the package's runtimes/
folder as a .NET build lays it out, and run under Mono against zepra-host and
zepra-terminal with no library path given: it must load runtimes/linux-x64/native, passing
over a 32-bit library beside it. And the
packaging step stops, naming every part, when the build trees lack them.

Usage: check_nuget_package.py <packages dir> <source dir> <x86 tree> <x64 tree> <native tree>
Environment: ZEPRA_VERSION (the package version: 1.1.0 or 1.1.0-devkeys), MCS, MONO, NUGET,
PYTHON (for the packaging script).
"""
import hashlib
import os
import pathlib
import re
import shutil
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ElementTree
import zipfile

packages, source = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2])
x86_tree, x64_tree, native_tree = (pathlib.Path(p) for p in sys.argv[3:6])
version = os.environ["ZEPRA_VERSION"]
sys.path.insert(0, str(source / "tests/kit/csharp"))
from check_consumer import run_consumer  # noqa: E402

failures = []
NUSPEC = "{http://schemas.microsoft.com/packaging/2013/05/nuspec.xsd}"
EXPECTED = {"[Content_Types].xml", "_rels/.rels", "Zepra.nuspec", "LICENSE.txt",
            "lib/net45/Zepra.dll", "runtimes/win-x86/native/ZEPRA.dll",
            "runtimes/win-x64/native/ZEPRA.dll", "runtimes/linux-x64/native/libzepra.so.1"}


def build_id(path):
    notes = subprocess.run(["readelf", "-n", str(path)], capture_output=True, text=True).stdout
    match = re.search(r"Build ID: ([0-9a-f]+)", notes)
    return match.group(1) if match else None


def check_layout(archive, unpacked):
    names = set(archive.namelist())
    if names != EXPECTED:
        failures.append(f"entries: {sorted(names ^ EXPECTED)} missing or extra")
    manifest = ElementTree.fromstring(archive.read("Zepra.nuspec"))
    field = {child.tag.replace(NUSPEC, ""): child for child in manifest.find(NUSPEC + "metadata")}
    if field["id"].text != "Zepra" or field["version"].text != version:
        failures.append(f"manifest: {field['id'].text} {field['version'].text}, not Zepra {version}")
    licence = field.get("license")
    if licence is None or licence.get("type") != "file" or licence.text != "LICENSE.txt":
        failures.append("manifest: no <license type=\"file\">LICENSE.txt</license>")
    if archive.read("LICENSE.txt") != (source / "LICENSE").read_bytes():
        failures.append("LICENSE.txt is not the licence")
    types = ElementTree.fromstring(archive.read("[Content_Types].xml"))
    extensions = {node.get("Extension") for node in types}
    for name in names - {"[Content_Types].xml"}:
        if name.rsplit(".", 1)[-1].lower() not in extensions:
            failures.append(f"no content type for {name}")
    if "Target=\"/Zepra.nuspec\"" not in archive.read("_rels/.rels").decode():
        failures.append("_rels/.rels does not name the manifest")
    for place, built in (("runtimes/win-x86/native/ZEPRA.dll", x86_tree / "bin/ZEPRA.dll"),
                         ("runtimes/win-x64/native/ZEPRA.dll", x64_tree / "bin/ZEPRA.dll")):
        if archive.read(place) != built.read_bytes():
            failures.append(f"{place} is not the built {built}")
    linux = unpacked / "runtimes/linux-x64/native/libzepra.so.1"
    sections = subprocess.run(["readelf", "-S", "-d", "-h", str(linux)], capture_output=True,
                              text=True).stdout
    if "Advanced Micro Devices X86-64" not in sections or "libzepra.so.1]" not in sections:
        failures.append("the Linux library is not an x86-64 object with soname libzepra.so.1")
    if ".debug_info" in sections or ".symtab" in sections:
        failures.append("the Linux library is not stripped")
    if build_id(linux) != build_id(native_tree / "lib/libzepra.so.1"):
        failures.append("the Linux library is not the native build's (build ids differ)")
    assembly = archive.read("lib/net45/Zepra.dll")
    if b".NETFramework,Version=v4.5" not in assembly or b"mscorlib" not in assembly:
        failures.append("lib/net45/Zepra.dll is not a .NET Framework 4.5 assembly")


def check_missing_parts_named():
    """The packaging step with empty trees stops and names every part."""
    with tempfile.TemporaryDirectory() as empty:
        done = subprocess.run(
            [os.environ.get("PYTHON", sys.executable), str(source / "cmake/nuget_package.py"),
             "--version", version, "--assembly", f"{empty}/Zepra.dll", "--win-x86-tree", empty,
             "--win-x64-tree", empty, "--linux-x64-tree", empty, "--licence",
             str(source / "LICENSE"), "--output", empty], capture_output=True, text=True)
        named = all(part in done.stderr for part in (
            "bin/ZEPRA.dll", "lib/libzepra.so.1", "Zepra.dll", "preset cross64", "preset native"))
        if done.returncode == 0 or not named or list(pathlib.Path(empty).glob("*.nupkg")):
            failures.append("empty trees make a package, or the message misses a part: " +
                            done.stderr)


def check_consumer(package, work):
    """nuget install from a local folder, a consumer built against the installed assembly,
    run with the package's runtimes/ beside it and no library named."""
    feed = work / "feed"
    feed.mkdir()
    shutil.copy(package, feed)
    installed = subprocess.run(
        [os.environ["NUGET"], "install", "Zepra", "-Version", version, "-Source", str(feed),
         "-OutputDirectory", str(work / "packages"), "-NoCache", "-NonInteractive"],
        capture_output=True, text=True, timeout=120)
    root = work / "packages" / f"Zepra.{version}"
    if installed.returncode != 0 or not (root / "lib/net45/Zepra.dll").exists():
        failures.append(f"nuget install failed: {installed.stdout}{installed.stderr}")
        return
    output = work / "app"
    output.mkdir()
    shutil.copy(root / "lib/net45/Zepra.dll", output)  # as a build copies its references
    shutil.copytree(root / "runtimes", output / "runtimes")
    # A 32-bit library beside the program comes first in the search: it must be passed over.
    (output / "libzepra.so.1").write_bytes(b"\x7fELF\x01\x01\x01" + bytes(57))
    compiled = subprocess.run(
        [os.environ["MCS"], "-nologo", "-warnaserror", f"-r:{root / 'lib/net45/Zepra.dll'}",
         "-r:System.Core.dll", f"-out:{output / 'ConsumerCheck.exe'}",
         str(source / "tests/kit/csharp/ConsumerCheck.cs")], capture_output=True, text=True)
    if compiled.returncode != 0:
        failures.append("the consumer did not compile against the package: " + compiled.stdout)
        return
    environment = {k: v for k, v in os.environ.items()
                   if k not in ("ZEPRA_LIBRARY", "LD_LIBRARY_PATH")}
    status, text = run_consumer(os.environ["MONO"], str(output / "ConsumerCheck.exe"),
                                str(native_tree / "bin/zepra-host"),
                                str(native_tree / "bin/zepra-terminal"), environment)
    print(text, end="")
    loaded = str(output / "runtimes/linux-x64/native/libzepra.so.1")
    if status != 0 or f"library: {loaded}\n" not in text:
        failures.append(f"the consumer failed ({status}) or did not load {loaded}")


found = sorted(packages.glob("Zepra.*.nupkg"))
if [path.name for path in found] != [f"Zepra.{version}.nupkg"]:
    sys.exit(f"expected Zepra.{version}.nupkg in {packages}: {[p.name for p in found]}")
package = found[0]
checksum = package.with_name(package.name + ".sha256")
if not checksum.exists() or checksum.read_text().split()[0] != hashlib.sha256(
        package.read_bytes()).hexdigest():
    failures.append(f"no matching {checksum.name} beside the package")
with tempfile.TemporaryDirectory(prefix="zepra-nuget.") as scratch:
    work = pathlib.Path(scratch)
    with zipfile.ZipFile(package) as archive:
        archive.extractall(work / "unpacked")
        check_layout(archive, work / "unpacked")
    check_missing_parts_named()
    check_consumer(package, work)

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print(f"{package.name}: layout, manifest, the three libraries of their builds, nuget install, "
      "a consumer of lib/net45 against the simulators")
