#!/usr/bin/env python3
"""Zorbin's benchmarks: the interpreter against Wine's own script host (JScript and VBScript)
and, as a native reference, Python 3.

Each workload lives in bench/workloads as NAME.zrb, NAME.js, NAME.vbs and NAME.py and takes its
iteration count as its first parameter. Every engine runs every workload several times; the
table shows the cost per iteration (the difference of the median wall times of 2N and N
iterations, divided by N) and Zorbin's cost as a ratio of each peer's.

    ./zorbin bench [--runs N] [--scale F] [--json FILE|-] [--only files|send|hotstrings|hotkeys|NAME,...]

--only files runs only the file measurements; send, hotstrings or hotkeys only those desktop
figures; --only with workload names runs just those workloads and the start-up figures (for
quick comparisons while working on one of them).
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from dllcall_bench import dllcall_report, measure_dllcall
from files_bench import measure_files, print_file_figures
from hotkeys import measure_hotkeys, report as hotkeys_report
from idle import measure_idle
from list_view_bench import measure_list_view, report as list_view_report
from send_bench import measure_hotstrings, measure_send, print_send_figures

# Iterations per workload (before --scale).
WORKLOADS = {
    "loop_arith": 1_000_000,
    "string_concat": 50_000,
    "func_call": 300_000,
    "string_ops": 300_000,
    "legacy_commands": 200_000,
    "object_keys": 25_000,   # keys inserted, looked up and deleted, records built and walked (x4 for Zorbin and Python)
    "regex_text": 17_000,    # lines of about 60 characters: a 1 MB text
    # Shapes of lines a user's script has, beside the ones above.
    "count_loop": 500_000,     # total := total + A_Index in a counted loop
    "while_counter": 500_000,  # a while loop with a counter kept by hand, := arithmetic
    "call_params": 200_000,    # a two-parameter function with a condition, inside an expression
    "text_funcs": 200_000,     # SubStr, InStr and StringReplace on a 100-character text
    "pseudo_array": 25_000,    # item%A_Index% written and read back (100,000 names for Zorbin and Python)
    "appends": 7_500,          # 30,000 short appends for Zorbin and Python
    "parse_text": 17_000,      # Loop, Parse over the lines of a 1 MB text (4 MB for Zorbin and Python)
}
ENGINES = ("zorbin", "jscript", "vbscript", "python")
# Engines fast enough that N iterations take little longer than their start-up: they run
# this many times as many.
FAST_ENGINES = ("zorbin", "python")
FAST_ENGINE_FACTOR = 4


class Bench:
    def __init__(self, root: Path, runs: int):
        self.root = root
        self.runs = runs
        self.workloads = root / "bench" / "workloads"
        self.work = root / "build" / "bench"
        self.work.mkdir(parents=True, exist_ok=True)
        self.packer = root / "build" / "host" / "zorbin-pack"
        self.runtime = root / "build" / "win" / "zorbin.exe"
        self.env = dict(os.environ, WINEDEBUG="-all")

    def packed(self, script: Path, runtime: Path = None) -> Path:
        runtime = runtime or self.runtime
        exe = self.work / (script.stem + ("" if runtime == self.runtime else "-" + runtime.stem) + ".exe")
        subprocess.run([str(self.packer), str(script), "-o", str(exe), "--runtime", str(runtime)], check=True)
        return exe

    def command(self, engine: str, name: str, arg: str):
        w = self.workloads
        if engine == "zorbin":
            return ["wine", str(self.packed(w / f"{name}.zrb")), arg]
        if engine == "jscript":
            return ["wine", "cscript", "//nologo", "Z:" + str(w / f"{name}.js").replace("/", "\\"), arg]
        if engine == "vbscript":
            return ["wine", "cscript", "//nologo", "Z:" + str(w / f"{name}.vbs").replace("/", "\\"), arg]
        return [sys.executable, str(w / f"{name}.py"), arg]

    def run_once(self, cmd):
        """Wall seconds, peak resident kilobytes of the process, and its output."""
        with tempfile.TemporaryFile() as out:
            start = time.perf_counter()
            proc = subprocess.Popen(cmd, env=self.env, stdout=out, stderr=subprocess.DEVNULL,
                                    stdin=subprocess.DEVNULL)
            _, status, usage = os.wait4(proc.pid, 0)
            wall = time.perf_counter() - start
            proc.returncode = os.waitstatus_to_exitcode(status)
            out.seek(0)
            return wall, usage.ru_maxrss, out.read().decode(errors="replace").strip(), proc.returncode

    def paired_cost(self, cmd_n, cmd_2n, n):
        """Median wall time of N iterations, and the median seconds per iteration of the
        paired 2N-minus-N differences of wall time; the output and exit code of the last N run.
        (CPU time would be steadier, but Wine's script host runs the script in a process the
        measured one does not wait for.)"""
        self.run_once(cmd_n)  # warm-up
        walls, diffs = [], []
        for _ in range(self.runs):
            wall, _, out, code = self.run_once(cmd_n)
            wall_2n = self.run_once(cmd_2n)[0]
            walls.append(wall)
            diffs.append(wall_2n - wall)
        return statistics.median(walls), max(0.0, statistics.median(diffs)) / n, out, code

    def median(self, cmd, runs=None):
        self.run_once(cmd)  # warm-up: caches, the Wine server
        results = [self.run_once(cmd) for _ in range(runs or self.runs)]
        walls = [r[0] for r in results]
        return statistics.median(walls), max(r[1] for r in results), results[-1][2], results[-1][3]


def load_script(path: Path, lines=20000, variables=5000, functions=1000):
    """A script of `lines` lines: `variables` distinct globals and `functions` functions, which
    exits before running any of it."""
    body = ["ExitApp"]
    body += [f"g{v} := {v} + 1" for v in range(variables - 1)]
    per_function = (lines - len(body)) // functions
    for f in range(functions):
        body.append(f"Func{f}(a, b = 1)")
        body.append("{")
        for k in range(per_function - 3):
            body.append(f"    l{k} := a * {k} + b + g{(f * 12 + k) % (variables - 1)}")
        body.append("}")
    path.write_text("\n".join(body[:lines]) + "\n")


WINDOW_SEARCH_WINDOWS = 200
WINDOW_SEARCH_CALLS = 300


def measure_window_search(bench, opts):
    """WinExist with a title no window has, among 200 top-level windows the fixture opens,
    per call; the same search written natively (EnumWindows + GetWindowText) is the limit."""
    win = bench.root / "build" / "win"
    fixture, native = win / "win_fixture.exe", win / "enum_windows_bench.exe"
    if not fixture.exists() or not native.exists():
        return {}
    proc = subprocess.Popen(["wine", str(fixture), "--title", "Bench Fixture", "--extra", str(WINDOW_SEARCH_WINDOWS),
                             "--extra-title", "Bench Window"], env=bench.env, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL, start_new_session=True)
    try:
        time.sleep(5)  # the fixture opens its windows
        n = max(1, int(WINDOW_SEARCH_CALLS * opts.scale))
        script = bench.workloads / "window_search.zrb"
        _, zorbin_s, _, _ = bench.paired_cost(["wine", str(bench.packed(script)), str(n)],
                                              ["wine", str(bench.packed(script)), str(2 * n)], n)
        _, native_s, _, _ = bench.paired_cost(["wine", str(native), str(n)], ["wine", str(native), str(2 * n)], n)
    finally:
        os.killpg(proc.pid, 9)
        proc.wait()
    return {"windows": WINDOW_SEARCH_WINDOWS, "calls": n, "zorbin_us": zorbin_s * 1e6, "native_us": native_s * 1e6,
            "ratio": zorbin_s / native_s if native_s else float("nan")}


DESKTOP_GROUPS = ("send", "hotstrings", "hotkeys")


def measure_only(bench, opts):
    """One group of desktop figures, for working on the hooks or the Send engine."""
    if opts.only == "hotkeys":
        figures = measure_hotkeys(bench, max(20, int(200 * opts.scale)))
        if figures:
            print(hotkeys_report(figures))
        return 0
    send = measure_send(bench) if opts.only == "send" else {}
    hotstrings = measure_hotstrings(bench) if opts.only == "hotstrings" else {}
    print_send_figures(send, hotstrings)
    return 0


def measure_bare_startup(bench):
    """The empty script's start-up against the bare desktop program (window class, hidden
    window, tray icon added and removed, one line written), run in turn, pair by pair."""
    bare = bench.root / "build" / "win" / "bare_startup.exe"
    if not bare.exists():
        return {}
    empty = bench.command("zorbin", "startup", "0")
    bench.run_once(empty)
    bench.run_once(["wine", str(bare)])
    zorbin, native, ratios = [], [], []
    for _ in range(max(bench.runs, 9)):
        z = bench.run_once(empty)[0]
        b = bench.run_once(["wine", str(bare)])[0]
        zorbin.append(z)
        native.append(b)
        ratios.append(z / b)
    return {"zorbin_s": statistics.median(zorbin), "bare_s": statistics.median(native),
            "ratio": statistics.median(ratios)}


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--runs", type=int, default=5)
    parser.add_argument("--scale", type=float, default=1.0)
    parser.add_argument("--json", default="", help="also write the figures as JSON to FILE (- for stdout)")
    parser.add_argument("--only", default="",
                        help="files: only the file measurements; send, hotstrings, hotkeys: only those desktop "
                             "figures; comma-separated workloads: only these and the start-up")
    opts = parser.parse_args()
    bench = Bench(Path(opts.root).resolve(), opts.runs)
    # One Wine server for the whole run: a cold server start costs more than most workloads, and
    # varies a lot from run to run. It is never ended from here (the prefix may hold programs of
    # the user's); it ends by itself a few seconds after its last program.
    subprocess.Popen(["wineserver", "-f", "-p5"], env=bench.env, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    if opts.only == "files":
        startup = {e: bench.median(bench.command(e, "startup", "0"))[0] for e in ("zorbin", "python")}
        print_file_figures(measure_files(bench, startup))
        return 0
    return measure(bench, opts)


def measure(bench, opts):
    if opts.only in DESKTOP_GROUPS:
        return measure_only(bench, opts)

    figures = {"workloads": {}, "startup": {}, "load": {}, "memory": {}}
    startup = {}
    for engine in ENGINES:
        wall, rss, _, _ = bench.median(bench.command(engine, "startup", "0"))
        startup[engine] = wall
        figures["startup"][engine] = {"median_s": wall, "peak_kb": rss}
    figures["startup_vs_bare"] = measure_bare_startup(bench)

    # The cost of an iteration is measured as the difference between N and 2N iterations, so
    # that neither the start-up nor its noise is counted.
    only = [name for name in opts.only.split(",") if name]
    unknown = [name for name in only if name not in WORKLOADS]
    if unknown:
        print("unknown workloads: " + ", ".join(unknown), file=sys.stderr)
        return 2
    for name, base in WORKLOADS.items():
        if only and name not in only:
            continue
        n = max(1, int(base * opts.scale))
        row = {"iterations": n}
        for engine in ENGINES:
            m = n * FAST_ENGINE_FACTOR if engine in FAST_ENGINES else n
            wall, per_s, out, code = bench.paired_cost(bench.command(engine, name, str(m)),
                                                       bench.command(engine, name, str(2 * m)), m)
            row[engine] = {"iterations": m, "median_s": wall, "per_iteration_ns": per_s * 1e9, "output": out,
                           "exit": code}
        # The outputs are compared at the same N.
        outputs = {row[e]["output"] for e in ENGINES if e not in FAST_ENGINES}
        if FAST_ENGINE_FACTOR != 1:
            outputs |= {bench.run_once(bench.command(e, name, str(n)))[2] for e in FAST_ENGINES}
        row["outputs_agree"] = len(outputs) == 1
        figures["workloads"][name] = row

    if only:
        print_workloads(figures, startup)
        return write_json(figures, opts)

    script = bench.work / "load20k.zrb"
    load_script(script)
    wall, _, _, code = bench.median(["wine", str(bench.packed(script))])
    # Inside the process: a runtime that times the loading and stops there.
    timed = bench.packed(script, bench.root / "build" / "win" / "zorbin-loadtime.exe")
    inside = [float(bench.run_once(["wine", str(timed)])[2] or "nan") for _ in range(bench.runs)]
    figures["load"] = {"lines": 20000, "variables": 5000, "functions": 1000, "median_s": wall,
                       "load_ms": max(0.0, wall - startup["zorbin"]) * 1000,
                       "load_ms_in_process": statistics.median(inside), "exit": code}

    big = bench.work / "memory_big_string.zrb"
    big.write_text('#MaxMem 256\ns := "0123456789AB"\nLoop, 22\n    s .= s\nFileAppend, % StrLen(s) "`n", *\n')
    _, rss, out, _ = bench.median(["wine", str(bench.packed(big))], runs=1)
    empty_rss = figures["startup"]["zorbin"]["peak_kb"]
    figures["memory"] = {"empty_script_kb": empty_rss, "big_string_chars": out,
                         "big_string_extra_kb": rss - empty_rss}

    figures["files"] = measure_files(bench, startup)
    figures["idle"] = measure_idle(bench)
    figures["window_search"] = measure_window_search(bench, opts)
    figures["dllcall"] = measure_dllcall(bench, opts.scale)
    figures["send"] = measure_send(bench)
    figures["hotstrings"] = measure_hotstrings(bench)
    figures["hotkeys"] = measure_hotkeys(bench, max(20, int(200 * opts.scale)))
    figures["list_view"] = measure_list_view(bench, opts)

    print_workloads(figures, startup)
    print(f"load 20,000 lines / 5,000 variables / 1,000 functions: {figures['load']['load_ms_in_process']:.1f} ms "
          f"inside the process ({figures['load']['load_ms']:.1f} ms of wall time over the empty script)")
    m = figures["memory"]
    print(f"memory: empty script {m['empty_script_kb']} KB peak; 100 MB string adds {m['big_string_extra_kb']} KB")
    i = figures["idle"]
    print(f"idle resident script: {i['idle_cpu_s']:.3f} s CPU over {i['idle_seconds']} s of idling "
          f"(whole process with start-up and exit: {i['cpu_s']:.3f} s)")
    w = figures["window_search"]
    if w:
        print(f"WinExist by title among {w['windows']} top-level windows: {w['zorbin_us']:.1f} us per call; "
              f"native EnumWindows + GetWindowText loop {w['native_us']:.1f} us ({w['ratio']:.2f}x)")
    if figures["dllcall"]:
        print(dllcall_report(figures["dllcall"]))
    print_file_figures(figures["files"])
    print_send_figures(figures["send"], figures["hotstrings"])
    if figures["hotkeys"]:
        print(hotkeys_report(figures["hotkeys"]))
    print(list_view_report(figures["list_view"]))
    return write_json(figures, opts)


def print_workloads(figures, startup):
    print(f"{'workload':<16} {'N':>9} " + " ".join(f"{e + ' ns/it':>15}" for e in ENGINES)
          + "   zrb/js  zrb/vbs  zrb/py")
    for name, row in figures["workloads"].items():
        z = row["zorbin"]["per_iteration_ns"]
        cells = " ".join(f"{row[e]['per_iteration_ns']:>15.1f}" for e in ENGINES)
        ratios = " ".join(f"{(z / row[e]['per_iteration_ns'] if row[e]['per_iteration_ns'] else float('nan')):>7.2f}"
                          for e in ("jscript", "vbscript", "python"))
        flag = "" if row["outputs_agree"] else "   (outputs differ!)"
        print(f"{name:<16} {row['iterations']:>9} {cells}  {ratios}{flag}")
    print("startup (median s): " + ", ".join(f"{e} {startup[e]:.3f}" for e in ENGINES))
    b = figures["startup_vs_bare"]
    if b:
        print(f"startup of the empty script {b['zorbin_s']:.3f} s, bare desktop program {b['bare_s']:.3f} s "
              f"(median of paired ratios {b['ratio']:.2f}x)")


def write_json(figures, opts):
    if opts.json:
        text = json.dumps(figures, indent=2)
        if opts.json == "-":
            print(text)
        else:
            Path(opts.json).write_text(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
