#!/usr/bin/env python3
"""The log scan on small folders: what it must find, what it must let pass, and when it refuses
to pass because it had nothing to look at."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import log_secret_scan  # noqa: E402

ACCESS = "q8ZrT2mW9xKc4LpN7vB1yHs6DfJ3gA"
CONNECTION = "ELV1.Ab3dEf6hIj9kLm2nOp5qRs8tUv1wXy4zAb7cDe0fGh3iJk6l"
SETTINGS_SECRET = "Zx9Vq2Lm5Np8Rt1Wy4Bc7Df0Gh"
SETTINGS_SOURCE = (
    'CloudSettings CloudSettings::load() {\n'
    '  return {setting(settings, "clientSecret", "ELVARO_CLOUD_CLIENT_SECRET",\n'
    f'                  QStringLiteral("{SETTINGS_SECRET}"))}};\n'
    "}\n"
)


class Fixture:
    def __init__(self, root):
        self.logs = os.path.join(root, "logs")
        self.secrets = os.path.join(root, "lab-secrets")
        self.source = os.path.join(root, "cloud_settings.cpp")
        log_secret_scan.reset(self.logs, self.secrets)
        self.write(self.source, SETTINGS_SOURCE)

    @staticmethod
    def write(path, text):
        with open(path, "w", encoding="utf-8") as file:
            file.write(text)

    def log(self, test, *lines):
        self.write(os.path.join(self.logs, f"{test}.4242.log"), "".join(line + "\n" for line in lines))

    def issued(self, *entries):
        self.write(os.path.join(self.secrets, "777.txt"), "".join(e + "\n" for e in entries))

    def scan(self, cloud_tests=("test_cloud",), source=None):
        output = io.StringIO()
        with contextlib.redirect_stdout(output):
            status = log_secret_scan.scan(self.logs, self.secrets, source or self.source, list(cloud_tests))
        return status, output.getvalue()


class LogSecretScanTest(unittest.TestCase):
    def setUp(self):
        self.folder = tempfile.TemporaryDirectory()
        self.fixture = Fixture(self.folder.name)
        self.fixture.issued(f"access_token {ACCESS}", f"connection_info {CONNECTION}", "client_secret short")

    def tearDown(self):
        self.folder.cleanup()

    def test_a_secret_in_a_log_fails_naming_file_and_line_and_masking_it(self):
        cases = [
            ("access token alone", f"FINE cloud_cam_api_caller: {ACCESS}", "access_token"),
            ("access token inside text", f"INFO x: Authorization: Bearer {ACCESS}, retrying", "access_token"),
            ("connection info in JSON", f'FINE x: {{"connection_info":"{CONNECTION}"}}', "connection_info"),
            ("client secret of the settings", f"FINE x: client_secret={SETTINGS_SECRET}&grant_type=x", "client_secret"),
        ]
        for name, line, kind in cases:
            with self.subTest(name):
                self.fixture.log("test_cloud", "INFO x: started", line, "INFO x: done")
                status, output = self.fixture.scan()
                self.assertEqual(status, 1, output)
                self.assertIn(os.path.join(self.fixture.logs, "test_cloud.4242.log") + ":2: " + kind, output)
                self.assertIn(log_secret_scan.MASK, output)
                for secret in (ACCESS, CONNECTION, SETTINGS_SECRET):
                    self.assertNotIn(secret, output)

    def test_a_percent_encoded_secret_is_found(self):
        secret = "a/b+c=d&e?f_g-h"
        self.fixture.issued(f"client_secret {secret}")
        self.fixture.log("test_cloud", "FINE x: client_secret=a%2Fb%2Bc%3Dd%26e%3Ff_g-h&code=1")
        status, output = self.fixture.scan()
        self.assertEqual(status, 1, output)
        self.assertIn(":1: client_secret in the clear", output)

    def test_clean_logs_pass(self):
        # Parts of secrets, other tokens and short values that happen to occur are no finding.
        self.fixture.log("test_cloud", f"INFO x: token {ACCESS[:20]}", "FINE x: short and sweet")
        self.fixture.log("test_other", "WARNING y: nothing here")
        status, output = self.fixture.scan()
        self.assertEqual(status, 0, output)
        self.assertIn("scanned 2 log files (3 lines) of 2 tests for 4 secrets", output)

    def test_a_scan_with_nothing_to_look_at_fails(self):
        with self.subTest("no log files"):
            status, output = self.fixture.scan()
            self.assertEqual(status, 1, output)
            self.assertIn("no test log files", output)
        with self.subTest("a cloud test ran and no secret was recorded"):
            os.remove(os.path.join(self.fixture.secrets, "777.txt"))
            self.fixture.log("test_cloud", "INFO x: started")
            status, output = self.fixture.scan()
            self.assertEqual(status, 1, output)
            self.assertIn("no secrets recorded although test_cloud started the simulated cloud", output)
        with self.subTest("the settings source has no client secret"):
            self.fixture.issued(f"access_token {ACCESS}")
            other = os.path.join(self.folder.name, "other.cpp")
            Fixture.write(other, "// nothing\n")
            status, output = self.fixture.scan(source=other)
            self.assertEqual(status, 1, output)
            self.assertIn("no built-in client secret found", output)

    def test_without_a_cloud_test_no_recorded_secret_is_needed(self):
        # A run of a few tests that never start the simulated cloud still looks for the settings'
        # client secret.
        os.remove(os.path.join(self.fixture.secrets, "777.txt"))
        self.fixture.log("test_commons", "INFO x: fine")
        status, output = self.fixture.scan()
        self.assertEqual(status, 0, output)
        self.fixture.log("test_commons", f"INFO x: {SETTINGS_SECRET}")
        status, output = self.fixture.scan()
        self.assertEqual(status, 1, output)

    def test_reset_empties_both_folders(self):
        self.fixture.log("test_cloud", "INFO x: old")
        log_secret_scan.reset(self.fixture.logs, self.fixture.secrets)
        self.assertEqual(os.listdir(self.fixture.logs), [])
        self.assertEqual(os.listdir(self.fixture.secrets), [])


if __name__ == "__main__":
    unittest.main()
