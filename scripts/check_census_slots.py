#!/usr/bin/env python3
"""Fails when a test fills a hook slot that the program's start-up leaves empty.

The hook census (tests/mainwindow/ui/hook_census_test.cpp) lists in
AllowedEmpty() the slots no part of the program fills yet, each with the
unbuilt part that will fill it. A test that assigns one of them tests code
the program never reaches; it should run the program's install routine
instead. Where the owner is not built, a test may stand in for it only when
the census entry names the test file ("stand-in: tests/x/y_test.cpp, ...").

Usage: check_census_slots.py <census test file> <tests folder>
"""
import os
import re
import sys

CENSUS_ENTRY = re.compile(r'^\s*\{"([^"]+)",\s*"((?:[^"\\]|\\.)*)"', re.M)
STAND_INS = re.compile(r'stand-ins?:\s*([^;)]*)')
SOURCE_ENDINGS = ('.cpp', '.h', '.hpp', '.cc')


def allowed_empty(census_text):
    """(slot, set of test files allowed to stand in for its owner) per entry."""
    start = census_text.find('AllowedEmpty()')
    if start < 0:
        return []
    end = census_text.find('return list;', start)
    entries = []
    for slot, reason in CENSUS_ENTRY.findall(census_text[start:end if end > 0 else None]):
        files = set()
        for m in STAND_INS.finditer(reason):
            files.update(f.strip() for f in m.group(1).split(',') if f.strip())
        entries.append((slot, files))
    return entries


def assignment_pattern(slot):
    """An assignment to the slot: `Table.Member = ...` or `Table::Member = ...`,
    not a comparison; `Table[k].Member` and `Member[k]` are matched as written."""
    parts = re.split(r'(\.|::)', slot)
    text = ''.join(re.escape(p) for p in parts)
    return re.compile(r'(?<![\w.])' + text + r'\s*=(?!=)')


def strip_comments(text):
    text = re.sub(r'/\*.*?\*/', lambda m: '\n' * m.group(0).count('\n'), text, flags=re.S)
    return re.sub(r'//[^\n]*', '', text)


def check(census_file, tests_folder):
    with open(census_file, encoding='utf-8') as f:
        slots = allowed_empty(f.read())
    if not slots:
        return ['no AllowedEmpty() list found in ' + census_file]
    patterns = [(s, assignment_pattern(s), files) for s, files in slots]
    census_real = os.path.realpath(census_file)
    root = os.path.dirname(os.path.realpath(tests_folder))
    problems = []
    for folder, dirs, files in os.walk(tests_folder):
        dirs.sort()
        for name in sorted(files):
            if not name.endswith(SOURCE_ENDINGS):
                continue
            path = os.path.join(folder, name)
            if os.path.realpath(path) == census_real:
                continue
            with open(path, encoding='utf-8', errors='replace') as f:
                text = strip_comments(f.read())
            relative = os.path.relpath(os.path.realpath(path), root)
            for slot, pattern, stand_ins in patterns:
                if relative in stand_ins:
                    continue
                for m in pattern.finditer(text):
                    line = text.count('\n', 0, m.start()) + 1
                    problems.append(f'{os.path.relpath(path, tests_folder)}:{line}: assigns {slot}, '
                                    'which the program leaves empty (hook census)')
    return problems


def main(argv):
    if len(argv) != 3:
        print(__doc__.strip().splitlines()[-1], file=sys.stderr)
        return 2
    problems = check(argv[1], argv[2])
    for p in problems:
        print(p)
    return 1 if problems else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
