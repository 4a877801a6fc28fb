#!/usr/bin/env python3
"""Fails when the program asks the message catalogue for a number it lacks.

A text looked up by number (PS, PS2, PS3, PSHint, MsgText, MsgCaptionText,
MsgAnsiText, or a file's own one-line wrapper of them such as
`QString Caption(int id) { return QString::fromStdString(PS(id)); }`) that the
catalogue does not hold reads "1" (or nothing) on the screen: a caption, tip,
title or flash message of just "1". Every literal number the program's own
sources look up must be in core/messages.tsv.
Tests, fuzz targets and benchmarks are not scanned.

Usage: check_message_ids.py <catalogue .tsv> <source root>
"""
import os
import re
import sys

LOOKUP = re.compile(r'\b(?:PS[23]?|PSHint|MsgText|MsgCaptionText|MsgAnsiText)\(\s*(\d+)\s*\)')
WRAPPER = re.compile(
    r'(?:QString|std::string)\s+(\w+)\((?:int|uint16_t|int32_t)\s+(\w+)\)\s*\{\s*return[^;]*'
    r'\b(?:PS[23]?|PSHint)\(\s*\2\s*\)')
SKIPPED = {'tests', 'fuzz', 'bench', '.git'}


def catalogue_ids(path):
    ids = set()
    with open(path, encoding='utf-8') as f:
        for line in f:
            if line.startswith('#') or '\t' not in line:
                continue
            ids.add(int(line.split('\t', 1)[0]))
    return ids


def lookups(root):
    """(id, file, line number) of every literal lookup under root."""
    found = []
    for folder, dirs, files in os.walk(root):
        dirs[:] = [d for d in dirs if d not in SKIPPED and not d.startswith('build')]
        for name in files:
            if not name.endswith(('.cpp', '.h')):
                continue
            path = os.path.join(folder, name)
            with open(path, encoding='utf-8', errors='replace') as f:
                text = f.read()
            patterns = [LOOKUP]
            names = sorted({m.group(1) for m in WRAPPER.finditer(text)})
            if names:
                patterns.append(re.compile(r'(?<![\w.>:])(?:%s)\(\s*(\d+)\s*\)' % '|'.join(names)))
            for n, line in enumerate(text.split('\n'), 1):
                for pattern in patterns:
                    for m in pattern.finditer(line):
                        found.append((int(m.group(1)), os.path.relpath(path, root), n))
    return found


def missing(catalogue, root):
    have = catalogue_ids(catalogue)
    return [u for u in lookups(root) if u[0] not in have]


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    gaps = missing(argv[1], argv[2])
    for number, path, line in gaps:
        print(f'{path}:{line}: message {number} is not in {argv[1]}')
    return 1 if gaps else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
