# A walk through a folder tree: counts the files and adds up their sizes, with os.walk
# (argument 2 "walk") or with os.scandir recursively (argument 2 "scandir").
import os
import sys


def scan(folder):
    files = size = 0
    with os.scandir(folder) as entries:
        for entry in entries:
            if entry.is_dir(follow_symlinks=False):
                f, s = scan(entry.path)
                files += f
                size += s
            else:
                files += 1
                size += entry.stat(follow_symlinks=False).st_size
    return files, size


if sys.argv[2] == "walk":
    files = size = 0
    for root, _, names in os.walk(sys.argv[1]):
        for name in names:
            files += 1
            size += os.path.getsize(os.path.join(root, name))
else:
    files, size = scan(sys.argv[1])
print(files, size)
