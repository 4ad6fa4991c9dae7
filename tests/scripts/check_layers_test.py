#!/usr/bin/env python3
"""The layer check against small trees of its own: ui/'s inner order, in both directions.

Usage: check_layers_test.py PATH_TO_CHECK_LAYERS
"""
import os
import subprocess
import sys
import tempfile

CMAKE = "set(ZELVO_LIBRARY_FOLDERS platform core ui)\nset(ZELVO_FOLDERS ${ZELVO_LIBRARY_FOLDERS})\n"

# (what, {file: included header}, faults expected)
CASES = [
    ("each rank includes those below it",
     {"ui/dialogs/A.cpp": "ui/widgets/W.h", "ui/pages/P.cpp": "ui/dialogs/D.h", "ui/calls/C.cpp": "ui/widgets/W.h",
      "ui/main/M.cpp": "ui/pages/P.h", "ui/app/S.cpp": "ui/main/Main.h", "ui/program/Z.cpp": "ui/app/S.h"}, 0),
    ("pages and calls share a rank", {"ui/pages/P.cpp": "ui/calls/C.h", "ui/calls/C.cpp": "ui/pages/P.h"}, 0),
    ("a widget includes a dialog", {"ui/widgets/W.cpp": "ui/dialogs/D.h"}, 1),
    ("a dialog includes the window", {"ui/dialogs/D.cpp": "ui/main/Main.h"}, 1),
    ("a page includes the window", {"ui/pages/P.cpp": "ui/main/Main.h"}, 1),
    ("the window includes the start block", {"ui/main/M.cpp": "ui/app/S.h"}, 1),
    ("the start block includes main()", {"ui/app/S.cpp": "ui/program/Z.h"}, 1),
    ("a subfolder without a rank", {"ui/extra/E.cpp": "ui/widgets/W.h"}, 1),
]


def run(check, files):
    with tempfile.TemporaryDirectory() as root:
        with open(os.path.join(root, "CMakeLists.txt"), "w", encoding="utf-8") as f:
            f.write(CMAKE)
        for path, header in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), "w", encoding="utf-8") as f:
                f.write(f'#include "{header}"\n')
        result = subprocess.run([sys.executable, check, root], capture_output=True, text=True)
        return result.returncode, result.stdout


def main():
    check = sys.argv[1]
    failed = 0
    for what, files, expected in CASES:
        code, out = run(check, files)
        faults = len([line for line in out.splitlines() if not line.startswith("check-layers:")])
        if faults != expected or (code != 0) != (expected != 0):
            failed += 1
            print(f"FAILED: {what}: {faults} faults, exit {code}, expected {expected}\n{out}")
    print(f"{len(CASES) - failed} of {len(CASES)} cases passed")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
