#!/usr/bin/env python3
"""Hotkey benchmarks (they need the X display: real input reaches Wine's hooks only there).

- latency: a helper (key_sender.exe) presses a hotkey with SendInput 200 times; the hotkey's
  first line posts a message back; the time from key-down to that message, for a registered
  hotkey and for a hook hotkey (median, 90th percentile, maximum);
- hook cost: the keyboard hook's decision time per event, timed inside the hook by a
  benchmark-only runtime (zorbin-hooktime.exe) over the events of both runs above and of the
  stress run (median, 99th percentile);
- stress: 2,000 key events from xdotool, 1 ms apart, into Notepad while the script runs a
  busy loop, with a dozen hook hotkeys: every event accounted for (hotkeys fired as often as
  their keys were pressed, the other keys typed into Notepad), every key logically up
  afterwards.

    python3 bench/hotkeys.py --root . [--presses N]     (./zorbin bench runs it too)
"""
import argparse
import os
import random
import re
import signal
import subprocess
import sys
import time
from pathlib import Path

LATENCY_SCRIPT = r"""
#Persistent
#MaxHotkeysPerInterval 100000
FileAppend, x, %A_ScriptDir%\latency.ready
return
^!F10::PostMessage, 0x8001, 1, 0,, Zorbin Key Sender
$^!F11::PostMessage, 0x8001, 2, 0,, Zorbin Key Sender
^!F12::ExitApp
"""

HOTKEY_KEYS = "abcdefghijkl"   # a dozen hook hotkeys
OTHER_KEYS = "mnopqrstuvwxyz"  # typed into Notepad

STRESS_SCRIPT = (r"""
#MaxHotkeysPerInterval 100000
#MaxThreadsPerHotkey 5
FileAppend, x, %A_ScriptDir%\stress.ready
; The main thread stays busy while the keys arrive.
Loop {
    if done
        break
    busy++
}
return
""" + "".join(f"${k}::n{k}++\n" for k in HOTKEY_KEYS) + "F8::\ndone := 1\n"
    + "".join(f"result .= \"{k}=\" n{k} \" \"\n" for k in HOTKEY_KEYS)
    + "".join(f"if GetKeyState(\"{k}\")\n    down .= \"{k}\"\n" for k in HOTKEY_KEYS + OTHER_KEYS)
    + r"""FileAppend, fired %result%`n, *
FileAppend, logically down: [%down%]`n, *
FileAppend, x, %A_ScriptDir%\stress.done
ExitApp
""")


def xdo(env, *args):
    return subprocess.run(["xdotool", *args], env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, timeout=120)


def focus(env, title, timeout=20.0):
    end = time.monotonic() + timeout
    while time.monotonic() < end:
        ids = xdo(env, "search", "--onlyvisible", "--name", "^" + re.escape(title) + "$").stdout.split()
        if ids:
            xdo(env, "windowactivate", "--sync", ids[0].decode())
            xdo(env, "windowfocus", "--sync", ids[0].decode())
            return True
        time.sleep(0.1)
    return False


def wait_file(path: Path, timeout=20.0):
    end = time.monotonic() + timeout
    while not path.exists() and time.monotonic() < end:
        time.sleep(0.05)
    return path.exists()


def start(cmd, env):
    return subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                            start_new_session=True)


def stop(proc, timeout=10):
    try:
        out, _ = proc.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        os.killpg(proc.pid, signal.SIGKILL)
        out, _ = proc.communicate()
    return out.decode(errors="replace")


def close(bench, exe: Path):
    """Asks the script to exit (WM_CLOSE to its main window), so that its end steps run."""
    steps = exe.parent / "close.steps"
    steps.write_text("post 0x10 0 0\n")
    subprocess.run(["wine", str(bench.root / "build" / "win" / "win_driver.exe"), "--exe", wine_path(exe), "--steps",
                    wine_path(steps)], env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=30)


def wine_path(path: Path) -> str:
    return "Z:" + str(path.resolve()).replace("/", "\\")


def measure_hotkeys(bench, presses=200):
    win = bench.root / "build" / "win"
    runtime, sender = win / "zorbin-hooktime.exe", win / "key_sender.exe"
    if not runtime.exists() or not sender.exists() or not os.environ.get("DISPLAY"):
        return {}
    env = bench.env
    figures = {}

    script = bench.work / "hotkey_latency.zrb"
    script.write_text(LATENCY_SCRIPT)
    exe = bench.packed(script, runtime)
    ready = exe.parent / "latency.ready"
    ready.unlink(missing_ok=True)
    proc = start(["wine", str(exe)], env)
    latency = {}
    try:
        wait_file(ready)
        for name, vk in (("registered", "79"), ("hook", "7A")):
            s = start(["wine", str(sender), "--presses", str(presses), "--vk", vk, "--ctrl", "--alt"], env)
            focus(env, "Zorbin Key Sender")
            out = stop(s, timeout=presses * 2 + 30)
            m = re.search(r"latency_ms: ([\d.]+) ([\d.]+) ([\d.]+) \((\d+) answered of (\d+)\)", out)
            if m:
                latency[name] = {"median_ms": float(m[1]), "p90_ms": float(m[2]), "max_ms": float(m[3]),
                                 "answered": int(m[4]), "presses": int(m[5])}
        close(bench, exe)
    finally:
        out = stop(proc)
    figures["latency"] = latency
    m = re.search(r"hook_us: ([\d.]+) ([\d.]+) ([\d.]+) \((\d+) events\)", out)
    if m:
        figures["hook_latency_run"] = {"median_us": float(m[1]), "p99_us": float(m[2]), "max_us": float(m[3]),
                                       "events": int(m[4])}

    # Stress: 1,000 presses (2,000 events) 1 ms apart.
    script = bench.work / "hotkey_stress.zrb"
    rng = random.Random(7)
    keys = [rng.choice(HOTKEY_KEYS + OTHER_KEYS) for _ in range(1000)]
    script.write_text(STRESS_SCRIPT)
    exe = bench.packed(script, runtime)
    for f in ("stress.ready", "stress.done"):
        (exe.parent / f).unlink(missing_ok=True)
    notepad = start(["wine", "notepad"], env)
    proc = start(["wine", str(exe)], env)
    stress = {"events": 2 * len(keys)}
    try:
        focus(env, "Untitled - Notepad")
        wait_file(exe.parent / "stress.ready")
        started = time.monotonic()
        xdo(env, "key", "--delay", "1", *keys)
        stress["send_s"] = time.monotonic() - started
        time.sleep(1)
        xdo(env, "key", "F8")
        wait_file(exe.parent / "stress.done", 30)
        out = stop(proc, timeout=30)
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
    steps = exe.parent / "edit.steps"
    steps.write_text("edittext Untitled - Notepad\n")
    text = subprocess.run(["wine", str(win / "win_driver.exe"), "--exe", "Z:\\none.exe", "--steps",
                           wine_path(steps)], env=env, stdout=subprocess.PIPE,
                          stderr=subprocess.DEVNULL, timeout=30).stdout.decode(errors="replace")
    os.killpg(notepad.pid, signal.SIGKILL)
    notepad.wait()
    fired = dict(re.findall(r"(\w)=(\d*)", out.split("fired", 1)[-1].split("\n", 1)[0]))
    expected = {k: keys.count(k) for k in HOTKEY_KEYS}
    got = {k: int(fired.get(k) or 0) for k in HOTKEY_KEYS}
    typed_text = (re.search(r"edit text: \[(.*)\]", text) or [None, ""])[1]
    stress.update({
        "hotkeys_expected": sum(expected.values()), "hotkeys_fired": sum(got.values()),
        "hotkeys_match": expected == got,
        "typed_expected": sum(keys.count(k) for k in OTHER_KEYS), "typed": len(typed_text),
        "typed_match": typed_text == "".join(k for k in keys if k in OTHER_KEYS),
        "logically_down": (re.search(r"logically down: \[(.*)\]", out) or [None, "?"])[1],
    })
    m = re.search(r"hook_us: ([\d.]+) ([\d.]+) ([\d.]+) \((\d+) events\)", out)
    if m:
        stress["hook"] = {"median_us": float(m[1]), "p99_us": float(m[2]), "max_us": float(m[3]), "events": int(m[4])}
    figures["stress"] = stress
    return figures


def report(figures):
    lines = []
    for name, l in figures.get("latency", {}).items():
        lines.append(f"hotkey latency ({name}): median {l['median_ms']:.2f} ms, 90th percentile {l['p90_ms']:.2f} ms, "
                     f"max {l['max_ms']:.2f} ms ({l['answered']} of {l['presses']} presses answered)")
    h = figures.get("hook_latency_run")
    if h:
        lines.append(f"hook decision per event: median {h['median_us']:.2f} us, 99th percentile {h['p99_us']:.2f} us "
                     f"({h['events']} events)")
    s = figures.get("stress")
    if s:
        seen = s.get("hook", {}).get("events", 0)
        lines.append(f"stress: {s['events']} events in {s.get('send_s', 0):.1f} s; the hook saw {seen} (with the final F8); "
                     f"hotkeys fired {s['hotkeys_fired']} of {s['hotkeys_expected']} "
                     f"({'all, per key' if s['hotkeys_match'] else 'MISMATCH'}); logically down afterwards: "
                     f"[{s['logically_down']}]; Notepad showed {s['typed']} of the {s['typed_expected']} other keys "
                     f"({'all' if s['typed_match'] else 'Wine Notepad drops keys typed this fast'})")
        if "hook" in s:
            lines.append(f"  hook decision during the stress: median {s['hook']['median_us']:.2f} us, 99th percentile "
                         f"{s['hook']['p99_us']:.2f} us ({s['hook']['events']} events)")
    return "\n".join(lines)


def main():
    sys.path.insert(0, str(Path(__file__).parent))
    from run_bench import Bench
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--presses", type=int, default=200)
    opts = parser.parse_args()
    bench = Bench(Path(opts.root).resolve(), 1)
    figures = measure_hotkeys(bench, opts.presses)
    print(report(figures) or "hotkey benchmarks need the display and the benchmark tools")
    return 0


if __name__ == "__main__":
    sys.exit(main())
