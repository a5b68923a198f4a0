#!/usr/bin/env python3
"""The include check of the models on the real Qt GUI and Widgets folders (ELVARO_QT_GUI_DIRS,
separated by ";"): a header of the models passes, and the same header with one planted include of
either module, in any spelling, fails."""

import contextlib
import io
import os
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_models_layering  # noqa: E402

SOURCE = os.environ.get("ELVARO_SOURCE_DIR", os.path.join(os.path.dirname(__file__), "..", ".."))
MODULE_DIRS = [d for d in os.environ.get("ELVARO_QT_GUI_DIRS", "").split(";") if d]


class CheckModelsLayering(unittest.TestCase):
    def setUp(self):
        if not MODULE_DIRS:
            self.skipTest("ELVARO_QT_GUI_DIRS is not set")
        self.folder = tempfile.mkdtemp()
        self.header = os.path.join(self.folder, "agent_state.h")
        shutil.copy(os.path.join(SOURCE, "src", "models", "agent_state.h"), self.header)

    def tearDown(self):
        shutil.rmtree(self.folder)

    def check(self):
        arguments = ["check"]
        for folder in MODULE_DIRS:
            arguments += ["--module-dir", folder]
        sys.argv = arguments + [self.header]
        with contextlib.redirect_stdout(io.StringIO()) as output:
            code = check_models_layering.main()
        return code, output.getvalue()

    def test_models_header_passes(self):
        self.assertEqual(self.check()[0], 0)

    def test_planted_include_fails(self):
        for include in ("<QWidget>", "<QtWidgets/QPushButton>", "<QtGui>", "<QColor>",
                        '"qpixmap.h"', "<QtWidgets>"):
            with self.subTest(include=include):
                shutil.copy(os.path.join(SOURCE, "src", "models", "agent_state.h"), self.header)
                with open(self.header, "a", encoding="utf-8") as header:
                    header.write(f"#include {include}\n")
                code, output = self.check()
                self.assertEqual(code, 1, output)
                self.assertIn(include.strip('<>"'), output)

    def test_core_headers_pass(self):
        with open(self.header, "a", encoding="utf-8") as header:
            header.write("#include <QString>\n#include <QtCore/QObject>\n#include <QTcpSocket>\n")
        self.assertEqual(self.check()[0], 0)


if __name__ == "__main__":
    unittest.main()
