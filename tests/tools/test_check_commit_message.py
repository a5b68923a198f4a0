#!/usr/bin/env python3
"""The commit-message check on a table of messages, and the hook that calls it on a real file."""

import os
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import check_commit_message  # noqa: E402

GOOD = [
    "Local list: a table in the wide form\n\nA desktop user sorts by address.\n",
    "x" * 72 + "\n\nWhy.\n",
    "Merge branch 'theme'\n",
    "Revert \"Local list: a table\"\n\nThis reverts commit 1234.\n",
    "fixup! Local list\n",
    "Subject\n\nWhy.\n# Please enter the commit message\n# comment lines are git's\n",
]

BAD = [
    ("", "empty"),
    ("\n\nBody only\n", "empty"),
    ("x" * 73 + "\n\nWhy.\n", "73 characters"),
    ("Subject without a body\n", "no body"),
    ("Subject\n\n\n# only git's comments\n", "no body"),
    ("Subject\nruns on\n", "second line blank"),
]


class CommitMessageTest(unittest.TestCase):
    def test_good_messages_pass(self):
        for message in GOOD:
            with self.subTest(message=message[:30]):
                self.assertEqual(check_commit_message.problems(message), [])

    def test_bad_messages_name_their_fault(self):
        for message, fault in BAD:
            with self.subTest(message=message[:30]):
                found = check_commit_message.problems(message)
                self.assertTrue(any(fault in problem for problem in found), found)

    def test_hook_refuses_and_accepts_files(self):
        hook = os.path.join(HERE, "..", "..", "scripts", "hooks", "commit-msg")
        for message, status in [("Subject\n", 1), ("Subject\n\nWhy.\n", 0)]:
            with tempfile.NamedTemporaryFile("w", suffix=".txt", delete=False) as file:
                file.write(message)
            try:
                result = subprocess.run([hook, file.name], capture_output=True, text=True)
                self.assertEqual(result.returncode, status, result.stderr)
            finally:
                os.unlink(file.name)


if __name__ == "__main__":
    unittest.main()
