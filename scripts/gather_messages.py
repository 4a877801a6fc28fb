#!/usr/bin/env python3
"""Collects every message id and its English text from the design documents
into core/messages.tsv (id<TAB>text, with \\n \\r \\t \\\\ escapes).

Usage: scripts/gather_messages.py DOC_FOLDER [-o core/messages.tsv] [-v]

A text is recognised in these shapes:
  message 2741 "..."            (also "messages", "(message 12 ...)")
  ..., 4013 "&Yes", 4014 "&No"  (any number followed by a quoted text)
  "Track Buffer Size:" (1602)   (a quoted text followed by its id)
Small numbers (below 36) are only taken in the explicit shapes, since the
documents are full of enumerations (note names, key names, codes).
Where documents give one id different texts, the section that defines the
message wins; OVERRIDES settles the cases the rules cannot.
"""
import argparse
import collections
import glob
import os
import re
import sys

# Texts whose id the patterns cannot see, or whose quoting is split.
EXTRA = {
    # The tempo windows' buttons, hints, captions and questions.
    1022: 'Clear',
    1052: '&Fill',
    1272: 'Fill Tempo Changes',
    3755: 'This will clear the tempo map (except for the first tempo).  Continue?',
    3756: '(Clear Tempo Map)',
    4049: 'Tempo Calculator',
    4050: 'Desired Length of Music in Seconds:',
    4051: 'Number of Bars of Song:',
    4052: 'Tempo:',
    4053: '(TIP: highlight field with mouse and press Ctrl-C to copy to clipboard)',
    4985: 'This will insert a new tempo change to the Tempo Map.',
    4986: 'This will delete the highlighted tempo change from the Tempo Map.',
    4987: 'This will let you change the tempo of the highlighted tempo change.',
    4988: 'This will fill the certain range of the song with a series of ascending or descending tempo changes.',
    # The undo captions' table gives them as "message N" and the text in the next cell.
    351: "(Cut)",
    352: "(Paste)",
    353: "(Replace)",
    356: "(Slide)",
    357: "(1-Track Paste)",
    365: "(Keep Take)",
    366: "(Fill With Drum Pattern)",
    28: "Error",
    29: "Error:",
    4: "File Access Denied",
    1958: "(read-only file, or in use by another program)",
    # Quoted names followed by their id without a trigger word.
    710: "Control",
    730: "Wheel",
    1694: "Generating Waveform Overview...",
}

# The built-in chord-suffix aliases are listed without ids: they fill the
# messages from 3638 on, followed by fifteen "new@old" template lines.
ALIAS_FIRST_ID = 3638
ALIASES = ["sus2@2", "add2@2", "m+@m#5", "dim7@dim", "7aug@7+", "sus4@sus",
           "11@9sus", "9sus4@9sus", "13sus4@13sus", "add9@2", "7sus4@7sus",
           "s@7sus", "h@m7b5", "d@dim", "J@MAJ7", "f@7b9", "m7+@m7#5", "NC@C.",
           "l@7Alt", "u@(Blues)", "7u@7(Blues)", "Lyd@lydian", "Lyd@lyd",
           "Lyd@4#", "o@dim"] + ["new@old"] * 15
for _k, _alias in enumerate(ALIASES):
    EXTRA[ALIAS_FIRST_ID + _k] = _alias

# Ids with conflicting texts across the documents, settled by hand:
# id -> the text of the section that defines the message.
OVERRIDES = {
    # MPEG-4 audio goes through FFmpeg's codecs here
    5361: "The MPEG-4 audio codecs of FFmpeg may not be installed correctly. Their version cannot be determined.",
    5365: "The MPEG-4 audio codecs of FFmpeg may not be installed correctly.",
    5466: "The MPEG-4 audio codecs of FFmpeg do not appear to be installed correctly.  Attempt to convert anyway?",
    990: "Not a wave file.",            # '"WAVE" (990)' names the chunk, not the text
    996: "Format Info Not Found",       # '"fmt " (996)' likewise
    128: "Timer Period in Milliseconds:",  # '"no change" (128)' is a key code
    # hints whose buttons are quoted beside them
    1635: "This sets 'From' to the start of the song.",
    1636: "This sets 'From' to the start of the bar.",
    1637: "This sets 'Thru' to the end of the song.",
    1638: "This sets 'Thru' to the end of the bar.",
    # the full hint (short and long part) as the notation toolbar defines it
    1477: "Loop screen\nThis will play the current notation screen in a loop.",
    # the text after "5624:" belongs to 2565, which the line shows first
    5624: ", or running another audio program like Media Player",
    # callers add the blank before it
    15119: "(Default)",
    # '"Converting " + name + " ..." (15264)' quotes the whole line
    15264: "Converting ",
}

# Contexts (text just before the number) that mark a number as something
# other than a message id: enumerations, codes, sizes, positions.
NOT_AN_ID_BEFORE = [
    r"\d[,.]$",                 # 44,100 or 1.5
    r"that is group $",
    r"[Bb]itmap $",
    r"controller number: .*$",
    r"[Cc]haracter codes? .*$",
    r"[Nn]ames by pc: .*$",
    r"by the note value: .*$",
    r"`SongKeySig`.*$",
    r"A new song shows one line .*$",
    r"refuses $",
    r"\.\. $",                   # the end of a range "2460 .. 2485"
]

# Lines that hold enumeration tables rather than messages.
NOT_AN_ID_LINE = [
    r'"13sus#5#9#11"',          # chord type names by code
    r'dominant sevenths 64\.\.113',
    r'\| dominant seventh \|',
    r'\| suspended \|',
    r'\| seventh suspended \|',
    r'1 "whole", 2 "half"',       # note value names
    r'7 "VolCtrl", 10 "PanCtrl"', # controller names
    r'Character codes of the music font',
    r'\(0 none, 1 perfect, 2 flat, 3 sharp',
]

MIN_LOOSE_ID = 36
MAX_ID = 65535

STRONG = re.compile(r'(?i)\b(?:messages?|message ids?)\s+(\d{1,5})\s*\(?\s*"([^"\n]*)"')
LOOSE = re.compile(r'(?<![\w#+\-/.])(\d{1,5}):?\s+\(?"([^"\n]*)"')
AFTER = re.compile(r'"([^"\n]*)" \((?:message |messages |text |caption )?(\d{1,5})(?:\)|, (?:hint|modal|case))')
DOSERROR_ROW = re.compile(r'^\| [0-9 and]+ \| "([^"\n]*)" \((\d{1,2})\) \|$')
RANGE = re.compile(r'(\d{1,5}) \.\. (\d{1,5}) \("(\w)" \.\. "(\w)"\)')
SECTION = re.compile(r'^# \w+ (\d+\.\d+)')


def doc_text(raw):
    """The documents write control characters as \\r, \\n and \\t."""
    return raw.replace('\\r', '\r').replace('\\n', '\n').replace('\\t', '\t')


def tsv_escape(s):
    return (s.replace('\\', '\\\\').replace('\n', '\\n')
             .replace('\r', '\\r').replace('\t', '\\t'))


class Hit:
    __slots__ = ('id', 'text', 'file', 'line', 'section', 'kind')

    def __init__(self, id_, text, file, line, section, kind):
        self.id, self.text, self.file = id_, text, file
        self.line, self.section, self.kind = line, section, kind

    def where(self):
        return f"{self.file}:{self.line} (section {self.section})"


def scan(path):
    name = os.path.basename(path)
    hits = []
    section = '-'
    id_table = False   # inside a table whose first column is "Id"
    in_table = False
    for lineno, line in enumerate(open(path, encoding='utf-8'), 1):
        line = line.rstrip('\n')
        m = SECTION.match(line)
        if m:
            section = m.group(1)
        if line.startswith('|'):
            if not in_table:
                id_table = re.match(r'^\|\s*Id\s*\|', line) is not None
            in_table = True
        else:
            in_table = id_table = False
        if any(re.search(p, line) for p in NOT_AN_ID_LINE):
            continue
        taken = set()

        def add(num, text, kind, pos):
            n = int(num)
            if n < 1 or n > MAX_ID or pos in taken:
                return
            taken.add(pos)
            hits.append(Hit(n, doc_text(text), name, lineno, section, kind))

        if id_table:
            cells = [c.strip() for c in line.strip('|').split('|')]
            if len(cells) >= 2:
                ids = []
                for a, b in re.findall(r'\b(\d{1,5})(?: to (\d{1,5}))?\b',
                                       re.sub(r'"[^"]*"', '', cells[0])):
                    ids += [str(k) for k in range(int(a), int(b or a) + 1)]
                texts = re.findall(r'"([^"\n]*)"', cells[1])
                if len(texts) == 1 and len(ids) > 1 and cells[1].startswith('hint of the'):
                    texts = texts * len(ids)   # one hint shared by several fields
                if ids and len(ids) == len(texts):
                    for k, (n, t) in enumerate(zip(ids, texts)):
                        add(n, t, 'table', -10 - k)
        m = DOSERROR_ROW.match(line)
        if m:
            add(m.group(2), m.group(1), 'table', -1)
        for m in RANGE.finditer(line):
            first, last = int(m.group(1)), int(m.group(2))
            a, b = ord(m.group(3)), ord(m.group(4))
            if last - first == b - a:
                for k in range(last - first + 1):
                    add(first + k, chr(a + k), 'strong', -2 - k)
        for m in STRONG.finditer(line):
            if not inside_quotes(line, m.start()):
                add(m.group(1), m.group(2), 'strong', m.start(1))
        for m in LOOSE.finditer(line):
            n = int(m.group(1))
            before = line[:m.start(1)]
            if n < MIN_LOOSE_ID and not chained_to_strong(line, m.start(1)):
                continue
            if any(re.search(p, before[-80:]) for p in NOT_AN_ID_BEFORE):
                continue
            if inside_quotes(line, m.start(1)):
                continue
            add(m.group(1), m.group(2), 'loose', m.start(1))
        for m in AFTER.finditer(line):
            # '">" (62)' and the like are character codes
            if re.fullmatch(r'[^\w&]', m.group(1)):
                continue
            if int(m.group(2)) >= MIN_LOOSE_ID:
                add(m.group(2), m.group(1), 'after', m.start(2) + 100000)
    return hits


def inside_quotes(line, pos):
    """True when pos lies inside a quoted text (an odd count of quotes before it)."""
    return line.count('"', 0, pos) % 2 == 1


def chained_to_strong(line, pos):
    """True when a small number continues a list that began with "message(s) N"."""
    head = line[:pos]
    m = None
    for m in STRONG.finditer(head):
        pass
    if not m:
        return False
    between = head[m.end():]
    # only list separators and further "N "text"" items since the strong hit
    rest = re.sub(r'\d{1,5}\s+"[^"\n]*"', '', between)
    rest = re.sub(r'\((?:caption|\w+ \d+\.\d+)\)', '', rest)
    return re.fullmatch(r'[\s,;]*(?:(?:and|or)\s*)?[\s,;]*', rest) is not None


def choose(id_, hits, verbose):
    texts = collections.OrderedDict()
    for h in hits:
        texts.setdefault(h.text, []).append(h)
    if len(texts) <= 1:
        return (OVERRIDES.get(id_) or next(iter(texts))), False
    if id_ in OVERRIDES:
        return OVERRIDES[id_], True
    # Prefer the texts given by the subsystem's own sections over the
    # summaries of neighbouring services (sections 0.N) and the overview.
    def rank(item):
        text, hs = item
        own = sum(1 for h in hs if not h.section.startswith('0.') and h.section != '-')
        strong = sum(1 for h in hs if h.kind in ('strong', 'table'))
        return (own, strong, len(hs))
    ranked = sorted(texts.items(), key=rank, reverse=True)
    return ranked[0][0], True


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument('docs')
    ap.add_argument('-o', '--output', default=os.path.join(
        os.path.dirname(os.path.abspath(__file__)), '..', 'core', 'messages.tsv'))
    ap.add_argument('-v', '--verbose', action='store_true')
    args = ap.parse_args()

    files = sorted(f for f in glob.glob(os.path.join(args.docs, '*.md'))
                   if os.path.basename(f) != 'overview.md')
    overview = os.path.join(args.docs, 'overview.md')
    if os.path.exists(overview):
        files.append(overview)
    by_id = collections.defaultdict(list)
    for f in files:
        for h in scan(f):
            by_id[h.id].append(h)
    for id_, text in EXTRA.items():
        by_id.setdefault(id_, [])

    table = {}
    conflicts = 0
    for id_ in sorted(by_id):
        hits = by_id[id_]
        if id_ in EXTRA and id_ not in OVERRIDES:
            table[id_] = EXTRA[id_]
            continue
        text, conflict = choose(id_, hits, args.verbose)
        table[id_] = text
        if conflict:
            conflicts += 1
            how = 'override' if id_ in OVERRIDES else 'ranked'
            print(f"conflict {id_}: chose {text!r} ({how})", file=sys.stderr)
            seen = set()
            for h in hits:
                if (h.text, h.where()) in seen:
                    continue
                seen.add((h.text, h.where()))
                print(f"    {h.text!r:60} {h.where()} {h.kind}", file=sys.stderr)

    with open(args.output, 'w', encoding='utf-8') as out:
        out.write('# id<TAB>text; \\n \\r \\t \\\\ are escapes. Generated by scripts/gather_messages.py\n')
        for id_ in sorted(table):
            out.write(f"{id_}\t{tsv_escape(table[id_])}\n")
    unresolved = sum(1 for i in by_id if i not in OVERRIDES and i not in EXTRA
                     and len({h.text for h in by_id[i]}) > 1)
    print(f"{len(table)} ids, {conflicts} conflicts, {unresolved} settled by ranking",
          file=sys.stderr)


if __name__ == '__main__':
    main()
