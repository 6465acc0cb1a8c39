"""CPU time of a resident script that sits idle: it should cost nothing between events."""
import os
import subprocess
import tempfile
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


def measure_idle(bench):
    """CPU seconds of an idle #Persistent script over IDLE_SECONDS, minus those of a script
    that starts and exits at once (the start-up and the exit)."""
    idle = bench.work / "idle_resident.zrb"
    idle.write_text("#Persistent\n")
    quick = bench.work / "idle_quick.zrb"
    quick.write_text("ExitApp\n")
    steps = bench.work / "idle.steps"
    steps.write_text(f"wait\nsleep {IDLE_SECONDS * 1000}\npost 0x10 0 0\n")
    exe = bench.packed(idle)
    driver = ["wine", str(bench.root / "build" / "win" / "win_driver.exe"), "--exe", wine_path(exe),
              "--steps", wine_path(steps)]
    idle_cpu = cpu_seconds_of(["wine", str(exe)], bench.env,
                              lambda: subprocess.run(driver, env=bench.env, stdout=subprocess.DEVNULL,
                                                     stderr=subprocess.DEVNULL))
    quick_cpu = min(cpu_seconds_of(["wine", str(bench.packed(quick))], bench.env) for _ in range(3))
    return {"idle_seconds": IDLE_SECONDS, "cpu_s": idle_cpu, "startup_cpu_s": quick_cpu,
            "idle_cpu_s": max(0.0, idle_cpu - quick_cpu)}
