#!/usr/bin/env python3
"""The tests-only routine check on small trees made here: a routine only a test
calls fails unless the allow-list gives it under a reason; one the program
reaches (called, its address taken, handed on by name, or as an override of a
class the program makes) passes; a routine reached only from a routine that
only tests call fails too; a parameter or a field of the same name does not
hide a routine; a class only tests construct fails by its name; a listed name
without a reason, or one the program now reaches, fails the list."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_tests_only.py')

MAIN = 'int main() { Run(); return 0; }\n'


def run(files, allow=''):
    with tempfile.TemporaryDirectory() as root:
        files = dict(files)
        files.setdefault('apps/main.cpp', MAIN)
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        listing = os.path.join(root, 'allow.txt')
        with open(listing, 'w') as f:
            f.write(allow)
        r = subprocess.run([sys.executable, CHECK, listing, root, '--list'], capture_output=True, text=True)
        return r.returncode, r.stdout


def listed(out):
    return sorted(line.split()[0] for line in out.splitlines()
                  if line and not line.startswith(' ') and len(line.split()) == 2 and '/' in line.split()[1])


class TestsOnly(unittest.TestCase):
    def test_what_the_program_reaches(self):
        cases = [
            # (name, program files, test text, names reported)
            ('called by the program', {'core/a.cpp': 'void Run() { Helper(1); }\nint Helper(int x) { return x; }\n'},
             'Helper(2);', []),
            ('only a test calls it', {'core/a.cpp': 'void Run() {}\nint Helper(int x) { return x; }\n'},
             'Helper(2);', ['Helper']),
            ('called only from a routine only tests call',
             {'core/a.cpp': 'void Run() {}\nint Inner() { return 1; }\nint Outer() { return Inner(); }\n'},
             'Outer();', ['Inner', 'Outer']),
            ('a parameter of the same name does not hide it',
             {'core/a.cpp': 'void Send(bool QueueIt) { Out(QueueIt); }\nvoid Run() { Send(true); }\n'
                            'void Out(bool) {}\nbool QueueIt(int n) { return n > 0; }\n'},
             'QueueIt(3);', ['QueueIt']),
            ('a field of the same name does not hide it',
             {'core/a.cpp': 'struct R { int Count; };\nint Count(const R& r) { return r.Count; }\n'
                            'void Run() { R r; r.Count = 2; }\n'},
             'Count(R{});', ['Count']),
            ('its address taken in a table at file scope',
             {'core/a.cpp': 'void Run() {}\nvoid Step() {}\nvoid (*const kSteps[])() = {Step};\n'},
             'Step();', []),
            ('its address handed on', {'core/a.cpp': 'void Later(void (*f)()) { f(); }\nvoid Tick() {}\n'
                                                     'void Run() { Later(&Tick); }\n'}, 'Tick();', []),
            ('a comment or a text is no call',
             {'core/a.cpp': 'void Run() { const char* s = "Helper()"; } // Helper() does it\nvoid Helper() {}\n'},
             'Helper();', ['Helper']),
            ('a class only tests make, listed by its name',
             {'core/bar.h': 'class TBar : public QWidget {\n public:\n  TBar();\n  int Along() const;\n'
                            ' protected:\n  void paintEvent(QPaintEvent*) override;\n};\n',
              'core/bar.cpp': 'TBar::TBar() {}\nint TBar::Along() const { return Cut(); }\n'
                              'void TBar::paintEvent(QPaintEvent*) { Along(); }\nint Cut() { return 2; }\n'
                              'void Run() {}\n'},
             'TBar b; b.Along();', ['Cut', 'TBar']),
            ('a class the program makes brings its overrides',
             {'core/bar.h': 'class TBar : public QWidget {\n public:\n  TBar();\n  int Along() const;\n'
                            ' protected:\n  void paintEvent(QPaintEvent*) override;\n};\n',
              'core/bar.cpp': 'TBar::TBar() {}\nint TBar::Along() const { return Cut(); }\n'
                              'void TBar::paintEvent(QPaintEvent*) { Along(); }\nint Cut() { return 2; }\n'
                              'void Run() { auto* b = new TBar; }\n'},
             'TBar b; b.Along();', []),
            ('a method named like a live one of a class the program never has',
             {'core/a.cpp': 'struct TOld { void Reset() { Split(); } };\nvoid Split() {}\n'
                            'struct TNew { void Reset() {} };\nvoid Run() { TNew n; n.Reset(); }\n'},
             'TOld o; o.Reset();', ['Split', 'TOld']),
            ('an own routine before a same-named one elsewhere',
             {'core/a.cpp': 'struct TOld { TOld() { Build(); } void Build() { Deep(); } };\nvoid Deep() {}\n'
                            'struct TNew { void Build() {} };\nvoid Run() { TNew n; n.Build(); }\n'},
             'TOld o;', ['Deep', 'TOld']),
            ('a struct made where it is defined runs its constructor',
             {'core/a.cpp': 'void Run() {}\nvoid Reset() {}\nstruct TStart { TStart() { Reset(); } } start;\n'},
             'Reset();', []),
            ('an export a test looks up by name',
             {'engine/e.cpp': 'extern "C" {\nvoid GetPos(int* p) { *p = 1; }\n}\nvoid Run() {}\n'},
             'const char* names[] = {"GetPos"};', ['GetPos']),
            ('a benchmark is no caller from the program',
             {'core/a.cpp': 'void Run() {}\nvoid Old() {}\n'}, '', ['Old']),
        ]
        for name, program, test, expected in cases:
            with self.subTest(name):
                files = dict(program)
                files['tests/a_test.cpp'] = 'void T() { %s }\n' % test
                if name.startswith('a benchmark'):
                    files['bench/old_bench.cpp'] = 'void B() { Old(); }\n'
                code, out = run(files)
                self.assertEqual(listed(out), expected, out)
                self.assertEqual(code, 1 if expected else 0, out)

    def test_allow_list(self):
        program = {'core/a.cpp': 'void Run() { Used(); }\nvoid Used() {}\nvoid Hook() {}\nvoid Seam() {}\n',
                   'tests/a_test.cpp': 'void T() { Hook(); Seam(); Used(); }\n'}
        cases = [
            ('a group reason covers its names', '# a hook tests use\nHook\nSeam\n', 0, []),
            ('a line reason', 'Hook  # a hook tests use\nSeam  # the same\n', 0, []),
            ('a name missing', '# a hook tests use\nHook\n', 1, ['Seam (core/a.cpp) is called only by tests']),
            ('a name without a reason', 'Hook\n# a hook tests use\nSeam\n', 1, ['Hook has no reason']),
            ('a name the program calls', '# hooks\nHook\nSeam\nUsed\n', 1, ['Used is listed']),
            ('a name that is gone', '# hooks\nHook\nSeam\nGone\n', 1, ['Gone is listed']),
        ]
        for name, allow, code_expected, messages in cases:
            with self.subTest(name):
                code, out = run(program, allow)
                self.assertEqual(code, code_expected, out)
                for m in messages:
                    self.assertIn(m, out)


if __name__ == '__main__':
    unittest.main()
