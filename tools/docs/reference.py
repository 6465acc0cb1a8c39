#!/usr/bin/env python3
"""The manual's reference against the interpreter's tables.

The tables (commands, built-in functions, built-in variables, directives) come from
zorbin-tables.exe, which prints what the built program holds. Every name must have an entry:
a heading that is exactly the name ("# WinMove" or "## A_Index"), or a family of names
separated by commas ("## A_Year, A_Mon, A_MDay"), in a Markdown file under
docs/reference/KIND/ (commands, functions, variables, directives), and each entry must show at
least one example (a fenced "zrb" or "zrb run" block before the next entry). docs/status.md,
the list of what works, is generated from the same tables:

    tools/docs/reference.py --tables TABLES.txt --docs docs --check      # problems, exit 1
    tools/docs/reference.py --tables TABLES.txt --docs docs --write      # rewrite status.md
"""
import argparse
import re
import sys
from pathlib import Path

KINDS = [("command", "commands", "Commands"), ("function", "functions", "Built-in functions"),
         ("variable", "variables", "Built-in variables"), ("directive", "directives", "Directives")]


def read_tables(path: Path):
    """[(kind, name, works)] in table order."""
    rows = []
    for line in path.read_text(encoding="utf-8").splitlines():
        parts = line.rstrip("\r").split("\t")
        if len(parts) == 3:
            rows.append((parts[0], parts[1], parts[2] == "yes"))
    return rows


def entries(docs: Path, folder: str, names):
    """{name lower-cased: [files, has example]} for the headings under docs/reference/folder
    that are names of the table; other headings (an "Example" heading, say) belong to the
    entry above them."""
    wanted = {n.lower() for n in names}
    found = {}
    for md in sorted((docs / "reference" / folder).rglob("*.md")):
        current = None
        in_fence = False
        for line in md.read_text(encoding="utf-8").split("\n"):
            if line.startswith("```"):
                if not in_fence and current and re.match(r"^```+\s*zrb(\s+run)?\s*$", line):
                    for n in current:
                        found[n][1] = True
                in_fence = not in_fence
                continue
            if in_fence:
                continue
            m = re.match(r"^#{1,3}\s+(.+?)\s*$", line)
            named = [n.strip().lower() for n in m.group(1).split(",")] if m else []
            if named and all(n in wanted for n in named):
                current = named
                for n in named:
                    found.setdefault(n, [[], False])[0].append(md)
    return found


def problems(rows, docs: Path):
    out = []
    for kind, folder, _ in KINDS:
        names = [name for k, name, _ in rows if k == kind]
        have = entries(docs, folder, names)
        for name in names:
            entry = have.get(name.lower())
            if entry is None:
                out.append(f"{kind} {name} has no entry under docs/reference/{folder}/")
                continue
            files = ", ".join(str(md.relative_to(docs)) for md in entry[0])
            if len(entry[0]) > 1:
                out.append(f"{kind} {name} has more than one entry: {files}")
            elif not entry[1]:
                out.append(f"{kind} {name} ({files}) has no example")
    return out


def status_text(rows, docs: Path) -> str:
    lines = ["# What works today", "",
             "Generated from the interpreter's own tables by `./zorbin docs`; do not edit by hand.",
             "A name marked *not yet* is recognised but reports that it is not available when it runs.", ""]
    for kind, folder, title in KINDS:
        mine = [(name, works) for k, name, works in rows if k == kind]
        if not mine:
            continue
        working = sum(works for _, works in mine)
        lines += [f"## {title}", "", f"{working} of {len(mine)} work.", ""]
        have = entries(docs, folder, [name for name, _ in mine])
        cells = []
        for name, works in sorted(mine, key=lambda r: r[0].lower()):
            entry = have.get(name.lower())
            label = f"[{name}]({entry[0][0].relative_to(docs).as_posix()})" if entry else name
            cells.append(label if works else f"{label} (*not yet*)")
        lines += [", ".join(cells), ""]
    return "\n".join(lines)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--tables", required=True)
    parser.add_argument("--docs", required=True)
    parser.add_argument("--check", action="store_true")
    parser.add_argument("--write", action="store_true")
    opts = parser.parse_args()
    rows = read_tables(Path(opts.tables))
    docs = Path(opts.docs)
    if not rows:
        print("the tables are empty")
        return 1
    status = docs / "status.md"
    text = status_text(rows, docs)
    if opts.write:
        status.write_text(text, encoding="utf-8")
    if opts.check:
        found = problems(rows, docs)
        if not status.exists() or status.read_text(encoding="utf-8") != text:
            found.append("docs/status.md is not what the tables say: run ./zorbin docs")
        for p in found:
            print(p)
        return 1 if found else 0
    return 0


if __name__ == "__main__":
    sys.exit(main())
