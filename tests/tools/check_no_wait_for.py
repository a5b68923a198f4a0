#!/usr/bin/env python3
"""Fails when a C++ source of the project calls QCoro::waitFor.

    check_no_wait_for.py ROOT

With QCoro 0.8, QCoro::waitFor never returns when the awaited task ends in an exception: a failure
becomes a hang. Tools that must wait synchronously use sync_wait::run (tests/support/sync_wait.h),
which returns the value or rethrows. Prints each offending line and exits 1; exits 0 when there is
none, and 2 when ROOT holds no source at all (a wrong root must not pass).
"""
import os
import re
import sys

CALL = re.compile(r"\bQCoro\s*::\s*waitFor\s*\(")
FOLDERS = ("src", "tests", "bench", "fuzz", "lab")


def sources(root):
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in names:
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(directory, name)


def main():
    root = sys.argv[1]
    seen = 0
    found = []
    for path in sources(root):
        seen += 1
        with open(path, encoding="utf-8", errors="replace") as source:
            for number, line in enumerate(source, 1):
                if CALL.search(line):
                    found.append(f"{os.path.relpath(path, root)}:{number}: {line.strip()}")
    if seen == 0:
        print(f"no C++ source under {root}")
        return 2
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
