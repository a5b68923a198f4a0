#!/usr/bin/env python3
"""Looks for secrets in the test suite's log records.

Usage:
  log_secret_scan.py reset --logs DIR --secrets DIR
      empties both folders (run before the tests)
  log_secret_scan.py scan --logs DIR --secrets DIR [--settings-source FILE] [--cloud-tests A,B,...]
      fails when a log file holds a secret in the clear, naming file and line

The logs folder holds one file per test process, "<test>.<pid>.log" (tests/support/log_capture.h).
The secrets folder holds what each run of the simulated cloud issued or knew, "<pid>.txt" with one
"<kind> <value>" per line. The settings source is the program's cloud settings, whose built-in
client secret is looked for as well. --cloud-tests names the tests that start the simulated cloud:
when one of them ran, secrets must have been recorded.

A scan that has nothing to look at fails too (no log file, or a cloud test ran and no secret was
recorded): the capture or the recording is broken then, and a pass would mean nothing.
A secret appears in messages only masked.
"""

import argparse
import os
import re
import shutil
import sys
import urllib.parse

MASK = "********"
# Shorter values match ordinary words and numbers; the service issues none that short.
MIN_SECRET_LENGTH = 8
# How much of a line a finding shows around the masked secret.
EXCERPT = 160


def reset(logs, secrets):
    for folder in (logs, secrets):
        shutil.rmtree(folder, ignore_errors=True)
        os.makedirs(folder)


def settings_client_secret(path):
    """The built-in client secret of the program's settings source, or None."""
    with open(path, encoding="utf-8") as file:
        text = file.read()
    match = re.search(r'"clientSecret"\s*,\s*"[A-Z_]+"\s*,\s*QStringLiteral\("([^"]+)"\)', text)
    return match.group(1) if match else None


def recorded_secrets(folder):
    """{value: kind} of every secret in the folder's files, and the number of files."""
    secrets = {}
    files = 0
    if not os.path.isdir(folder):
        return secrets, files
    for name in sorted(os.listdir(folder)):
        if not name.endswith(".txt"):
            continue
        files += 1
        with open(os.path.join(folder, name), encoding="utf-8", errors="replace") as file:
            for line in file:
                kind, _, value = line.rstrip("\n").partition(" ")
                if value:
                    secrets.setdefault(value, kind)
    return secrets, files


def variants(secret):
    """The secret as it may appear in a log: as is, and percent-encoded in a URL or form."""
    forms = {secret, urllib.parse.quote(secret, safe=""), urllib.parse.quote_plus(secret, safe="")}
    return forms


def trie_pattern(words):
    """One regular expression that matches any of `words`, factored by common prefixes, so that
    thousands of secrets cost one pass over each line."""
    trie = {}
    for word in words:
        node = trie
        for char in word:
            node = node.setdefault(char, {})
        node[""] = {}

    def build(node):
        ends = "" in node
        branches = [re.escape(char) + build(child) for char, child in sorted(node.items()) if char]
        if not branches:
            return ""
        body = branches[0] if len(branches) == 1 else "(?:" + "|".join(branches) + ")"
        if ends:
            return "(?:" + body + ")?"
        return body

    # The longest secret wins where one starts another.
    return re.compile(build(trie))


def test_of(log_name):
    """The test a log file belongs to: "<test>.<pid>.log" -> "<test>"."""
    return log_name[: -len(".log")].rsplit(".", 1)[0]


def masked(line, pattern):
    text = pattern.sub(MASK, line.rstrip("\n"))
    return text if len(text) <= EXCERPT else text[: EXCERPT - 1] + "…"


def scan(logs, secrets_folder, settings_source, cloud_tests):
    problems = []
    secrets, runs = recorded_secrets(secrets_folder)
    if settings_source:
        client_secret = settings_client_secret(settings_source)
        if client_secret is None:
            problems.append(f"{settings_source}: no built-in client secret found to look for")
        else:
            secrets.setdefault(client_secret, "client_secret")

    log_names = sorted(n for n in os.listdir(logs) if n.endswith(".log")) if os.path.isdir(logs) else []
    if not log_names:
        problems.append(f"{logs}: no test log files: log records are not being captured")
    tests = {test_of(name) for name in log_names}
    ran_cloud_tests = sorted(tests & set(cloud_tests))
    if ran_cloud_tests and runs == 0:
        problems.append(
            f"{secrets_folder}: no secrets recorded although {', '.join(ran_cloud_tests)} "
            "started the simulated cloud: its recording is not working"
        )

    kinds = {}
    short = 0
    for value, kind in secrets.items():
        if len(value) < MIN_SECRET_LENGTH:
            short += 1
            continue
        for form in variants(value):
            kinds.setdefault(form, kind)
    pattern = trie_pattern(kinds) if kinds else None

    findings = 0
    lines = 0
    for name in log_names:
        path = os.path.join(logs, name)
        with open(path, encoding="utf-8", errors="replace") as file:
            for number, line in enumerate(file, 1):
                lines += 1
                if pattern is None:
                    continue
                found = sorted({kinds[m.group(0)] for m in pattern.finditer(line) if m.group(0)})
                if found:
                    findings += 1
                    problems.append(
                        f"{path}:{number}: {', '.join(found)} in the clear: {masked(line, pattern)}"
                    )

    by_kind = {}
    for kind in secrets.values():
        by_kind[kind] = by_kind.get(kind, 0) + 1
    summary = ", ".join(f"{count} {kind}" for kind, count in sorted(by_kind.items())) or "none"
    print(
        f"scanned {len(log_names)} log files ({lines} lines) of {len(tests)} tests for "
        f"{len(secrets)} secrets ({summary}) from {runs} runs of the simulated cloud"
        + (f"; {short} shorter than {MIN_SECRET_LENGTH} characters not looked for" if short else "")
    )
    for problem in problems:
        print(problem)
    if problems:
        print(f"FAILED: {findings} log lines with secrets, {len(problems) - findings} other problems")
        return 1
    print("no secret in the clear")
    return 0


def main(argv):
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("command", choices=["reset", "scan"])
    parser.add_argument("--logs", required=True)
    parser.add_argument("--secrets", required=True)
    parser.add_argument("--settings-source")
    parser.add_argument("--cloud-tests", default="")
    options = parser.parse_args(argv)
    if options.command == "reset":
        reset(options.logs, options.secrets)
        return 0
    cloud_tests = [name for name in options.cloud_tests.split(",") if name]
    return scan(options.logs, options.secrets, options.settings_source, cloud_tests)


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
