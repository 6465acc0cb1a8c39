"""LV_Add as a user fills a list view: drawing held back with -Redraw, rows of three cells."""
from pathlib import Path

ROWS = 10_000

SCRIPT = """n = %1%
Gui, Add, ListView, vRows w300 h200, Name|Size|Kind
GuiControl, -Redraw, Rows
Loop %n%
    LV_Add("", "row" A_Index, A_Index, "file")
GuiControl, +Redraw, Rows
FileAppend, % LV_GetCount(), *
ExitApp
"""


def measure_list_view(bench, opts):
    """Microseconds per LV_Add row: the paired difference of filling N and 2N rows."""
    script = bench.work / "list_view_add.zrb"
    script.write_text(SCRIPT)
    exe = bench.packed(script)
    n = max(100, int(ROWS * opts.scale))
    wall, per_s, out, code = bench.paired_cost(["wine", str(exe), str(n)], ["wine", str(exe), str(2 * n)], n)
    return {"rows": n, "median_s": wall, "per_row_us": per_s * 1e6, "output": out, "exit": code}


def report(figures):
    f = figures
    return (f"LV_Add with -Redraw: {f['per_row_us']:.1f} us per row ({f['rows']:,} rows in "
            f"{f['median_s']:.2f} s with start-up; rows filled: {f['output']})")
