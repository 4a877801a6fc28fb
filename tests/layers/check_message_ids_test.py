#!/usr/bin/env python3
"""The message-number check on small trees made here: a lookup of a number the
catalogue lacks fails it, directly or through a file's own wrapper; tests and
numbers the catalogue holds do not."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_message_ids.py')
CATALOGUE = '# id<TAB>text\n1\tFile Not Found\n270\tOK\n5874\tSong Settings...\n'


def run(files):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        cat = os.path.join(root, 'messages.tsv')
        with open(cat, 'w') as f:
            f.write(CATALOGUE)
        r = subprocess.run([sys.executable, CHECK, cat, root], capture_output=True, text=True)
        return r.returncode, r.stdout


class MessageIds(unittest.TestCase):
    def test_cases(self):
        cases = [
            ('known numbers pass', {'a/x.cpp': 'auto s = PS(270) + PSHint(5874) + MsgText(1);'}, 0, []),
            ('a missing number fails', {'a/x.cpp': 'w->setText(PS(5839));\n'}, 1, ['x.cpp:1: message 5839']),
            ('through a wrapper', {'b/y.cpp': 'QString Caption(int id) { return QString::fromStdString(PS(id)); }\n'
                                                 'auto t = Caption(270);\nauto u = Caption(4794);\n'},
             1, ['y.cpp:3: message 4794']),
            ('tests are not scanned', {'tests/z_test.cpp': 'PS(9999);'}, 0, []),
            ('other calls ending alike are not lookups', {'a/x.cpp': 'auto v = MyPS(77) + obj.Caption(12);'}, 0, []),
        ]
        for name, files, code, lines in cases:
            with self.subTest(name):
                rc, out = run(files)
                self.assertEqual(rc, code, out)
                for line in lines:
                    self.assertIn(line, out)


if __name__ == '__main__':
    unittest.main()
