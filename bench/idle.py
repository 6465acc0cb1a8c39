"""CPU time of a resident script that sits idle: it should cost nothing between events."""
import os
import subprocess
import tempfile
import time
from pathlib import Path

IDLE_SECONDS = 10


def cpu_seconds_of(cmd, env, beside=None):
    """Runs cmd, calls `beside` while it runs, and returns the process's user + system CPU."""
    with tempfile.TemporaryFile() as out:
        proc = subprocess.Popen(cmd, env=env, stdout=out, stderr=subprocess.DEVNULL, stdin=subprocess.DEVNULL)
        if beside:
            beside()
        _, _, usage = os.wait4(proc.pid, 0)
        return usage.ru_utime + usage.ru_stime


def wine_path(path: Path) -> str:
    return "Z:" + str(path.resolve()).replace("/", "\\")


def process_cpu_seconds(name):
    """User + system CPU of every thread of the processes whose command line holds `name`."""
    ticks = 0
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            if name not in open(f"/proc/{pid}/cmdline", "rb").read().decode(errors="replace"):
                continue
            for task in os.listdir(f"/proc/{pid}/task"):
                fields = open(f"/proc/{pid}/task/{task}/stat").read().rsplit(")", 1)[1].split()
                ticks += int(fields[11]) + int(fields[12])
        except OSError:
            continue
    return ticks / os.sysconf("SC_CLK_TCK")


def measure_idle(bench):
    """CPU seconds an idle #Persistent script spends over IDLE_SECONDS, read from the
    process's own counters once it is up and again at the end, so that start-up and exit do
    not count."""
    idle = bench.work / "idle_resident.zrb"
    idle.write_text("#Persistent\n")
    exe = bench.packed(idle)
    driver = ["wine", str(bench.root / "build" / "win" / "win_driver.exe"), "--exe", wine_path(exe), "--steps"]
    steps = {}
    for step in ("wait", "post 0x10 0 0"):
        path = bench.work / f"idle_{step.split()[0]}.steps"
        path.write_text(step + "\n")
        steps[step.split()[0]] = wine_path(path)
    figures = {}

    def beside():
        subprocess.run(driver + [steps["wait"]], env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        time.sleep(1)  # the rest of start-up
        before = process_cpu_seconds(exe.name)
        time.sleep(IDLE_SECONDS)
        figures["idle_cpu_s"] = process_cpu_seconds(exe.name) - before
        subprocess.run(driver + [steps["post"]], env=bench.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    total = cpu_seconds_of(["wine", str(exe)], bench.env, beside)
    return {"idle_seconds": IDLE_SECONDS, "cpu_s": total, "idle_cpu_s": figures.get("idle_cpu_s", float("nan"))}
