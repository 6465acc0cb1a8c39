#!/usr/bin/env python3
"""Builds the manual as one HTML page with an index, from the Markdown files under docs/.

Only the Markdown the manual uses is understood: headings, paragraphs, fenced code, indented
code, bullet and numbered lists, tables, inline code, emphasis and links. Links between the
manual's own files become links within the page.
"""
import argparse
import html
import re
from pathlib import Path

ORDER = ["README.md", "getting-started.md", "language.md", "reference/README.md"]


def anchor(text: str) -> str:
    return re.sub(r"[^a-z0-9]+", "-", text.lower()).strip("-") or "section"


def inline(text: str, page_anchor) -> str:
    parts = re.split(r"(`+[^`]*?`+)", text)
    out = []
    for part in parts:
        if part.startswith("`") and part.endswith("`") and len(part) > 1:
            out.append("<code>" + html.escape(part.strip("`").strip()) + "</code>")
            continue
        part = html.escape(part, quote=False)
        part = re.sub(r"\*\*(.+?)\*\*", r"<strong>\1</strong>", part)
        part = re.sub(r"(?<![\w*])\*(?!\s)(.+?)(?<!\s)\*(?![\w*])", r"<em>\1</em>", part)

        def link(m):
            label, target = m.group(1), m.group(2)
            if not re.match(r"[a-z]+:", target):
                inside = page_anchor(target)
                target = "#" + inside if inside else target
            return f'<a href="{html.escape(target)}">{label}</a>'
        part = re.sub(r"\[([^\]]+)\]\(([^)]+)\)", link, part)
        out.append(part)
    return "".join(out)


def convert(md: str, file_id: str, page_anchor, headings: list, not_yet=frozenset()) -> str:
    lines = md.split("\n")
    out, para, i = [], [], 0

    def flush():
        if para:
            out.append("<p>" + inline(" ".join(para), page_anchor) + "</p>")
            para.clear()

    while i < len(lines):
        line = lines[i]
        fence = re.match(r"^(```+)\s*(.*)$", line)
        if fence:
            flush()
            body = []
            i += 1
            while i < len(lines) and not lines[i].startswith(fence.group(1)):
                body.append(lines[i])
                i += 1
            info = fence.group(2).split()
            cls = "output" if info[:1] in (["output"], ["stderr"]) else "code"
            out.append(f'<pre class="{cls}">' + html.escape("\n".join(body)) + "</pre>")
            i += 1
            continue
        heading = re.match(r"^(#{1,6})\s+(.*)$", line)
        if heading:
            flush()
            level, text = len(heading.group(1)), heading.group(2).strip()
            ident = f"{file_id}-{anchor(text)}" if level > 1 else file_id
            headings.append((level, text, ident))
            badge = ' <span class="notyet">not available yet</span>' if text.lower() in not_yet else ""
            out.append(f'<h{level} id="{ident}">{inline(text, page_anchor)}{badge}</h{level}>')
            i += 1
            continue
        if line.startswith("    ") and not para:
            body = []
            while i < len(lines) and (lines[i].startswith("    ") or not lines[i].strip()):
                body.append(lines[i][4:])
                i += 1
            out.append('<pre class="code">' + html.escape("\n".join(body).rstrip()) + "</pre>")
            continue
        if line.startswith("|"):
            flush()
            rows = []
            while i < len(lines) and lines[i].startswith("|"):
                cells = [c.strip() for c in lines[i].strip().strip("|").split("|")]
                if not all(re.fullmatch(r":?-+:?", c) for c in cells):
                    rows.append(cells)
                i += 1
            out.append("<table>")
            for n, row in enumerate(rows):
                tag = "th" if n == 0 else "td"
                out.append("<tr>" + "".join(f"<{tag}>{inline(c, page_anchor)}</{tag}>" for c in row) + "</tr>")
            out.append("</table>")
            continue
        bullet = re.match(r"^(\s*)([-*]|\d+\.)\s+(.*)$", line)
        if bullet:
            flush()
            tag = "ol" if bullet.group(2)[0].isdigit() else "ul"
            out.append(f"<{tag}>")
            while i < len(lines):
                m = re.match(r"^(\s*)([-*]|\d+\.)\s+(.*)$", lines[i])
                if not m:
                    break
                item = [m.group(3)]
                i += 1
                while i < len(lines) and lines[i].startswith("  ") and lines[i].strip() \
                        and not re.match(r"^\s*([-*]|\d+\.)\s", lines[i]):
                    item.append(lines[i].strip())
                    i += 1
                out.append("<li>" + inline(" ".join(item), page_anchor) + "</li>")
            out.append(f"</{tag}>")
            continue
        if not line.strip():
            flush()
        else:
            para.append(line.strip())
        i += 1
    flush()
    return "\n".join(out)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--docs", required=True)
    parser.add_argument("--tables", help="zorbin-tables output: entries that do not work yet are marked")
    parser.add_argument("-o", "--output", required=True)
    opts = parser.parse_args()
    docs = Path(opts.docs)
    files = [docs / name for name in ORDER if (docs / name).exists()]
    files += sorted(p for p in docs.rglob("*.md") if p not in files)
    ids = {p.relative_to(docs).as_posix(): anchor(p.relative_to(docs).with_suffix("").as_posix()) for p in files}

    def page_anchor_for(current: Path):
        def page_anchor(target: str) -> str:
            path, _, frag = target.partition("#")
            resolved = (current.parent / path).resolve() if path else current.resolve()
            if docs.resolve() not in resolved.parents:
                return None  # outside the manual: the link stays as written
            rel = resolved.relative_to(docs.resolve()).as_posix()
            base = ids.get(rel, ids.get(rel.rstrip("/") + "/README.md", anchor(rel)))
            return f"{base}-{anchor(frag)}" if frag else base
        return page_anchor

    not_yet = set()
    if opts.tables:
        for line in Path(opts.tables).read_text(encoding="utf-8").splitlines():
            parts = line.rstrip("\r").split("\t")
            if len(parts) == 3 and parts[2] == "no":
                not_yet.add(parts[1].lower())
    headings, bodies = [], []
    for path in files:
        rel = path.relative_to(docs).as_posix()
        in_reference = rel.startswith("reference/")
        bodies.append(convert(path.read_text(encoding="utf-8"), ids[rel], page_anchor_for(path), headings,
                              not_yet if in_reference else frozenset()))
    index = ["<nav><h1>Zorbin manual</h1><ul>"]
    for level, text, ident in headings:
        if level <= 2:
            cls = "top" if level == 1 else "sub"
            index.append(f'<li class="{cls}"><a href="#{ident}">{html.escape(text)}</a></li>')
    index.append("</ul></nav>")
    style = ("body{font-family:sans-serif;margin:0;display:flex}nav{width:18em;height:100vh;overflow:auto;"
             "position:sticky;top:0;background:#f4f4f4;padding:0 1em;font-size:90%}nav ul{list-style:none;"
             "padding:0}li.sub{padding-left:1em}main{max-width:50em;padding:0 2em}pre{background:#f0f0f0;"
             "padding:.5em;overflow:auto}pre.output{background:#e8f4e8}table{border-collapse:collapse}"
             "td,th{border:1px solid #ccc;padding:.2em .5em;vertical-align:top}"
             ".notyet{font-size:60%;background:#fde;padding:.1em .4em;border-radius:.3em}")
    page = ("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>Zorbin manual</title>"
            f"<style>{style}</style></head><body>\n" + "\n".join(index) + "\n<main>\n"
            + "\n".join(bodies) + "\n</main></body></html>\n")
    Path(opts.output).parent.mkdir(parents=True, exist_ok=True)
    Path(opts.output).write_text(page, encoding="utf-8")


if __name__ == "__main__":
    main()
