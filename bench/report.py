#!/usr/bin/env python3
"""The benchmark report: reads what the drivers wrote, prints the results table, then one
"RATIO <name> <value>" line per ratio (or, with --markdown, the tables for
docs/performance.md). Exits 1 when a ratio is missing; it never prints a value it has not
measured.

  report.py [--markdown] [--mode quick|full] [--load AVERAGE] --compute compute.json
            [--lines FILE]...
"""
import argparse
import json
import os
import platform
import sys
import time

# Every ratio, in the order printed, with its target: ("<=", bound) or (">=", bound).
RATIOS = [
    ("approval_vs_floor", ("<=", 1.3)),
    ("framed_vs_floor", ("<=", 1.3)),
    ("send_vs_floor", (">=", 0.5)),
    ("receive_vs_floor", (">=", 0.5)),
    ("host_vs_floor_server_c1", (">=", 0.8)),
    ("host_vs_floor_server_c8", (">=", 0.8)),
    ("host_vs_floor_server_c64", (">=", 0.8)),
    ("crc512_vs_bytewise", ("<=", 0.33)),
    ("hcdcv_vs_iconv_to_johab", ("<=", 1.0)),
    ("hcdcv_vs_iconv_from_johab", ("<=", 1.0)),
    ("hcdcv_vs_iconv", ("<=", 1.0)),
    ("cryptcard_vs_openssl", ("<=", 3.0)),
    ("idle_cpu_percent", ("<=", 2.0)),
    ("dll_approval_vs_winsock_floor", ("<=", 1.15)),
    ("dll64_approval_vs_winsock_floor", ("<=", 1.15)),
    ("trace_on_vs_off_approval", ("<=", 1.05)),
    ("trace_on_vs_off_send1000", ("<=", 1.05)),
    ("dll32_first_load_vs_tiny", ("<=", 3.0)),
    ("dll64_first_load_vs_tiny", ("<=", 3.0)),
    ("dll32_size_kib", ("<=", 250.0)),
    ("dll64_size_kib", ("<=", 250.0)),
]
# Of them, the sizes (KiB of the shipped, stripped DLL): printed as "SIZE <name> <value>".
SIZES = {"dll32_size_kib", "dll64_size_kib"}

# Google Benchmark runs: (ratio, library run, reference run), and each run's label.
COMPUTE_RATIOS = [
    ("crc512_vs_bytewise", "crc512/library", "crc512/bytewise"),
    ("hcdcv_vs_iconv_to_johab", "hangul_to_johab/library", "hangul_to_johab/iconv"),
    ("hcdcv_vs_iconv_from_johab", "hangul_from_johab/library", "hangul_from_johab/iconv"),
    ("cryptcard_vs_openssl", "track_scramble/cryptCard", "track_scramble/openssl_des"),
]
COMPUTE_LABELS = {
    "crc512/library": "Check_CRC over 512 bytes",
    "crc512/bytewise": "byte-wise table CRC-16 over 512 bytes",
    "hangul_to_johab/library": "Hcdcv 0 (to Johab), 64 bytes",
    "hangul_to_johab/iconv": "iconv EUC-KR to JOHAB, 64 bytes",
    "hangul_from_johab/library": "Hcdcv 1 (from Johab), 64 bytes",
    "hangul_from_johab/iconv": "iconv JOHAB to EUC-KR, 64 bytes",
    "track_scramble/cryptCard": "cryptCard scrambling one track",
    "track_scramble/openssl_des": "OpenSSL DES_set_key_unchecked + one DES_ecb_encrypt",
}
NANOSECONDS = {"ns": 1.0, "us": 1e3, "ms": 1e6, "s": 1e9}


def format_value(value):
    return f"{value:.0f}" if abs(value) >= 100 else f"{value:.3g}"


def read_compute(path, measures, ratios):
    """Medians of the repetitions (real time), and the ratios of library to reference."""
    with open(path, encoding="utf-8") as handle:
        runs = json.load(handle)["benchmarks"]
    median = {}
    for run in runs:
        if run.get("aggregate_name") == "median" and not run.get("error_occurred"):
            median[run["run_name"]] = run["real_time"] * NANOSECONDS[run["time_unit"]]
    for run in runs:
        if run.get("error_occurred"):
            print(f"benchmark {run['run_name']}: {run.get('error_message')}", file=sys.stderr)
    for name, label in COMPUTE_LABELS.items():
        if name in median:
            measures.append((label, median[name], "ns"))
    for ratio, library, reference in COMPUTE_RATIOS:
        if library in median and reference in median:
            ratios[ratio] = median[library] / median[reference]
    both = [ratios[n] for n in ("hcdcv_vs_iconv_to_johab", "hcdcv_vs_iconv_from_johab")
            if n in ratios]
    if len(both) == 2:
        ratios["hcdcv_vs_iconv"] = max(both)


def read_lines(path, measures, ratios):
    """The drivers' "measure", "ratio" and "size" lines (a Windows program's end in CR LF)."""
    with open(path, encoding="utf-8", errors="replace") as handle:
        for line in handle:
            fields = line.rstrip("\r\n").split("\t")
            if fields[0] == "measure" and len(fields) == 5:
                measures.append((fields[4], float(fields[2]), fields[3]))
            elif fields[0] in ("ratio", "size") and len(fields) == 3:
                ratios[fields[1]] = float(fields[2])


def target_text(target):
    sign, bound = target
    return f"{'≤' if sign == '<=' else '≥'} {bound:g}"


def met(value, target):
    sign, bound = target
    return value <= bound if sign == "<=" else value >= bound


def machine_text(mode, load):
    cpu = platform.processor() or platform.machine()
    try:
        with open("/proc/cpuinfo", encoding="utf-8") as handle:
            for line in handle:
                if line.startswith("model name"):
                    cpu = line.split(":", 1)[1].strip()
                    break
    except OSError:
        pass
    text = (f"{time.strftime('%Y-%m-%d')}, {mode} run, {cpu}, {os.cpu_count()} CPUs, "
            f"{platform.system()} {platform.release()}")
    return text + (f", load average {load} when it began" if load else "")


def print_text(measures, ratios, mode, load):
    unit_names = {"us": "µs"}
    print(f"run: {machine_text(mode, load)}")
    print()
    width = max([len(label) for label, _, _ in measures] + [40])
    print(f"{'measurement':<{width}}  {'value':>10}  unit")
    for label, value, unit in measures:
        print(f"{label:<{width}}  {format_value(value):>10}  {unit_names.get(unit, unit)}")
    print()
    print(f"{'ratio':<{width}}  {'value':>10}  target  met")
    for name, target in RATIOS:
        if name in ratios:
            value = ratios[name]
            verdict = "yes" if met(value, target) else "no"
            print(f"{name:<{width}}  {format_value(value):>10}  {target_text(target):<6}  "
                  f"{verdict}")
    print()
    for name, _ in RATIOS:
        if name in ratios:
            print(f"{'SIZE' if name in SIZES else 'RATIO'} {name} {format_value(ratios[name])}")


def print_markdown(measures, ratios, mode, load):
    unit_names = {"us": "µs"}
    print(f"Run: {machine_text(mode, load)}.")
    print()
    print("| ratio | value | target | met |")
    print("|---|---:|---|---|")
    for name, target in RATIOS:
        if name in ratios:
            value = ratios[name]
            print(f"| `{name}` | {format_value(value)} | {target_text(target)} | "
                  f"{'yes' if met(value, target) else 'no'} |")
    print()
    print("| measurement | value | unit |")
    print("|---|---:|---|")
    for label, value, unit in measures:
        print(f"| {label} | {format_value(value)} | {unit_names.get(unit, unit)} |")


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--markdown", action="store_true")
    parser.add_argument("--mode", default="full")
    parser.add_argument("--load", help="the machine's load average when the run began")
    parser.add_argument("--compute")
    parser.add_argument("--lines", action="append", default=[])
    arguments = parser.parse_args()

    measures, ratios = [], {}
    if arguments.compute and os.path.exists(arguments.compute):
        read_compute(arguments.compute, measures, ratios)
    for path in arguments.lines:
        if os.path.exists(path):
            read_lines(path, measures, ratios)
    if arguments.markdown:
        print_markdown(measures, ratios, arguments.mode, arguments.load)
    else:
        print_text(measures, ratios, arguments.mode, arguments.load)
    missing = [name for name, _ in RATIOS if name not in ratios]
    if missing:
        print(f"scripts/bench: not measured: {' '.join(missing)}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
