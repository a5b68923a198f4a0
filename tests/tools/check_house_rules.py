#!/usr/bin/env python3
"""Fails when a C++ source of the project breaks one of the house rules that the compiler does not
check:

    check_house_rules.py ROOT

- No call of QCoro::waitFor: with QCoro 0.8 it never returns when the awaited task ends in an
  exception, so a failure becomes a hang. Tools that must wait synchronously use sync_wait::run
  (tests/support/sync_wait.h), which returns the value or rethrows.
- No co_await as an operand of &&, || or ?:: GCC 12 miscompiles a co_await that such an operator
  evaluates conditionally (the awaiting frame is resumed after it is gone). Await into a variable
  in a statement of its own, then combine.

Prints each offending line and exits 1; exits 0 when there is none, and 2 when ROOT holds no
source at all (a wrong root must not pass). The reading is linear: comments and literals are
blanked, each statement is split into tokens, and from each co_await the scan goes outwards
through the groups that enclose it, stepping over sibling arguments and stopping at an
assignment.
"""
import os
import re
import sys

FOLDERS = ("src", "tests", "bench", "fuzz", "lab")
WAIT_FOR = re.compile(r"\bQCoro\s*::\s*waitFor\s*\(")
TOKEN = re.compile(
    r"co_await\b|[A-Za-z_]\w*|\d[\w.']*|::|->|&&|\|\||<<=|>>=|[-+*/%&|^<>=!]=|[()\[\]{};,?=]|\S")
CONDITIONAL = {"&&", "||", "?"}
ASSIGNMENT = {"=", "+=", "-=", "*=", "/=", "%=", "&=", "|=", "^=", "<<=", ">>="}
LITERAL = re.compile(
    r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\(.*?\)\1"|"(?:\\.|[^"\\\n])*"|\'(?:\\.|[^\'\\\n])*\'',
    re.DOTALL)


def blank(text):
    """The text with comments and literals blanked out; line breaks are kept, so numbers hold."""
    return LITERAL.sub(lambda m: re.sub(r"[^\n]", " ", m.group(0)), text)


def statements(text):
    """The tokens of each piece between ; { and }, with the line of each."""
    line, tokens, lines = 1, [], []
    for match in re.finditer(r"\n|" + TOKEN.pattern, text):
        token = match.group(0)
        if token == "\n":
            line += 1
        elif token in (";", "{", "}"):
            if tokens:
                yield tokens, lines
            tokens, lines = [], []
        else:
            tokens.append(token)
            lines.append(line)
    if tokens:
        yield tokens, lines


def conditional_around(tokens, at):
    """Whether the co_await at index `at` is an operand of &&, || or ?:."""
    for step, opening, closing in ((-1, ")]", "(["), (1, "([", ")]")):
        nested = 0
        siblings = False
        index = at + step
        while 0 <= index < len(tokens):
            token = tokens[index]
            index += step
            if token in opening:
                nested += 1
            elif token in closing:
                if nested:
                    nested -= 1
                else:
                    siblings = False  # out of this group, into the expression around it
            elif nested:
                continue
            elif token == ",":
                siblings = True  # another argument: look past it, to the group's end
            elif siblings:
                continue
            elif token in ASSIGNMENT:
                break
            elif token in CONDITIONAL:
                return True
    return False


def problems(text):
    """(line number, why) of each place in a source that breaks a rule."""
    blanked = blank(text)
    for number, line in enumerate(blanked.splitlines(), 1):
        if WAIT_FOR.search(line):
            yield number, "QCoro::waitFor hangs on a failed task: use sync_wait::run"
    for tokens, lines in statements(blanked):
        for at, token in enumerate(tokens):
            if token == "co_await" and conditional_around(tokens, at):
                yield lines[at], "co_await inside &&, || or ?: (await in a statement of its own)"


def sources(root):
    for folder in FOLDERS:
        for directory, _, names in os.walk(os.path.join(root, folder)):
            for name in sorted(names):
                if name.endswith((".cpp", ".h")):
                    yield os.path.join(directory, name)


def main():
    root = sys.argv[1]
    seen = 0
    found = []
    for path in sources(root):
        seen += 1
        with open(path, encoding="utf-8", errors="replace") as source:
            text = source.read()
        for number, why in problems(text):
            found.append(f"{os.path.relpath(path, root)}:{number}: {why}")
    if seen == 0:
        print(f"no C++ source under {root}")
        return 2
    for line in found:
        print(line)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main())
