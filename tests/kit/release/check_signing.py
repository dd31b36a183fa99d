#!/usr/bin/env python3
"""Signs a copy of the built ZEPRA.dll the way the build does when a certificate is given
(cmake/ZepraSignFile.cmake, osslsigncode), with a throwaway self-signed code-signing
certificate made here with openssl, and checks that the signature verifies, that the
unsigned DLL does not pass for signed, and that a changed byte of the code breaks it.

Usage: check_signing.py <ZEPRA.dll> <ZepraSignFile.cmake> <cmake> <osslsigncode> <openssl>
"""
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile

dll, sign_script, cmake, osslsigncode, openssl = sys.argv[1:6]


def run(*command, **options):
    return subprocess.run(command, capture_output=True, text=True, timeout=120, **options)


def verifies(path, certificate):
    result = run(osslsigncode, "verify", "-CAfile", str(certificate), "-in", str(path))
    return result.returncode == 0, result.stdout + result.stderr


def first_code_byte(image):
    """File offset of the first byte of the .text section's raw data."""
    (pe,) = struct.unpack_from("<I", image, 0x3C)
    sections, optional_size = struct.unpack_from("<H12xH", image, pe + 6)
    table = pe + 24 + optional_size
    for index in range(sections):
        entry = table + 40 * index
        if image[entry:entry + 8].rstrip(b"\0") == b".text":
            (raw_pointer,) = struct.unpack_from("<I", image, entry + 20)
            return raw_pointer
    sys.exit("no .text section in " + dll)


failures = []
with tempfile.TemporaryDirectory() as work:
    work = pathlib.Path(work)
    key, certificate = work / "key.pem", work / "certificate.pem"
    made = run(openssl, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "2",
               "-subj", "/CN=ZEPRA throwaway test signer", "-addext",
               "extendedKeyUsage=codeSigning", "-keyout", str(key), "-out", str(certificate))
    if made.returncode != 0:
        sys.exit("openssl could not make the test certificate:\n" + made.stderr)

    signed = work / "ZEPRA.dll"
    shutil.copyfile(dll, signed)
    signing = run(cmake, f"-DFILE={signed}", f"-DCERTIFICATE={certificate}", f"-DKEY={key}",
                  f"-DOSSLSIGNCODE={osslsigncode}", "-P", sign_script)
    if signing.returncode != 0:
        sys.exit("signing failed:\n" + signing.stdout + signing.stderr)

    ok, output = verifies(signed, certificate)
    if not ok:
        failures.append("the signed DLL does not verify:\n" + output)
    ok, _ = verifies(dll, certificate)
    if ok:
        failures.append("the unsigned DLL verifies as signed")

    image = bytearray(signed.read_bytes())
    image[first_code_byte(image)] ^= 0xFF
    tampered = work / "tampered.dll"
    tampered.write_bytes(image)
    ok, _ = verifies(tampered, certificate)
    if ok:
        failures.append("a DLL changed after signing still verifies")

for failure in failures:
    print("FAIL:", failure)
if failures:
    sys.exit(1)
print("signed with a throwaway certificate: verifies, and a changed code byte breaks it")
