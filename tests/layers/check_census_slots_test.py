#!/usr/bin/env python3
"""The census check on small trees made here: a test that fills a slot the
program leaves empty fails it, unless the census names the test as the
stand-in of the slot's unbuilt owner."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_census_slots.py')

CENSUS = '''
const std::map<std::string, std::string>& AllowedEmpty() {
  static const std::map<std::string, std::string> list = {
      {"TakeHooks.AskSomething", "recording dialogs (issue 1)"},
      {"EditWindowLaunchers[2].Open", "lyrics window (issue 2)"},
      {"SettingsHooks.JukeboxMode", "jukebox (issue 3); stand-in: tests/b/jukebox_test.cpp"},
  };
  return list;
}
void Census() { SLOT(TakeHooks, AskSomething); }
'''


def run(files):
    with tempfile.TemporaryDirectory() as root:
        files = dict(files)
        files.setdefault('tests/ui/hook_census_test.cpp', CENSUS)
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        p = subprocess.run([sys.executable, CHECK, os.path.join(root, 'tests/ui/hook_census_test.cpp'),
                            os.path.join(root, 'tests')], capture_output=True, text=True)
        return p.returncode, p.stdout


class CensusCheck(unittest.TestCase):
    def test_reads_compares_and_comments_pass(self):
        code, out = run({'tests/a/x_test.cpp': (
            'if (TakeHooks.AskSomething == nullptr) {}\n'
            '// TakeHooks.AskSomething = [] { return true; };\n'
            '/* EditWindowLaunchers[2].Open = nullptr; */\n'
            'MyTakeHooks.AskSomething = nullptr;\n'
            'TakeHooks.AskSomethingElse = nullptr;\n')})
        self.assertEqual((code, out), (0, ''))

    def test_a_test_filling_an_empty_slot_fails(self):
        code, out = run({'tests/a/x_test.cpp': 'void f() {\n  TakeHooks.AskSomething = [] { return true; };\n}\n',
                         'tests/a/y_test.cpp': 'EditWindowLaunchers[2].Open= &Open;\n'})
        self.assertEqual(code, 1)
        self.assertIn('a/x_test.cpp:2: assigns TakeHooks.AskSomething', out)
        self.assertIn('a/y_test.cpp:1: assigns EditWindowLaunchers[2].Open', out)

    def test_only_the_named_stand_in_may_fill_the_slot(self):
        code, out = run({'tests/b/jukebox_test.cpp': 'SettingsHooks.JukeboxMode = [] { return true; };\n',
                         'tests/b/other_test.cpp': 'SettingsHooks.JukeboxMode = [] { return true; };\n'})
        self.assertEqual(code, 1)
        self.assertIn('b/other_test.cpp:1: assigns SettingsHooks.JukeboxMode', out)
        self.assertNotIn('jukebox_test', out)

    def test_a_census_without_its_list_fails(self):
        code, out = run({'tests/ui/hook_census_test.cpp': 'int x;\n'})
        self.assertEqual(code, 1)
        self.assertIn('no AllowedEmpty()', out)


if __name__ == '__main__':
    unittest.main()
