"""Keys into Wine's Notepad: 2,000 characters by SendInput and by SendEvent (no key delay),
and a script with ten hotstrings while xdotool types prose with 40 abbreviations at several
rates. Reported, not asserted: characters per second, characters lost, expansions right."""
import os
import re
import subprocess
import time

HOTSTRINGS = {"btw": "by the way", "afaik": "as far as I know", "imo": "in my opinion", "brb": "be right back",
              "thx": "thanks", "pls": "please", "ty": "thank you", "omw": "on my way", "idk": "I do not know",
              "np": "no problem"}
RATES_MS = (10, 5, 2, 1)


def prose():
    """40 abbreviations, each in a short sentence of plain words."""
    words = list(HOTSTRINGS)
    parts = []
    for i in range(40):
        parts.append(f"well {words[i % len(words)]} we go")
    return " ".join(parts) + " "


def measure_send(bench):
    script = bench.workloads / "send_notepad.zrb"
    run = subprocess.run(["wine", str(bench.packed(script))], env=bench.env, stdout=subprocess.PIPE,
                         stderr=subprocess.DEVNULL, timeout=600)
    rows = {}
    for line in run.stdout.decode("utf-8", "replace").splitlines():
        parts = line.split()
        if len(parts) != 6:
            continue
        mode, chars, sent_ms, done_ms, lost, exact = parts[0], int(parts[1]), int(parts[2]), int(parts[3]), int(parts[4]), parts[5]
        rows[mode] = {"chars": chars, "send_ms": sent_ms, "arrived_ms": done_ms, "lost": lost, "exact": exact == "1",
                      "chars_per_s": chars * 1000.0 / max(1, sent_ms)}
    return rows


def xdo(bench, *args):
    return subprocess.run(["xdotool", *args], env=bench.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)


def measure_hotstrings(bench):
    script = bench.workloads / "hotstrings_notepad.zrb"
    out_path = bench.work / "hotstrings_notepad.out"
    notepad = subprocess.Popen(["wine", "notepad"], env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    out = open(out_path, "w")
    proc = subprocess.Popen(["wine", str(bench.packed(script))], env=bench.env, stdout=out, stderr=subprocess.DEVNULL)
    results = {}
    try:
        window = ""
        for _ in range(100):
            window = xdo(bench, "search", "--onlyvisible", "--name", "^Untitled - Notepad$").stdout.decode().split()
            if window:
                break
            time.sleep(0.2)
        if not window:
            return {}
        time.sleep(2)
        xdo(bench, "windowfocus", "--sync", window[0])
        time.sleep(0.5)
        text = prose()
        expected = text
        for abbreviation, replacement in HOTSTRINGS.items():
            expected = re.sub(rf"\b{abbreviation} ", replacement + " ", expected)
        for rate in RATES_MS:
            before = out_path.stat().st_size
            xdo(bench, "type", "--delay", str(rate), "--", text)
            time.sleep(1)
            xdo(bench, "type", "--delay", "40", "qqshow")
            for _ in range(600):
                time.sleep(0.2)
                if out_path.stat().st_size > before:
                    break
            time.sleep(0.3)
            got = out_path.read_text(encoding="utf-8", errors="replace")[before:].splitlines()
            got = got[0] if got else ""
            right = sum(1 for i, part in enumerate(expected.split("well ")[1:])
                        if f"well {part}" in got)
            results[rate] = {"expansions_right": right, "expansions": 40, "chars_expected": len(expected),
                             "chars_got": len(got), "chars_lost": len(expected) - len(got), "exact": got == expected}
        xdo(bench, "type", "--delay", "40", "qqquit")
        proc.wait(timeout=20)
    finally:
        if proc.poll() is None:
            proc.kill()
        out.close()
        os.killpg(notepad.pid, 9)
        notepad.wait()
    return results


def print_send_figures(send, hotstrings):
    for mode, row in send.items():
        print(f"{mode}: {row['chars']} characters into Notepad in {row['send_ms']} ms "
              f"({row['chars_per_s']:.0f} chars/s sent; all arrived after {row['arrived_ms']} ms); "
              f"lost {row['lost']}{'' if row['exact'] else ' (text differs)'}")
    for rate, row in hotstrings.items():
        print(f"hotstrings at {rate} ms per key: {row['expansions_right']}/40 expansions right, "
              f"{row['chars_lost']} characters lost{'' if row['exact'] else ' (text differs)'}")
