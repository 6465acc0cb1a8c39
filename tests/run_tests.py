#!/usr/bin/env python3
"""Runs Zorbin's tests: the GoogleTest unit tests and the script tests, under Wine.

Script tests live in tests/scripts/**/NAME.zrb (or NAME.pel for the ancestor dialect) with
  NAME.out      expected standard output (empty when absent)
  NAME.err      expected standard error (empty when absent)
  NAME.code     expected exit code (0 when absent)
  NAME.args     the script's parameters, one per line
  NAME.dialogs  expected message boxes, as logged by msgbox_watch (the test runs under it);
                %NUMBER% stands for any number (a time measured in the run)
  NAME.answers  buttons to press in those message boxes, one per line
  NAME.leave    titles of message boxes the watcher leaves alone (they close at their time-out),
                one per line
  NAME.timeout  seconds before the test is killed (30 when absent)
  NAME.env      environment variables for the script's run, NAME=VALUE a line (%TOOLS% is
                tests/tools); for example a sound device that plays into nothing
  NAME.skip     the test is skipped; the file's text is the reason
  NAME.pack     extra packer arguments (for example "--entry OTHER" to store the script
                under another name)
  NAME.truncate cut that many bytes off the end of the packed executable
  NAME.winpack  pack with the Windows packer (zorbin-pack.exe under Wine) instead of the host one
  NAME.drive    steps for win_driver.exe, run beside the script (find its main window, post
                messages, read its text area, start more copies, count tray icons)
  NAME.drive.out  what the driver is expected to print (empty when absent)
  NAME.keys     host-side steps run beside the script with real X input (xdotool, XTEST):
                  start notepad       start Wine's Notepad (ended with the test)
                  focus TITLE         give X focus to the window titled TITLE (waits for it)
                  focusscript         the same for the script's main window (shown by the script)
                  waitfile NAME [S]   until the script has written NAME beside its executable
                  xdo ARGS...         run xdotool with ARGS (%FOCUSED% is the window focused last)
                  type TEXT           type TEXT exactly as written (spaces and all)
                  waitwin TITLE       until a window titled TITLE exists (waitnowin: until none does)
                  sleep MS
                  driver STEP         one win_driver step, its output printed
  NAME.keys.out what the key steps print (empty when absent; %NUMBER% as in .dialogs)
  NAME.identity a path relative to the packed executable's folder: the executable is packed to
                present itself as that path (--identity), and the driver finds its main
                window by that title
  NAME.run      the script runs through "./zorbin run" as a user runs it, not packed beside
                the test's output (no .pack, .truncate, .winpack, .dialogs or .drive); the
                test fails when the run leaves any file beside the script
  NAME.beside   programs started before the script and ended after it, one per line: a test
                tool's name (win_fixture) or a program of Wine's (notepad), then its arguments;
                the script waits for their windows itself (WinWait). A name ending in ".py" is
                a host-side helper of tests/tools (http_fixture.py, a server on 127.0.0.1),
                run in the script's folder; the script waits for the file it writes there
A folder holding a file named "runtime" uses the runtime it names instead of zorbin.exe
(for example "zorbin-loaddump", the test-only build that prints what the loader made).
A folder holding a file named "serial" runs its tests one at a time, after the others:
they touch the keyboard, mouse or focus.

Launcher tests live in tests/launcher/NAME.sh: bash scripts that drive ./zorbin itself (runs at
once, the set-up steps). Each runs in a fresh folder of its own (its working directory) with
ZORBIN naming the checkout's ./zorbin and DISPLAY the tests' display; its standard output is
compared with NAME.out and it must exit 0 (NAME.timeout as above, 120 s when absent).

The manual's runnable examples (docs/**/*.md, see doc_examples.py) run as script tests too.

In expected texts, %SCRIPTDIR% stands for the packed executable's folder as Windows sees it,
and %SOURCEDIR% for the folder of the test's script (where the files it includes are).
The last line printed is "N passed, M failed" (", K skipped" when any were skipped).
"""
import argparse
import concurrent.futures
import difflib
import os
import re
import shlex
import shutil
import signal
import subprocess
import sys
import tempfile
import time
from pathlib import Path

from doc_examples import write_examples


class Result:
    def __init__(self, name, status, detail=""):
        self.name, self.status, self.detail = name, status, detail


def wine_path(path: Path) -> str:
    return "Z:" + str(path.resolve()).replace("/", "\\")


def display_in_use(n):
    """A display whose lock names a live process is someone's; a lock left by a server that
    was killed is not (Xvfb itself takes such a display over)."""
    try:
        pid = int(Path(f"/tmp/.X{n}-lock").read_text().strip())
    except (OSError, ValueError):
        return os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}")
    try:
        os.kill(pid, 0)
    except ProcessLookupError:
        return False
    except PermissionError:
        pass
    return True


# The tests' screen. Scripts find it in the environment variable ZORBIN_TEST_SCREEN
# ("WIDTHxHEIGHT") to compare what the system reports with it.
SCREEN_WIDTH, SCREEN_HEIGHT = 1280, 1024


def start_display():
    """An Xvfb display of the tests' own, so that they never touch the user's."""
    for n in range(120, 220):
        if display_in_use(n):
            continue
        proc = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}x24", "-nolisten", "tcp"],
                                stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)
        for _ in range(100):
            if subprocess.run(["xdpyinfo", "-display", f":{n}"], stdout=subprocess.DEVNULL,
                              stderr=subprocess.DEVNULL).returncode == 0:
                return proc, f":{n}"
            if proc.poll() is not None:
                break
            time.sleep(0.05)
        proc.kill()
    raise SystemExit("could not start Xvfb")


def run_process(cmd, env, timeout, beside=None, cwd=None):
    """Runs cmd in its own process group; returns (code, stdout, stderr, timed_out).

    `beside`, when given, is called once cmd has started (the desktop driver) and may take
    its time; cmd is waited for afterwards.
    Output goes to files, not pipes: Wine's service processes inherit the handles of the
    program that started them and would hold a pipe open long after the test ended."""
    with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err, \
            tempfile.TemporaryDirectory() as note_dir:
        # The program writes its exit code here just before it ends: under a loaded machine the
        # Wine server may SIGKILL a process whose exit is slow, and the signal hides the code.
        note = Path(note_dir) / "exit-code"
        env = dict(env, ZORBIN_EXIT_CODE_FILE="Z:" + str(note).replace("/", "\\"))
        start = time.monotonic()
        proc = subprocess.Popen(cmd, env=env, stdin=subprocess.DEVNULL, stdout=out, stderr=err,
                                start_new_session=True, cwd=cwd)
        timed_out = False
        if beside:
            beside()
        try:
            proc.wait(timeout=max(1.0, timeout - (time.monotonic() - start)))
        except subprocess.TimeoutExpired:
            timed_out = True
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
        code = proc.returncode
        if code in (-signal.SIGKILL, -signal.SIGSEGV) and not timed_out:
            try:
                code = int(note.read_text().strip()) & 0xFF  # as Wine passes it to Unix
            except (OSError, ValueError):
                pass
        out.seek(0)
        err.seek(0)
        return code, out.read(), err.read(), timed_out


def normalise(data: bytes, script_dir_win: str, source_dir_win: str = "") -> str:
    text = data.decode("utf-8", errors="replace").replace("\r\n", "\n")
    # Wine's notice when a file dialog reads the Z: drive's volume label: not the program's.
    text = "".join(l for l in text.splitlines(keepends=True)
                   if not l.startswith("wine: Read access denied for device"))
    if script_dir_win:
        text = text.replace(script_dir_win, "%SCRIPTDIR%")
    if source_dir_win:
        text = text.replace(source_dir_win, "%SOURCEDIR%")
    return text


def diff(expected: str, actual: str, label: str) -> str:
    lines = difflib.unified_diff(expected.splitlines(keepends=True), actual.splitlines(keepends=True),
                                 f"expected {label}", f"actual {label}")
    return "".join(lines)


class Runner:
    def __init__(self, root: Path, env, accept=False):
        self.accept = accept
        self.root = root
        self.win = root / "build" / "win"
        self.packer = root / "build" / "host" / "zorbin-pack"
        self.work = root / "build" / "tests"
        self.env = env

    # ---------------------------------------------------------------- unit tests
    def unit_tests(self, gtest_filter, build="win", label="unit"):
        exe = self.root / "build" / build / "unit_tests.exe"
        if not exe.exists():
            return [Result(f"{label}: unit_tests", "fail", f"build/{build}/unit_tests.exe was not built")]
        cmd = ["wine", str(exe), "--gtest_color=no"]
        if gtest_filter:
            cmd.append(f"--gtest_filter={gtest_filter}")
        code, out, err, timed_out = run_process(cmd, self.env, 600)
        text = out.decode("utf-8", errors="replace")
        results, seen = [], set()
        for line in text.splitlines():
            m = re.match(r"\[\s+(OK|FAILED|SKIPPED)\s+\] (\S+\.\S+)(?: \(|$)", line)
            if m and m.group(2) not in seen:
                seen.add(m.group(2))
                status = {"OK": "pass", "FAILED": "fail", "SKIPPED": "skip"}[m.group(1)]
                detail = ""
                if status == "fail":
                    detail = failure_excerpt(text, m.group(2))
                results.append(Result(f"{label}: " + m.group(2), status, detail))
        if timed_out or (code != 0 and not any(r.status == "fail" for r in results)):
            tail = "\n".join(text.splitlines()[-30:]) + err.decode("utf-8", errors="replace")[-2000:]
            results.append(Result(f"{label}: unit_tests", "fail", f"exit code {code}{' (timed out)' if timed_out else ''}\n{tail}"))
        return results

    # ---------------------------------------------------------------- the manual
    def manual_tests(self):
        """Every name in the interpreter's tables has its reference entry with an example, the
        list of what works is current, and the single-page manual builds."""
        tables = self.root / "build" / "docs" / "tables.txt"
        tables.parent.mkdir(parents=True, exist_ok=True)
        code, out, err, _ = run_process(["wine", str(self.win / "zorbin-tables.exe")], self.env, 60)
        if code != 0 or not out:
            return [Result("docs: tables", "fail", f"zorbin-tables exit code {code}: " + err.decode(errors="replace"))]
        tables.write_bytes(out)
        tools = self.root / "tools" / "docs"
        docs = self.root / "docs"
        code, out, _, _ = run_process(["python3", str(tools / "reference.py"), "--tables", str(tables),
                                       "--docs", str(docs), "--check"], self.env, 60)
        results = [Result("docs: reference entries", "pass" if code == 0 else "fail",
                          out.decode(errors="replace"))]
        code, out, err, _ = run_process(["python3", str(tools / "build_html.py"), "--docs", str(docs),
                                         "--tables", str(tables), "-o",
                                         str(self.root / "build" / "docs" / "manual.html")], self.env, 60)
        results.append(Result("docs: single-page manual", "pass" if code == 0 else "fail",
                              (out + err).decode(errors="replace")))
        return results

    # ---------------------------------------------------------------- editor grammar
    def grammar_tests(self):
        """The editor grammar's tokens for a table of lines and for the manual's examples."""
        modules = self.root / "build" / "node" / "node_modules"
        if not (modules / "vscode-textmate").exists() or not (modules / "vscode-oniguruma").exists():
            modules.parent.mkdir(parents=True, exist_ok=True)
            code, _, err, _ = run_process(["npm", "install", "--silent", "--no-audit", "--no-fund",
                                           "vscode-textmate@9", "vscode-oniguruma@2"],
                                          dict(self.env), 300, cwd=modules.parent)
            if code != 0:
                return [Result("grammar", "fail", "npm install failed: " + err.decode(errors="replace")[-2000:])]
        env = dict(self.env, NODE_PATH=str(modules))
        grammar = self.root / "editors" / "vscode" / "syntaxes" / "zorbin.tmLanguage.json"
        code, out, err, _ = run_process(["node", str(self.root / "tests" / "grammar" / "grammar_test.js"),
                                         str(grammar), str(self.root / "build" / "doc-examples")], env, 120)
        results = []
        for line in out.decode(errors="replace").splitlines():
            status, _, rest = line.partition(" ")
            name, _, why = rest.partition(": ")
            if status in ("PASS", "FAIL"):
                results.append(Result("grammar: " + (name if status == "PASS" else rest.split(":")[0]),
                                      "pass" if status == "PASS" else "fail", why if status == "FAIL" else ""))
        if code != 0 or not results:
            results.append(Result("grammar", "fail", f"exit code {code}\n" + err.decode(errors="replace")[-2000:]))
        return results

    # ---------------------------------------------------------------- script tests
    def script_tests(self):
        base = self.root / "tests" / "scripts"
        return sorted(p for p in base.rglob("*") if p.suffix.lower() in (".zrb", ".pel") and p.is_file())

    def launcher_tests(self):
        return sorted((self.root / "tests" / "launcher").glob("*.sh"))

    def run_launcher(self, test: Path) -> Result:
        name = "launcher/" + test.stem
        side = lambda ext: test.with_suffix(ext)
        if side(".skip").exists():
            return Result(name, "skip", side(".skip").read_text().strip())
        work = self.work / "launcher" / test.stem
        shutil.rmtree(work, ignore_errors=True)
        work.mkdir(parents=True, exist_ok=True)
        timeout = float(side(".timeout").read_text()) if side(".timeout").exists() else 120.0
        env = dict(self.env, ZORBIN=str(self.root / "zorbin"))
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            proc = subprocess.Popen(["bash", str(test)], cwd=work, env=env, stdin=subprocess.DEVNULL,
                                    stdout=out, stderr=err, start_new_session=True)
            try:
                code, timed_out = proc.wait(timeout=timeout), False
            except subprocess.TimeoutExpired:
                os.killpg(proc.pid, signal.SIGKILL)
                code, timed_out = proc.wait(), True
            out.seek(0)
            err.seek(0)
            actual, errors = normalise(out.read(), ""), err.read().decode("utf-8", errors="replace")
        problems = []
        if timed_out:
            problems.append(f"timed out after {timeout:.0f} s")
        elif code != 0:
            problems.append(f"exit code {code}\n{errors[-2000:]}")
        expected = side(".out").read_text(encoding="utf-8") if side(".out").exists() else ""
        if actual != expected:
            if self.accept:
                side(".out").write_text(actual, encoding="utf-8")
            else:
                problems.append(diff(expected, actual, "stdout") or "stdout differs")
        return Result(name, "fail" if problems else "pass", "\n".join(problems))

    def is_serial(self, script: Path) -> bool:
        return any((d / "serial").exists() for d in self.folders_of(script))

    def folders_of(self, script: Path):
        base = self.base_of(script)
        d = script.parent
        while True:
            yield d
            if d == base or d == d.parent:
                return
            d = d.parent

    def runtime_for(self, script: Path) -> Path:
        for d in self.folders_of(script):
            marker = d / "runtime"
            if marker.exists():
                return self.win / (marker.read_text().strip() + ".exe")
        return self.win / "zorbin.exe"

    def base_of(self, script: Path) -> Path:
        docs = self.root / "build" / "doc-examples"
        return docs if docs in script.parents else self.root / "tests" / "scripts"

    def test_name(self, script: Path) -> str:
        """The test's name as reports show it: the path under tests/scripts, or docs/... for
        an example of the manual."""
        base = self.base_of(script)
        name = str(script.relative_to(base).with_suffix(""))
        return "docs/" + name if base.name == "doc-examples" else name

    def run_script_once_more_if_killed(self, script: Path) -> Result:
        """Runs a script test; when its process was killed from outside (SIGKILL, exit code
        -9, not a time-out of ours), runs it once more and says so. Under a loaded Wine server
        an unrelated process now and then dies that way; the second run must pass in full."""
        result = self.run_script(script)
        if result.status == "fail" and "exit code -9," in result.detail and "timed out" not in result.detail:
            again = self.run_script(script)
            again.detail = ("killed by SIGKILL on the first run; " + again.detail) if again.detail else ""
            if again.status == "pass":
                again.retried = True
            return again
        return result

    def run_script(self, script: Path) -> Result:
        base = self.base_of(script)
        rel = script.relative_to(base)
        name = self.test_name(script)
        if base.name == "doc-examples":
            rel = Path("docs") / rel
        stem = script.with_suffix("")
        side = lambda ext: Path(str(stem) + ext)
        if side(".skip").exists():
            return Result(name, "skip", side(".skip").read_text().strip())
        if side(".run").exists():
            return self.run_through_launcher(script, name, side)
        exe_dir = self.work / rel.parent / rel.stem
        shutil.rmtree(exe_dir, ignore_errors=True)
        exe_dir.mkdir(parents=True, exist_ok=True)
        exe = exe_dir / (script.stem + (".pel" if script.suffix.lower() == ".pel" else ".exe"))
        extra = side(".pack").read_text().split() if side(".pack").exists() else []
        presented = exe_dir / side(".identity").read_text().strip() if side(".identity").exists() else None
        if presented:
            extra += ["--identity", str(presented)]
        packer = [str(self.packer)]
        if side(".winpack").exists():
            packer = ["wine", str(self.win / "zorbin-pack.exe")]
        code, _, err, _ = run_process(packer + [str(script), "-o", str(exe), "--runtime", str(self.runtime_for(script))]
                                      + extra, self.env, 60)
        if code != 0:
            return Result(name, "fail", "packing failed: " + err.decode(errors="replace"))
        if side(".truncate").exists():
            cut = int(side(".truncate").read_text())
            with open(exe, "r+b") as f:
                f.truncate(max(0, exe.stat().st_size - cut))
        args = side(".args").read_text().splitlines() if side(".args").exists() else []
        timeout = float(side(".timeout").read_text()) if side(".timeout").exists() else 30.0
        dialogs_expected = side(".dialogs").exists()
        log = exe_dir / "dialogs.log"
        if dialogs_expected:
            watch = [str(self.win / "msgbox_watch.exe"), "--log", wine_path(log), "--timeout", str(int(timeout))]
            if side(".answers").exists():
                for answer in side(".answers").read_text().split():
                    watch += ["--answer", answer]
            if side(".leave").exists():
                for title in side(".leave").read_text().splitlines():
                    watch += ["--leave", title]
            cmd = ["wine"] + watch + ["--", str(exe)] + args
        else:
            cmd = ["wine", str(exe)] + args
        driven = {}
        beside = None
        if side(".drive").exists():
            def beside():
                driver = ["wine", str(self.win / "win_driver.exe"), "--exe", wine_path(exe),
                          "--steps", wine_path(side(".drive"))]
                if presented:
                    driver += ["--title", wine_path(presented)]
                driven["result"] = run_process(driver, self.env, timeout)
        if side(".keys").exists():
            def beside():
                driven["keys"] = self.run_keys(side(".keys"), exe, exe_dir, timeout)
        companions = self.start_beside(side(".beside"), exe_dir) if side(".beside").exists() else []
        try:
            code, out, err, timed_out = run_process(cmd, self.script_env(side), timeout + 10, beside)
        finally:
            for proc in companions:
                if proc.poll() is None:
                    os.killpg(proc.pid, signal.SIGKILL)
                proc.wait()
        script_dir = wine_path(exe_dir)
        problems = []
        if "result" in driven:
            _, driver_out, _, driver_timed_out = driven["result"]
            if driver_timed_out:
                problems.append("the driver timed out")
            expected = side(".drive.out").read_text(encoding="utf-8") if side(".drive.out").exists() else ""
            actual = normalise(driver_out, script_dir)
            if actual != expected:
                if self.accept:
                    side(".drive.out").write_text(actual, encoding="utf-8")
                else:
                    problems.append(diff(expected, actual, "driver output") or "driver output differs")
        if "keys" in driven:
            expected = side(".keys.out").read_text(encoding="utf-8") if side(".keys.out").exists() else ""
            actual = driven["keys"]
            if "%NUMBER%" in expected and re.fullmatch(
                    re.escape(expected).replace(re.escape("%NUMBER%"), r"\d+"), actual):
                actual = expected
            if actual != expected:
                if self.accept:
                    side(".keys.out").write_text(actual, encoding="utf-8")
                else:
                    problems.append(diff(expected, actual, "key steps output") or "key steps output differs")
        self.compare_outcome(side, code, out, err, timed_out, timeout, script_dir, wine_path(script.parent), problems)
        if dialogs_expected:
            actual = normalise(log.read_bytes(), script_dir, wine_path(script.parent)) if log.exists() else ""
            expected = side(".dialogs").read_text(encoding="utf-8")
            if "%NUMBER%" in expected and re.fullmatch(
                    re.escape(expected).replace(re.escape("%NUMBER%"), r"\d+"), actual):
                actual = expected  # a number that varies from run to run (a measured time)
            if actual != expected:
                if self.accept:
                    side(".dialogs").write_text(actual, encoding="utf-8")
                else:
                    problems.append(diff(expected, actual, "dialogs") or "dialogs differ")
        return Result(name, "fail" if problems else "pass", "\n".join(problems))

    def compare_outcome(self, side, code, out, err, timed_out, timeout, script_dir, source_dir, problems):
        if timed_out:
            problems.append(f"timed out after {timeout + 10:.0f} s")
        expected_code = int(side(".code").read_text().strip()) if side(".code").exists() else 0
        if code != expected_code and not timed_out:
            problems.append(f"exit code {code}, expected {expected_code}")
        for label, data, ext in (("stdout", out, ".out"), ("stderr", err, ".err")):
            expected = side(ext).read_text(encoding="utf-8") if side(ext).exists() else ""
            actual = normalise(data, script_dir, source_dir)
            if actual != expected:
                if self.accept:
                    side(ext).write_text(actual, encoding="utf-8") if actual else side(ext).unlink(missing_ok=True)
                    continue
                problems.append(diff(expected, actual, label) or f"{label} differs")

    def run_through_launcher(self, script: Path, name: str, side) -> Result:
        args = side(".args").read_text().splitlines() if side(".args").exists() else []
        timeout = float(side(".timeout").read_text()) if side(".timeout").exists() else 30.0
        env = dict(self.env, ZORBIN_WINEPREFIX=self.env["WINEPREFIX"])
        before = sorted(p.name for p in script.parent.iterdir())
        code, out, err, timed_out = run_process([str(self.root / "zorbin"), "run", str(script)] + args,
                                                env, timeout + 10)
        problems = []
        self.compare_outcome(side, code, out, err, timed_out, timeout, "", wine_path(script.parent), problems)
        left = sorted(set(p.name for p in script.parent.iterdir()) - set(before))
        if left and not self.accept:  # accepting writes expected files beside the scripts
            problems.append("files left beside the script: " + ", ".join(left))
        return Result(name, "fail" if problems else "pass", "\n".join(problems))


    def script_env(self, side):
        """The environment of a script's run: the tests' own, with the NAME=VALUE lines of
        NAME.env on top (%TOOLS% standing for tests/tools)."""
        if not side(".env").exists():
            return self.env
        env = dict(self.env)
        for line in side(".env").read_text().splitlines():
            name, sep, value = line.partition("=")
            if sep and not line.startswith(";"):
                env[name.strip()] = value.strip().replace("%TOOLS%", str(self.root / "tests" / "tools"))
        return env

    def start_beside(self, listing: Path, exe_dir: Path):
        procs = []
        for line in listing.read_text().splitlines():
            words = shlex.split(line)
            if not words or words[0].startswith(";"):
                continue
            if words[0].endswith(".py"):
                # A host-side helper of tests/tools (a local server, a measurement), run in the
                # script's folder, where it leaves what the script reads.
                cmd = [sys.executable, str(self.root / "tests" / "tools" / words[0])] + words[1:]
            else:
                tool = self.win / (words[0] + ".exe")
                cmd = ["wine", str(tool) if tool.exists() else words[0]] + words[1:]
            procs.append(subprocess.Popen(cmd, env=self.env, stdin=subprocess.DEVNULL, cwd=exe_dir,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                          start_new_session=True))
        return procs


    def run_keys(self, steps_file: Path, exe: Path, exe_dir: Path, timeout: float) -> str:
        """Runs the host-side key steps; returns what they printed."""
        out = []
        helpers = []
        focused = ""
        deadline = time.monotonic() + timeout
        xdo = lambda *args: subprocess.run(["xdotool", *args], env=self.env, stdout=subprocess.PIPE,
                                           stderr=subprocess.DEVNULL, timeout=max(1.0, deadline - time.monotonic()))
        try:
            for raw in steps_file.read_text().splitlines():
                line = raw.strip()
                if not line or line.startswith(";"):
                    continue
                step, _, rest = line.partition(" ")
                if step == "start" and rest == "notepad":
                    helpers.append(subprocess.Popen(["wine", "notepad"], env=self.env, stdin=subprocess.DEVNULL,
                                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                                    start_new_session=True))
                elif step in ("focus", "focusscript"):
                    # focusscript: the script's main window, titled with the executable's path.
                    pattern = re.escape(exe.name) + "$" if step == "focusscript" else "^" + re.escape(rest) + "$"
                    found = None
                    while time.monotonic() < deadline and not found:
                        r = xdo("search", "--onlyvisible", "--name", pattern)
                        ids = r.stdout.split()
                        if ids:
                            found = ids[0].decode()
                        else:
                            time.sleep(0.1)
                    if not found:
                        out.append(f"keys: no window {rest or exe.name}")
                        continue
                    xdo("windowactivate", "--sync", found)
                    xdo("windowfocus", "--sync", found)
                    focused = found
                elif step == "waitfile":
                    name, _, secs = rest.partition(" ")
                    limit = time.monotonic() + (float(secs) if secs else 15.0)
                    while not (exe_dir / name).exists() and time.monotonic() < min(limit, deadline):
                        time.sleep(0.05)
                    if not (exe_dir / name).exists():
                        out.append(f"keys: {name} did not appear")
                elif step in ("waitwin", "waitnowin"):
                    # Until a window titled REST exists (or no longer does).
                    pattern = "^" + re.escape(rest) + "$"
                    want = step == "waitwin"
                    while time.monotonic() < deadline:
                        if bool(xdo("search", "--name", pattern).stdout.split()) == want:
                            break
                        time.sleep(0.05)
                    else:
                        out.append(f"keys: {step} {rest} timed out")
                elif step == "xdo":
                    xdo(*[focused if word == "%FOCUSED%" else word for word in rest.split()])
                elif step == "type":
                    xdo("type", "--delay", "40", "--", rest)
                elif step == "sleep":
                    time.sleep(int(rest) / 1000)
                elif step == "driver":
                    with tempfile.NamedTemporaryFile("w", suffix=".steps", delete=False, dir=exe_dir) as f:
                        f.write(rest + "\n")
                    code, dout, _, _ = run_process(["wine", str(self.win / "win_driver.exe"), "--exe", wine_path(exe),
                                                    "--steps", wine_path(Path(f.name))], self.env, 20)
                    os.unlink(f.name)
                    out.append(normalise(dout, wine_path(exe_dir)).rstrip("\n"))
                else:
                    out.append(f"keys: unknown step {step}")
        finally:
            for helper in helpers:
                try:
                    os.killpg(helper.pid, signal.SIGKILL)
                except ProcessLookupError:
                    pass
                helper.wait()
        return "".join(line + "\n" for line in out)


def failure_excerpt(text: str, test: str) -> str:
    lines = text.splitlines()
    start = next((i for i, l in enumerate(lines) if l.startswith("[ RUN      ] " + test)), None)
    if start is None:
        return ""
    end = next((i for i in range(start + 1, len(lines)) if lines[i].startswith("[  FAILED  ] " + test)), len(lines))
    return "\n".join(lines[start + 1:end][:60])


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    parser.add_argument("--unit-filter", default="")
    parser.add_argument("--accept", action="store_true",
                        help="write the actual output, error output and dialogs of the selected script tests as expected")
    parser.add_argument("filters", nargs="*", help="substrings of script test names to run (unit tests are skipped)")
    opts = parser.parse_args()
    root = Path(opts.root).resolve()

    env = dict(os.environ)
    xvfb, display = start_display()
    env["DISPLAY"] = display
    if "WINEPREFIX" not in env:  # ./zorbin sets both for the prefix it chose
        env.update(WINEPREFIX=str(root / "build" / "wineprefix"), WINEARCH="win32")
    # No audio driver: every machine then has the same sound devices (none), and the sound
    # library prints nothing on standard error.
    env.update(WINEDEBUG="-all", WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=",
               ZORBIN_TEST_SCREEN=f"{SCREEN_WIDTH}x{SCREEN_HEIGHT}")
    # The download tests talk to a server of their own on 127.0.0.1: never through a proxy.
    env.update(no_proxy="127.0.0.1,localhost", NO_PROXY="127.0.0.1,localhost")
    # One server for the whole run saves its start-up on every test (when the prefix has none
    # running yet). It is never ended from here: the prefix may hold programs of the user's. It
    # ends by itself a few seconds after its last program.
    subprocess.Popen(["wineserver", "-f", "-p5"], env=env, stdout=subprocess.DEVNULL,
                     stderr=subprocess.DEVNULL, start_new_session=True)
    runner = Runner(root, env, opts.accept)
    results = []
    started = time.time()
    try:
        scripts = runner.script_tests() + write_examples(root)
        if opts.filters:
            # A filter matches the test's own name as reported (its path under the test folder,
            # with "docs/" for the manual's examples), never the folders above it: "arch" must
            # not select every test of a checkout under /work/wt/arch.
            scripts = [s for s in scripts if any(f in runner.test_name(s) for f in opts.filters)]
            if "grammar" in opts.filters:
                results += runner.grammar_tests()
            if "docs" in opts.filters:
                results += runner.manual_tests()
        else:
            results += runner.unit_tests(opts.unit_filter)
            # The same tests built with assertions on (./zorbin build --debug).
            results += runner.unit_tests(opts.unit_filter, "win-debug", "unit (assertions)")
            results += runner.grammar_tests()
            results += runner.manual_tests()
        launchers = runner.launcher_tests()
        if opts.filters:
            launchers = [t for t in launchers if any(f in "launcher/" + t.stem for f in opts.filters)]
        parallel = [s for s in scripts if not runner.is_serial(s)]
        serial = [s for s in scripts if runner.is_serial(s)]
        with concurrent.futures.ThreadPoolExecutor(max_workers=max(1, opts.jobs)) as pool:
            # The launcher tests take longest: started first, they overlap the script tests.
            launched = [pool.submit(runner.run_launcher, t) for t in launchers]
            results += list(pool.map(runner.run_script_once_more_if_killed, parallel))
            results += [f.result() for f in launched]
        for script in serial:
            results.append(runner.run_script_once_more_if_killed(script))
    finally:
        # The prefix's desktop process may live on this display (it stays on the display of the
        # program that started it), and programs of the prefix hang once it is gone: the display
        # ends only after the prefix's server has.
        subprocess.Popen(["sh", "-c", f"wineserver -w; kill {xvfb.pid}"], env=env, stdin=subprocess.DEVNULL,
                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, start_new_session=True)

    passed = sum(r.status == "pass" for r in results)
    failed = [r for r in results if r.status == "fail"]
    skipped = [r for r in results if r.status == "skip"]
    for r in results:
        if getattr(r, "retried", False):
            print(f"RERUN {r.name}: its first run was killed by SIGKILL from outside; the second passed")
    for r in skipped:
        print(f"SKIP {r.name}: {r.detail}")
    for r in failed:
        print(f"FAIL {r.name}")
        if r.detail:
            print("    " + r.detail.replace("\n", "\n    "))
    print(f"({len(results)} tests in {time.time() - started:.1f} s)")
    summary = f"{passed} passed, {len(failed)} failed"
    if skipped:
        summary += f", {len(skipped)} skipped"
    print(summary)
    return 1 if failed or not results else 0


if __name__ == "__main__":
    sys.exit(main())
