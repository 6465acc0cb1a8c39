"""Turns the runnable examples of the manual (docs/**/*.md) into script tests.

An example is a fenced block whose info string is "zrb run"; the fenced blocks right after it
say what it must print: "output" on standard output, "stderr" on standard error (an example
without them must print nothing there). "output exit N" also gives the exit code (0 otherwise). A block marked "zrb" alone is shown
but not run (an example that needs a window or a key press, say).

Each example is written to build/doc-examples/FILE/NAME.zrb with NAME.out beside it, where
NAME comes from the page's title and the heading above the example, so a failure reads "docs/FILE/NAME".
"""
import re
import shutil
from pathlib import Path

FENCE = re.compile(r"^(```+)\s*([^`]*?)\s*$")


def blocks(text: str):
    """Yields (info, body, heading) for every fenced block, in order."""
    title = heading = ""
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        line = lines[i]
        m = FENCE.match(line)
        if line.startswith("#"):
            words = line.split(None, 1)
            text_of = words[1].strip() if len(words) > 1 else ""
            if words[0] == "#":
                title = heading = text_of
            else:
                heading = f"{title} {text_of}" if title else text_of
        if not m:
            i += 1
            continue
        fence, info = m.group(1), m.group(2)
        body = []
        i += 1
        while i < len(lines) and not lines[i].startswith(fence):
            body.append(lines[i])
            i += 1
        i += 1
        yield info, "\n".join(body) + ("\n" if body else ""), heading


def slug(text: str) -> str:
    return re.sub(r"[^A-Za-z0-9_]+", "_", text).strip("_") or "example"


def examples(md: Path):
    """Yields (name, script text, {".out": text, ".err": text, ".code": text}) for each runnable
    example of one file; only the expectations that are given appear."""
    found = list(blocks(md.read_text(encoding="utf-8")))
    used = {}
    for n, (info, body, heading) in enumerate(found):
        if info != "zrb run":
            continue
        expected = {".out": ""}
        for next_info, next_body, _ in found[n + 1:n + 3]:
            words = next_info.split()
            if not words or words[0] not in ("output", "stderr"):
                break
            expected[".out" if words[0] == "output" else ".err"] = next_body
            if len(words) == 3 and words[1] == "exit":
                expected[".code"] = words[2] + "\n"
        name = slug(heading)
        used[name] = used.get(name, 0) + 1
        if used[name] > 1:
            name += f"_{used[name]}"
        yield name, body, expected


def write_examples(root: Path) -> list:
    """Writes every runnable example as a script test; returns the script paths."""
    out_base = root / "build" / "doc-examples"
    shutil.rmtree(out_base, ignore_errors=True)
    scripts = []
    for md in sorted((root / "docs").rglob("*.md")):
        rel = md.relative_to(root / "docs").with_suffix("")
        for name, body, expected in examples(md):
            folder = out_base / rel
            folder.mkdir(parents=True, exist_ok=True)
            script = folder / (name + ".zrb")
            script.write_text(body, encoding="utf-8")
            for ext, text in expected.items():
                (folder / (name + ext)).write_text(text, encoding="utf-8")
            scripts.append(script)
    return scripts
