#!/usr/bin/env python3
"""Fails when a source of the models or of their tests includes a header of Qt GUI or Qt Widgets.

    check_models_layering.py --module-dir <QtGui dir> --module-dir <QtWidgets dir> FILE...

Each --module-dir is the include folder of a forbidden module: its folder name ("QtGui") is
forbidden as a path prefix ("QtGui/QColor", "<QtGui>") and every header in it by its own name
("QColor", "qcolor.h"). Prints each offending line and exits 1; exits 0 when there is none.
"""
import argparse
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*[<"]([^>"]+)[>"]')


def forbidden_names(module_dirs):
    modules, headers = set(), set()
    for folder in module_dirs:
        modules.add(os.path.basename(os.path.normpath(folder)))
        headers.update(os.listdir(folder))
    return modules, headers


def problems(paths, modules, headers):
    found = []
    for path in paths:
        with open(path, encoding="utf-8") as source:
            for number, line in enumerate(source, 1):
                match = INCLUDE.match(line)
                if not match:
                    continue
                name = match.group(1)
                first = name.split("/")[0]
                if first in modules or ("/" not in name and name in headers):
                    found.append(f"{path}:{number}: includes {name}")
    return found


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--module-dir", action="append", required=True)
    parser.add_argument("files", nargs="+")
    args = parser.parse_args()
    modules, headers = forbidden_names(args.module_dir)
    if not headers:
        print("no forbidden headers found in", args.module_dir)
        return 1
    found = problems(args.files, modules, headers)
    for line in found:
        print(line)
    if found:
        print("the models and their tests must not reach Qt GUI or Qt Widgets")
        return 1
    print(f"{len(args.files)} files, none includes Qt GUI or Qt Widgets")
    return 0


if __name__ == "__main__":
    sys.exit(main())
