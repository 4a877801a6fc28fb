#!/usr/bin/env python3
"""Counts how the program's data travels, the same way each time it is run.

Usage: scripts/data_census.py [ROOT] [--list]

Program code is every tracked .h/.cpp outside tests/, fuzz/ and bench/.
Prints:
  - mutable extern declarations (extern that is not const, constexpr or "C");
  - files that name one of the song-level globals, and those of them outside
    the song object's own folder (song/) that declare one;
  - hook tables (an extern object whose type name ends in Hooks, Services or
    Steps), their function-pointer slots, and the files that fill them;
  - slots filled by a file of the table's own folder (where a direct call would do).
--list prints the names behind each count.
"""
import os
import re
import subprocess
import sys

SONG_GLOBALS = ('TrackVars', 'TempoVars', 'Switches', 'MixerTable', 'SongModified', 'TrackEventHeads')
# The object that holds them counts as a song-level global too.
SONG_OBJECT = 'Song'
EXTERN = re.compile(r'^\s*extern\s+(?!const\b|constexpr\b|"C")')
TABLE = re.compile(r'^\s*extern\s+(T\w+)\s+(\w+(?:Hooks|Services|Steps))\s*;', re.M)
SLOT = re.compile(r'\(\s*\*\s*(\w+)\s*\)\s*\(')


def program_files(root):
    out = subprocess.run(['git', '-C', root, 'ls-files', '*.h', '*.cpp', '*.hpp'], capture_output=True, text=True,
                         check=True).stdout.split()
    return [f for f in out if f.split('/')[0] not in ('tests', 'fuzz', 'bench')]


def struct_body(text, name):
    m = re.search(r'\bstruct\s+%s\s*\{' % re.escape(name), text)
    if not m:
        return None
    depth, i = 1, m.end()
    while i < len(text) and depth:
        depth += {'{': 1, '}': -1}.get(text[i], 0)
        i += 1
    return text[m.end():i - 1]


def main(argv):
    listing = '--list' in argv
    args = [a for a in argv[1:] if a != '--list']
    root = os.path.abspath(args[0] if args else os.path.join(os.path.dirname(__file__), '..'))
    files = program_files(root)
    texts = {}
    for f in files:
        with open(os.path.join(root, f), encoding='utf-8', errors='replace') as h:
            texts[f] = h.read()

    externs = [(f, l.strip()) for f, t in texts.items() for l in t.splitlines() if EXTERN.match(l)]
    word = re.compile(r'\b(%s)\b' % '|'.join(SONG_GLOBALS))
    touching = sorted(f for f, t in texts.items() if word.search(t))
    decl = re.compile(r'^\s*extern\s+[\w:<>,\s\*]*\b(%s)\s*(\[|;)' % '|'.join(SONG_GLOBALS + (SONG_OBJECT,)), re.M)
    declaring = sorted(f for f, t in texts.items() if decl.search(t) and not f.startswith('song/'))

    tables = {}  # name -> (type, header, slots)
    for f, t in texts.items():
        if not f.endswith('.h'):
            continue
        for m in TABLE.finditer(t):
            body = struct_body(t, m.group(1))
            tables[m.group(2)] = (m.group(1), f, SLOT.findall(body or ''))
    fillers, own_folder = {}, []
    for name, (_, header, slots) in sorted(tables.items()):
        fill = re.compile(r'\b%s\s*\.\s*(\w+)\s*=[^=]|\b%s\s*=\s*[\w{]' % (name, name))
        for f, t in texts.items():
            for m in fill.finditer(t):
                fillers.setdefault(name, set()).add(f)
                if m.group(1) and os.path.dirname(f) == os.path.dirname(header):
                    own_folder.append('%s.%s (%s)' % (name, m.group(1), f))
    slot_count = sum(len(s) for _, _, s in tables.values())
    filling_files = set().union(*fillers.values()) if fillers else set()

    print('program files: %d' % len(files))
    print('mutable extern declarations: %d' % len(externs))
    print('files naming a song-level global (%s): %d' % (', '.join(SONG_GLOBALS), len(touching)))
    print('files outside song/ declaring a song-level global: %d' % len(declaring))
    print('hook tables: %d, slots: %d, files filling them: %d' % (len(tables), slot_count, len(filling_files)))
    multi = {n: sorted(f) for n, f in fillers.items() if len(f) > 1}
    print('tables filled from more than one file: %d' % len(multi))
    print('slots filled inside their table\'s own folder: %d' % len(set(own_folder)))
    if listing:
        for n in sorted(tables):
            print('  table %s (%s): %d slots, filled in %s' % (n, tables[n][1], len(tables[n][2]),
                                                             ', '.join(sorted(fillers.get(n, ()))) or '-'))
        for d in declaring:
            print('  declares a song global: %s' % d)
        for o in sorted(set(own_folder)):
            print('  own folder: %s' % o)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
