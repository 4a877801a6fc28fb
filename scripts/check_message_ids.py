#!/usr/bin/env python3
"""Fails when the program asks a message catalogue for a number it lacks, or
when one number stands for two different texts.

A text looked up by number (PS, PS2, PS3, PSHint, MsgText, MsgCaptionText,
MsgAnsiText, or a file's own one-line wrapper of them such as
`QString Caption(int id) { return QString::fromStdString(PS(id)); }`) that the
catalogue does not hold reads "1" (or nothing) on the screen: a caption, tip,
title or flash message of just "1". Every literal number the program's own
sources look up must be in core/messages.tsv.

A file's own helper of several arguments that hands one of its number
arguments to a lookup unguarded, such as
`void Hint(QWidget* w, int id) { w->setToolTip(Q(PSHint(id))); }` or a lambda
`auto row = [&](int y, QLabel*& label, int hint) { ... PS(hint) ... };`, looks
up the literal number each call passes there. A helper that first asks whether
the catalogue holds the number (CatalogueHasId, or MessageIdHeld, which asks the
loaded language module too) or a language module is loaded
falls back to its designed text and is not such a lookup.

A lookup of a table's field, such as `PSHint(kButtons[i].Hint)` or
`PSHint(h.Id)` over `THint{Test, 4463}`, looks up the literal number each of
the file's rows of that struct gives the field; `PSHint(kHints[c])` looks up
each literal of the file's int array kHints. A file that asks CatalogueHasId
about the field, or a lookup that compares the field first, is not checked.

A lookup of a number plus a loop's counter, `PSHint(4310 + i)` inside
`for (int i = 0; i < 3; ++i)`, looks up every number the loop reaches.

The file converter has a catalogue of its own (its English table in
audio/converter/converter_messages.cpp): a source that includes
"audio/converter/converter_messages.h" looks its numbers up there, and the
program's catalogue does not stand in for it.

A number also stands for one text only. A wrapper that takes a number and the
control's designed English text, such as
`QString Designed(int id, const char* english)`, shows the catalogue's text for
that number when the program runs translated: a call `Designed(133, "&Time:")`
whose number holds an unrelated text in the catalogue ("Sysex Bank Event")
captions the control wrongly. Texts that differ only in access keys, case,
spacing, a trailing colon or stop, where one starts the other, or that differ
in a word or two (a fallback worded a little differently), or in the page
number before a tab's caption ("10 - Piano" and "Piano"), agree.
The catalogue holds each number on one line only.
Tests, fuzz targets and benchmarks are not scanned.

Usage: check_message_ids.py <catalogue .tsv> <source root>
"""
import difflib
import os
import re
import sys

LOOKUP = re.compile(r'\b(?:PS[23]?|PSHint|MsgText|MsgCaptionText|MsgAnsiText)\(\s*(\d+)\s*\)')
WRAPPER = re.compile(
    r'(?:QString|std::string)\s+(\w+)\((?:int|uint16_t|int32_t)\s+(\w+)\)\s*\{\s*return[^;]*'
    r'\b(?:PS[23]?|PSHint)\(\s*\2\s*\)')
# A function of (number, designed English text) whose body consults the catalogue.
DESIGNED_WRAPPER = re.compile(
    r'(?:QString|std::string)\s+(\w+)\(\s*(?:int|uint16_t|int32_t)\s+\w+\s*,\s*const char\s*\*\s*\w+\s*\)\s*'
    r'(?:\{([^}]*)|;)')
CATALOGUE_CALL = re.compile(r'\b(?:PS[23]?|PSHint|MsgText|MsgCaptionText|DesignedText|LanguageCaption)\(')
STRINGS = r'((?:"(?:[^"\\\n]|\\.)*"\s*)+)'
CONVERTER_HEADER = '#include "audio/converter/converter_messages.h"'
CONVERTER_TABLE = os.path.join('audio', 'converter', 'converter_messages.cpp')
CONVERTER_ENTRY = re.compile(r'\{\s*(\d+)\s*,\s*' + STRINGS + r'\}')
SKIPPED = {'tests', 'fuzz', 'bench', '.git'}


def unescape_tsv(text):
    return re.sub(r'\\(.)', lambda m: {'n': '\n', 'r': '\r', 't': '\t'}.get(m.group(1), m.group(1)), text)


def unquote(literals):
    """The value of adjacent C++ string literals."""
    parts = re.findall(r'"((?:[^"\\\n]|\\.)*)"', literals)
    raw = ''.join(parts)
    return re.sub(r'\\(x[0-9a-fA-F]{2}|.)',
                  lambda m: chr(int(m.group(1)[1:], 16)) if m.group(1).startswith('x')
                  else {'n': '\n', 'r': '\r', 't': '\t'}.get(m.group(1), m.group(1)), raw)


def read_catalogue(path):
    """{id: text} and the (id, line) of every number given a second line."""
    texts, twice = {}, []
    with open(path, encoding='utf-8') as f:
        for n, line in enumerate(f, 1):
            if line.startswith('#') or '\t' not in line:
                continue
            number, text = line.rstrip('\n').split('\t', 1)
            if int(number) in texts:
                twice.append((int(number), n))
            texts[int(number)] = unescape_tsv(text)
    return texts, twice


def catalogue_ids(path):
    return set(read_catalogue(path)[0])


def converter_table(root):
    path = os.path.join(root, CONVERTER_TABLE)
    if not os.path.exists(path):
        return {}
    with open(path, encoding='utf-8') as f:
        return {int(m.group(1)): unquote(m.group(2)) for m in CONVERTER_ENTRY.finditer(f.read())}


def sources(root):
    """(relative path, text) of the program's own sources."""
    for folder, dirs, files in os.walk(root):
        dirs[:] = sorted(d for d in dirs if d not in SKIPPED and not d.startswith('build'))
        for name in sorted(files):
            if name.endswith(('.cpp', '.h')):
                path = os.path.join(folder, name)
                with open(path, encoding='utf-8', errors='replace') as f:
                    yield os.path.relpath(path, root), f.read()


def uses_converter_table(path, text):
    return CONVERTER_HEADER in text or path == CONVERTER_TABLE


HELPER_HEAD = re.compile(
    r'(?:\bauto\s+(\w+)\s*=\s*\[[^\]]*\]|(?<![\w.>:])(\w+))\s*\(([^()]*)\)\s*(?:const\s*)?(?:->\s*[\w:<>]+\s*)?\{')
NUMBER_PARAM = re.compile(r'^(?:const\s+)?(?:int|uint16_t|int32_t)\s+(\w+)(?:\s*=\s*\d+)?$')
LOOKUP_NAMES = r'\b(?:PS[23]?|PSHint|MsgText|MsgCaptionText|MsgAnsiText)\(\s*'
# Words by which a helper checks for the number, or for a translation, before its lookup.
GUARDS = re.compile(r'CatalogueHasId|MessageIdHeld|LanguageDLL|LanguageModuleActive|ActiveLanguageCode|Translat|IsEnglishLanguage')
KEYWORDS = {'if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof'}


def balanced(text, start, opening, closing):
    """The index just past the bracket that closes the one before start."""
    depth, i = 1, start
    while depth and i < len(text):
        depth += {opening: 1, closing: -1}.get(text[i], 0)
        i += 1
    return i


def split_arguments(text):
    """A call's arguments, split at its own top-level commas."""
    args, depth, current = [], 0, ''
    for ch in text:
        depth += 1 if ch in '([{' else -1 if ch in ')]}' else 0
        if ch == ',' and depth == 0:
            args.append(current.strip())
            current = ''
        else:
            current += ch
    return args + [current.strip()]


def unguarded_lookup(body, param):
    """Whether a helper's body looks its parameter up with no check of the number or a translation."""
    if re.search(r'(?:CatalogueHasId|MessageIdHeld)\([^;]*\b%s\b' % param, body):
        return False
    lookups = list(re.finditer(LOOKUP_NAMES + param + r'\s*\)', body))
    for m in lookups:
        start = max(body.rfind(c, 0, m.start()) for c in ';{}')
        end = body.find(';', m.end())
        if GUARDS.search(body[start + 1:end if end >= 0 else len(body)]):
            return False
    return bool(lookups)


def number_helpers(text):
    """{helper name: positions of the number arguments it looks up unguarded} of one file."""
    helpers = {}
    for m in HELPER_HEAD.finditer(text):
        name = m.group(1) or m.group(2)
        params = [p.strip() for p in m.group(3).split(',')]
        if name in KEYWORDS:
            continue
        body = text[m.end():balanced(text, m.end(), '{', '}')]
        for i, param in enumerate(params):
            pm = NUMBER_PARAM.match(param)
            if pm and unguarded_lookup(body, pm.group(1)):
                helpers.setdefault(name, set()).add(i)
    return helpers


def helper_lookups(text):
    """(id, line number) of the literal numbers passed where a file's helper looks them up."""
    found = []
    for name, positions in number_helpers(text).items():
        for m in re.finditer(r'(?<![\w.>:])%s\(' % name, text):
            if text[m.end():].lstrip().startswith(')'):
                continue
            args = split_arguments(text[m.end():balanced(text, m.end(), '(', ')') - 1])
            for i in positions:
                # 0 is a helper's "no hint".
                if i < len(args) and args[i].isdigit() and int(args[i]) != 0:
                    found.append((int(args[i]), text.count('\n', 0, m.start()) + 1))
    return found


FIELD_LOOKUP = re.compile(LOOKUP_NAMES + r'(\w+)(\[[^\]]*\])?(?:\.(\w+))?\s*\)')
STRUCT = re.compile(r'\bstruct(?:\s+(\w+))?\s*\{([^{}]*)\}\s*(\w+\s*\[[^\]]*\]\s*=\s*\{)?')


def struct_members(body):
    """[(name, is a number)] of a struct's members in order."""
    members = []
    for decl in re.sub(r'//[^\n]*', '', body).split(';'):
        parts = [re.sub(r'\s*(=|\{).*$', '', p.strip(), flags=re.S) for p in decl.split(',')]
        if not parts[0]:
            continue
        number = bool(re.match(r'(?:const\s+)?(?:int|uint16_t|int32_t)\s+\w+$', parts[0]))
        for part in parts:
            name = re.search(r'(\w+)$', part)
            if name:
                members.append((name.group(1), number))
    return members


def table_lookups(text):
    """(id, line number) of the literal numbers a file's tables give fields or arrays it looks up."""
    fields, arrays = set(), set()
    for m in FIELD_LOOKUP.finditer(text):
        start = max(text.rfind(c, 0, m.start()) for c in ';{}')
        end = text.find(';', m.end())
        statement = text[start + 1:end]
        key = m.group(3) or (m.group(1) if m.group(2) else None)
        if not key or GUARDS.search(statement) or re.search(r'\b%s\s*[<>]' % key, statement):
            continue
        if re.search(r'(?:CatalogueHasId|MessageIdHeld)\([^;]*\b%s\b' % key, text):
            continue
        (fields if m.group(3) else arrays).add(key)
    found = []
    line = lambda offset: text.count('\n', 0, offset) + 1
    for m in STRUCT.finditer(text):
        members = struct_members(m.group(2))
        wanted = [i for i, (name, number) in enumerate(members) if number and name in fields]
        if not wanted:
            continue
        starts = []
        if m.group(3):
            starts.append(m.end())
        if m.group(1):
            starts += [t.end() for t in re.finditer(r'\b%s\b[^;{}()]*\[[^\]]*\]\s*=\s*\{' % m.group(1), text)]
            starts += [t.end() for t in re.finditer(r'\b%s\s*\{' % m.group(1), text) if t.start() != m.start()]
        groups = []
        for start in starts:
            end = balanced(text, start, '{', '}')
            inner = list(re.finditer(r'\{([^{}]*)\}', text[start:end - 1]))
            groups += [(g.group(1), start + g.start()) for g in inner] or [(text[start:end - 1], start)]
        for body, offset in groups:
            args = split_arguments(body)
            if len(args) > len(members):
                continue
            for i in wanted:
                if i < len(args) and args[i].isdigit() and int(args[i]) != 0:
                    found.append((int(args[i]), line(offset)))
    for name in arrays:
        for m in re.finditer(r'\b(?:int|uint16_t|int32_t)\s+%s\s*\[[^\]]*\]\s*=\s*\{([^{}]*)\}' % name, text):
            found += [(int(n.group(0)), line(m.start(1) + n.start())) for n in re.finditer(r'\b\d+\b', m.group(1))]
    return found


OFFSET_LOOKUP = re.compile(LOOKUP_NAMES + r'(\d+)\s*\+\s*(\w+)\s*\)')


def loop_lookups(text):
    """(id, line number) of every number a lookup of a number plus a loop counter reaches."""
    found = []
    for m in OFFSET_LOOKUP.finditer(text):
        base, counter = int(m.group(1)), m.group(2)
        start = max(text.rfind(c, 0, m.start()) for c in ';{}')
        statement = text[start + 1:text.find(';', m.end())]
        # A lookup that asks a language module, or limits the counter, first is left alone.
        if GUARDS.search(statement) or re.search(r'\b%s\s*[<>]' % counter, statement):
            continue
        loops = list(re.finditer(r'\bfor\s*\(\s*int\s+%s\s*=\s*(\d+)\s*;\s*%s\s*(<=?)\s*(\d+)\s*;' % (counter, counter),
                                 text[:m.start()]))
        if not loops:
            continue
        first, op, last = loops[-1].groups()
        end = int(last) + (1 if op == '<=' else 0)
        line = text.count('\n', 0, m.start()) + 1
        found += [(base + k, line) for k in range(int(first), end)]
    return found


def file_lookups(text):
    """(id, line number) of every literal lookup in one file's text."""
    found = helper_lookups(text) + table_lookups(text) + loop_lookups(text)
    patterns = [LOOKUP]
    names = sorted({m.group(1) for m in WRAPPER.finditer(text)})
    if names:
        patterns.append(re.compile(r'(?<![\w.>:])(?:%s)\(\s*(\d+)\s*\)' % '|'.join(names)))
    for n, line in enumerate(text.split('\n'), 1):
        for pattern in patterns:
            for m in pattern.finditer(line):
                found.append((int(m.group(1)), n))
    return sorted(set(found), key=lambda f: (f[1], f[0]))


def lookups(root):
    """(id, file, line number) of every literal lookup under root."""
    return [(number, path, n) for path, text in sources(root) for number, n in file_lookups(text)]


def missing(catalogue, root):
    """(id, file, line number, catalogue name) of every lookup its catalogue lacks."""
    have = catalogue_ids(catalogue)
    converter = set(converter_table(root))
    gaps = []
    for path, text in sources(root):
        own, name = (converter, 'the converter\'s table') if uses_converter_table(path, text) else (have, catalogue)
        gaps += [(number, path, n, name) for number, n in file_lookups(text) if number not in own]
    return gaps


def normal(text):
    text = re.sub(r'\s+', ' ', text.replace('&', '')).strip().lower()
    # A page's number before its tab caption ("10 - Piano", "8-SMPTE") is
    # the dialog's own, like an access key.
    text = re.sub(r'^\d+\s*-\s*', '', text)
    return text.rstrip(' :.')


def agree(designed, catalogued):
    a, b = normal(designed), normal(catalogued)
    return a.startswith(b) or b.startswith(a) or difflib.SequenceMatcher(None, a, b).ratio() >= 0.75


def designed_wrappers(files):
    """Names of the (number, English) wrappers: header ones apply everywhere, others in their file."""
    everywhere, local = set(), {}
    for path, text in files:
        for m in DESIGNED_WRAPPER.finditer(text):
            body = m.group(2)
            if body is None:
                if path.endswith('.h'):
                    everywhere.add(m.group(1))
            elif CATALOGUE_CALL.search(body):
                (everywhere if path.endswith('.h') else local.setdefault(path, set())).add(m.group(1))
    return everywhere, local


def clashes(catalogue, root):
    """(id, file, line, designed text, catalogue text) where code and catalogue give a number two texts."""
    texts, _ = read_catalogue(catalogue)
    files = [(p, t) for p, t in sources(root) if not uses_converter_table(p, t)]
    everywhere, local = designed_wrappers(files)
    found = []
    for path, text in files:
        names = everywhere | local.get(path, set())
        if not names:
            continue
        call = re.compile(r'(?<![\w.>:])(?:%s)\(\s*(\d+)\s*,\s*%s\)' % ('|'.join(sorted(names)), STRINGS))
        for m in call.finditer(text):
            number, designed = int(m.group(1)), unquote(m.group(2))
            if designed and number in texts and not agree(designed, texts[number]):
                found.append((number, path, text.count('\n', 0, m.start()) + 1, designed, texts[number]))
    return found


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    catalogue, root = argv[1], argv[2]
    failed = False
    for number, path, line, name in missing(catalogue, root):
        print(f'{path}:{line}: message {number} is not in {name}')
        failed = True
    for number, line in read_catalogue(catalogue)[1]:
        print(f'{catalogue}:{line}: message {number} is given a second text')
        failed = True
    for number, path, line, designed, catalogued in clashes(catalogue, root):
        print(f'{path}:{line}: message {number} is "{designed}" here but "{catalogued}" in {catalogue}')
        failed = True
    return 1 if failed else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
