#!/usr/bin/env python3
"""The house-rules check on planted sources: each breaking form is found on its own line, each
harmless form near it passes, and a tree without sources does not pass."""

import contextlib
import io
import os
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import check_house_rules  # noqa: E402

BREAKING = [
    "if (!received || !co_await client.prepare()) {}",
    "const bool done = started && co_await tool.waitForFinished();",
    "co_return ready ? co_await next() : 0;",
    "co_return (co_await caller.getStreamIntegration()) ? 1 : 0;",
    "const bool x = (co_await first()) || second;",
    "call(wrap(co_await first()) && other);",
    "bool spread = ready &&\n    co_await later();",
    "QCoro::waitFor(task);",
    "QCoro :: waitFor (task);",
]

HARMLESS = [
    "const bool x = co_await first(a && b);",
    "auto&& result = co_await first();",
    "call(a || b, co_await first());",
    "call(co_await first(), a ? b : c);",
    "co_await first(); if (a || b) {}",
    "for (auto& device : co_await list()) {}",
    "const bool x = co_await first();\nconst bool y = x && other;",
    "// if (a || co_await b) {}",
    "/* QCoro::waitFor(task); */",
    'const char* text = "a || co_await b";',
    'const char* raw = R"(ready && co_await later())";',
    "auto lambda = [&](int&& value) -> QCoro::Task<> { co_await use(value); };",
    "const char mark = '?'; co_await first();",
]


class CheckHouseRules(unittest.TestCase):
    def found(self, source):
        return [line for line, _ in check_house_rules.problems(source)]

    def test_each_breaking_form_is_found_on_its_line(self):
        for form in BREAKING:
            with self.subTest(form=form):
                source = "void f() {\n" + form + "\n}\n"
                self.assertEqual(self.found(source), [1 + form.count("\n") + 1])

    def test_harmless_forms_pass(self):
        for form in HARMLESS:
            with self.subTest(form=form):
                self.assertEqual(self.found("void f() {\n" + form + "\n}\n"), [])

    def run_on(self, files):
        with tempfile.TemporaryDirectory() as root:
            for name, text in files.items():
                path = os.path.join(root, name)
                os.makedirs(os.path.dirname(path), exist_ok=True)
                with open(path, "w", encoding="utf-8") as source:
                    source.write(text)
            sys.argv = ["check", root]
            with contextlib.redirect_stdout(io.StringIO()) as output:
                code = check_house_rules.main()
        return code, output.getvalue()

    def test_a_tree_passes_or_fails_by_its_sources(self):
        self.assertEqual(self.run_on({"src/a.cpp": HARMLESS[0]})[0], 0)
        code, output = self.run_on({"src/a.cpp": HARMLESS[0], "tests/b.cpp": BREAKING[0]})
        self.assertEqual(code, 1)
        self.assertIn(os.path.join("tests", "b.cpp") + ":1:", output)
        self.assertEqual(self.run_on({"docs/a.cpp": BREAKING[0]})[0], 2)


if __name__ == "__main__":
    unittest.main()
