"""Reading files and walking folders: a 50 MB text file read line by line with the
file-reading loop and whole with FileRead, and a file-pattern loop through a tree of 20,000
files, each beside Python doing the same. The figures are median wall times with each
engine's start-up (its empty script) taken off."""
import sys
from pathlib import Path

from idle import wine_path

TEXT_BYTES = 50 * 1024 * 1024
TREE_FOLDERS, TREE_FILES_PER_FOLDER = 100, 200


def text_file(work: Path) -> Path:
    """About 50 MB of lines of 40 to 80 ASCII characters, made once."""
    path = work / "text50mb.txt"
    if path.exists() and path.stat().st_size == TEXT_BYTES:
        return path
    words = "alpha beta gamma delta epsilon zeta eta theta iota kappa lambda mu".split()
    out, size, i = [], 0, 0
    while size < TEXT_BYTES:
        line = " ".join(words[(i + k) % len(words)] for k in range(6 + i % 7)) + f" {i}\r\n"
        out.append(line)
        size += len(line)
        i += 1
    data = "".join(out).encode("ascii")[:TEXT_BYTES]
    path.write_bytes(data)
    return path


def file_tree(work: Path) -> Path:
    """100 folders of 200 small files, made once."""
    root = work / "tree20k"
    marker = root / ".complete"
    if marker.exists():
        return root
    for d in range(TREE_FOLDERS):
        folder = root / f"dir{d:03}"
        folder.mkdir(parents=True, exist_ok=True)
        for f in range(TREE_FILES_PER_FOLDER):
            (folder / f"file{f:03}.txt").write_bytes(b"x" * (f % 50))
    marker.write_text("")
    return root


def measure_files(bench, startup):
    text, tree = text_file(bench.work), file_tree(bench.work)
    w = bench.workloads
    cases = [
        ("Loop, Read over 50 MB", ["wine", str(bench.packed(w / "file_loop_read.zrb")), wine_path(text)],
         [("python", [sys.executable, str(w / "file_loop_read.py"), str(text)])]),
        ("FileRead of 50 MB", ["wine", str(bench.packed(w / "file_read.zrb")), wine_path(text)],
         [("python", [sys.executable, str(w / "file_read.py"), str(text)])]),
        ("file-pattern loop, 20,000 files", ["wine", str(bench.packed(w / "file_pattern.zrb")), wine_path(tree)],
         [("python os.walk", [sys.executable, str(w / "file_pattern.py"), str(tree), "walk"]),
          ("python os.scandir", [sys.executable, str(w / "file_pattern.py"), str(tree), "scandir"])]),
    ]
    figures = {}
    for name, zorbin_cmd, peers in cases:
        wall, _, out, code = bench.median(zorbin_cmd)
        row = {"zorbin_s": max(0.0, wall - startup["zorbin"]), "zorbin_output": out, "zorbin_exit": code, "peers": {}}
        for peer, cmd in peers:
            peer_wall, _, peer_out, _ = bench.median(cmd)
            row["peers"][peer] = {"s": max(0.0, peer_wall - startup["python"]), "output": peer_out}
        figures[name] = row
    return figures


def print_file_figures(figures):
    for name, row in figures.items():
        z = row["zorbin_s"]
        peers = "; ".join(f"{peer} {p['s'] * 1000:.0f} ms ({(z / p['s'] if p['s'] else float('nan')):.2f}x)"
                          + ("" if p["output"] == row["zorbin_output"] else " (outputs differ!)")
                          for peer, p in row["peers"].items())
        print(f"{name}: zorbin {z * 1000:.0f} ms; {peers}")
