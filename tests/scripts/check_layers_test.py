#!/usr/bin/env python3
"""The layer check run on small made-up trees: each rule it guards, and a refusal to pass when it
cannot see Qt's Widgets headers."""
import os
import subprocess
import sys
import tempfile
import unittest

SCRIPT = sys.argv.pop(1) if len(sys.argv) > 1 else os.path.join(
    os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts", "check-layers")


def write(root, rel, text=""):
    path = os.path.join(root, rel)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w", encoding="utf-8") as fh:
        fh.write(text)


class CheckLayersTest(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.TemporaryDirectory()
        self.root = os.path.join(self.tmp.name, "tree")
        self.qt = os.path.join(self.tmp.name, "qt")
        for header in ("QtWidgets/QWidget", "QtWidgets/qwidget.h", "QtPrintSupport/QPrinter",
                       "QtCore/QObject"):
            write(self.qt, header)
        write(self.root, "src/platform/clock/clock.h", "#include <QObject>\n")

    def tearDown(self):
        self.tmp.cleanup()

    def run_check(self, qt=None):
        return subprocess.run([sys.executable, SCRIPT, "--root", self.root,
                               "--qt-headers", qt or self.qt],
                              capture_output=True, text=True)

    def test_a_sound_tree_passes(self):
        write(self.root, "src/domain/a.h", '#include "platform/clock/clock.h"\n#include <QObject>\n')
        write(self.root, "src/providers/p.h", '#include "infrastructure/x.h"\n#include "domain/a.h"\n')
        write(self.root, "src/presentation/w.cpp", '#include "providers/p.h"\n#include <QWidget>\n')
        write(self.root, "src/app/main.cpp", '#include "presentation/w.h"\n#include <QtWidgets/QWidget>\n')
        result = self.run_check()
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_each_crossing_is_reported(self):
        cases = [
            ("src/platform/x.h", '#include "domain/a.h"', "platform may not include domain/a.h"),
            ("src/config/x.h", '#include "domain/a.h"', "config may not include domain/a.h"),
            ("src/domain/x.h", '#include "infrastructure/b.h"', "domain may not include infrastructure/b.h"),
            ("src/infrastructure/x.cpp", '#include "presentation/w.h"',
             "infrastructure may not include presentation/w.h"),
            ("src/infrastructure/y.cpp", '#include "providers/p.h"',
             "infrastructure may not include providers/p.h"),
            ("src/core_next/domain/x.h", '#include "core_next/presentation/v.h"',
             "core_next/domain may not include core_next/presentation/v.h"),
            ("src/providers/x.h", '#include "presentation/app_pages.h"',
             "providers may not include presentation/app_pages.h"),
            ("src/providers/y.h", "#include <QWidget>", "providers may not use Qt Widgets (QWidget)"),
            ("src/infrastructure/z.cpp", "#include <qwidget.h>",
             "infrastructure may not use Qt Widgets (qwidget.h)"),
            ("src/domain/y.cpp", "#include <QPrinter>", "domain may not use Qt Widgets (QPrinter)"),
            ("src/domain/z.cpp", "#include <QtWidgets/QLabel>",
             "domain may not use Qt Widgets (QtWidgets/QLabel)"),
        ]
        for rel, line, _ in cases:
            write(self.root, rel, line + "\n")
        result = self.run_check()
        self.assertEqual(result.returncode, 1)
        for rel, _, message in cases:
            self.assertIn(f"{rel}:1: {message}", result.stdout)

    def test_without_the_widgets_headers_nothing_passes(self):
        empty = os.path.join(self.tmp.name, "empty")
        os.makedirs(os.path.join(empty, "QtCore"))
        for qt in (empty, os.path.join(self.tmp.name, "missing")):
            result = self.run_check(qt)
            self.assertEqual(result.returncode, 2, qt)
            self.assertIn("no Qt Widgets headers found", result.stderr)


if __name__ == "__main__":
    unittest.main()
