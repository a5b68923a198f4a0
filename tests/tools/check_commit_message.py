#!/usr/bin/env python3
"""Checks a commit message: a subject of at most 72 characters that `git log --oneline` shows
whole, a blank line, and a body that says why. Git's own merge, revert and fixup subjects pass
without a body. Used as the repository's commit-msg hook (scripts/hooks/commit-msg)."""

import sys

MAX_SUBJECT = 72
GENERATED = ("Merge ", "Revert ", "fixup! ", "squash! ", "amend! ")


def problems(message):
    """What is wrong with `message`, in the order a writer would mend it; empty when it is good."""
    lines = [line for line in message.splitlines() if not line.startswith("#")]
    while lines and not lines[-1].strip():
        lines.pop()
    if not lines or not lines[0].strip():
        return ["the subject is empty"]
    subject = lines[0]
    found = []
    if len(subject) > MAX_SUBJECT:
        found.append(f"the subject has {len(subject)} characters; at most {MAX_SUBJECT}")
    if subject.startswith(GENERATED):
        return found
    if len(lines) > 1 and lines[1].strip():
        found.append("the subject runs on: leave the second line blank")
    elif not any(line.strip() for line in lines[2:]):
        found.append("there is no body: say why, and any figures")
    return found


def main(argv):
    if len(argv) != 2:
        print("usage: check_commit_message.py MESSAGE_FILE", file=sys.stderr)
        return 2
    with open(argv[1], encoding="utf-8", errors="replace") as file:
        found = problems(file.read())
    for problem in found:
        print(f"commit message: {problem}", file=sys.stderr)
    return 1 if found else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
