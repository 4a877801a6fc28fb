#!/usr/bin/env python3
"""Holds every source folder's includes to the dependencies its CMake target declares.

Usage: scripts/check_layers.py LAYERS_FILE [ROOT]

LAYERS_FILE is written by CMake (<build>/layers.txt): one line per source
folder, "folder target rank dep,dep,..." (ranks: cmake/vx_ranks.cmake, low
is low in the layers). A file in a folder may include headers
of its own folder and of the folders whose targets its target reaches through
its declared dependencies (CMake passes them on); a dependency written as a
path ("core/shared_records.h") allows that one header-only file. Anything
else fails:
  - an include of a folder whose target is not among those dependencies;
  - an include of a repository folder that is no declared layer (tests/, apps/);
  - Qt headers in a logic folder (only ui/ folders and the folders inside
    them use Qt);
  - a declared dependency or an include of a target of a higher rank;
  - a cycle among the declared dependencies;
  - a cycle among folders: includes between two sibling folders (two
    top-level folders, or two folders inside one) that point both ways,
    directly or round a loop, even where each include is allowed by rank;
  - a relative include ("../x.h", "./x.h", or "sub/x.h" found beside the
    including file): every include names its folder from the repository's root;
  - a top-level folder whose logic folders (ui/ folders aside) have more
    than one rank;
  - a docs/ARCHITECTURE.md (when ROOT has one) whose rank table puts a
    library at another rank than cmake/vx_ranks.cmake, lists one that is no
    library, or leaves one out (a "*_ui" in the windows' row stands for the
    ui/ libraries of that rank), or whose list of top-level folders "in
    include order, lowest first" leaves one out or puts a folder before one
    it includes.
"""
import os
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^">]+)[">]')
QT_HEADER = re.compile(r'^Q[A-Za-z]*(/|$)')
SOURCE_EXT = ('.h', '.hpp', '.cpp', '.cc')


def read_layers(path):
    folder_target, deps, headers, ranks = {}, {}, {}, {}
    with open(path) as f:
        for line in f:
            parts = line.split()
            if not parts:
                continue
            folder, target = parts[0], parts[1]
            folder_target[folder] = target
            ranks[target] = int(parts[2])
            listed = [d for d in (parts[3].split(',') if len(parts) > 3 else []) if d]
            deps[target] = [d for d in listed if '/' not in d]
            headers[target] = {d for d in listed if '/' in d}
    # Only dependencies on declared folders matter (Qt, Threads and the like are outside).
    for t in deps:
        deps[t] = [d for d in deps[t] if d in deps]
    return folder_target, deps, headers, ranks


def find_cycle(deps):
    state, stack = {}, []

    def visit(t):
        state[t] = 1
        stack.append(t)
        for d in deps[t]:
            if state.get(d) == 1:
                return stack[stack.index(d):] + [d]
            if d not in state:
                cycle = visit(d)
                if cycle:
                    return cycle
        stack.pop()
        state[t] = 2
        return None

    for t in sorted(deps):
        if t not in state:
            cycle = visit(t)
            if cycle:
                return cycle
    return None


def reach(deps, target):
    seen, todo = {target}, [target]
    while todo:
        for d in deps[todo.pop()]:
            if d not in seen:
                seen.add(d)
                todo.append(d)
    return seen


def check_document(doc, folder_target, ranks, top_edges):
    """The rank table and the include order of docs/ARCHITECTURE.md against the build's layers."""
    errors = []
    name = 'docs/ARCHITECTURE.md'
    with open(doc, encoding='utf-8') as f:
        text = f.read()
    listed = {}  # target -> ranks of the rows that name it
    wildcard = set()  # ranks whose row says "*_ui"
    for line in text.splitlines():
        cells = [c.strip() for c in line.strip().strip('|').split('|')] if line.startswith('|') else []
        if len(cells) < 3 or not cells[0].isdigit():
            continue
        rank = int(cells[0])
        for token in re.findall(r'`([^`]+)`', '|'.join(cells[2:])):
            if token == '*_ui':
                wildcard.add(rank)
            elif token in ranks:
                listed.setdefault(token, []).append(rank)
            elif re.fullmatch(r'vx\w+', token):
                errors.append('%s names %s at rank %d: no such library' % (name, token, rank))
    for target in sorted(ranks):
        where = listed.get(target, [])
        if not where:
            if not (target.endswith('_ui') and ranks[target] in wildcard):
                errors.append('%s leaves %s (rank %d) out of its rank table' % (name, target, ranks[target]))
        elif any(r != ranks[target] for r in where):
            errors.append('%s puts %s at rank %s; its rank is %d' %
                          (name, target, ', '.join(str(r) for r in where), ranks[target]))
    m = re.search(r'in\s+include\s+order,\s+lowest\s+first[^:]*:(.*?)(?:\.\s|\.$)', text, re.S)
    if not m:
        errors.append('%s has no list of top-level folders "in include order, lowest first"' % name)
        return errors
    order = re.findall(r'`([^`/]+)`', m.group(1))
    tops = {f.split('/')[0] for f in folder_target}
    for top in sorted(tops - set(order)):
        errors.append('%s leaves the top-level folder %s out of its include order' % (name, top))
    place = {t: i for i, t in enumerate(order)}
    for a in sorted(top_edges):
        for b, where in sorted(top_edges[a].items()):
            if a in place and b in place and place[b] > place[a]:
                errors.append('%s lists %s before %s, which it includes (%s)' % (name, a, b, where))
    return errors


def main(argv):
    if len(argv) < 2:
        print(__doc__.strip())
        return 2
    root = os.path.abspath(argv[2] if len(argv) > 2 else os.path.join(os.path.dirname(__file__), '..'))
    folder_target, deps, headers, ranks = read_layers(argv[1])
    target_folders = {}
    for folder, target in folder_target.items():
        target_folders.setdefault(target, []).append(folder)
    top_dirs = {d for d in os.listdir(root) if os.path.isdir(os.path.join(root, d)) and not d.startswith('.')}

    errors = []
    cycle = find_cycle(deps)
    if cycle:
        errors.append('declared dependencies form a cycle: ' + ' -> '.join(cycle))

    for target in sorted(deps):
        for d in deps[target]:
            if ranks[d] > ranks[target]:
                errors.append('%s (rank %d) declares %s of the higher rank %d' % (target, ranks[target], d, ranks[d]))

    # Logic folders of one top-level folder share one rank.
    top_ranks = {}
    for folder, target in folder_target.items():
        if 'ui' not in folder.split('/'):
            top_ranks.setdefault(folder.split('/')[0], {}).setdefault(ranks[target], []).append(folder)
    for top in sorted(top_ranks):
        if len(top_ranks[top]) > 1:
            bands = '; '.join('%d: %s' % (r, ', '.join(sorted(f))) for r, f in sorted(top_ranks[top].items()))
            errors.append('%s/ holds logic folders of more than one rank (%s)' % (top, bands))

    checked = 0
    # Includes between sibling folders: parent -> {child: {child: first place}}.
    siblings = {}
    # Includes between top-level folders: folder -> {included folder: first place}.
    top_edges = {}
    for folder, target in sorted(folder_target.items()):
        path = os.path.join(root, folder)
        if not os.path.isdir(path):
            continue
        allowed = reach(deps, target)
        logic = 'ui' not in folder.split('/')
        for name in sorted(os.listdir(path)):
            if not name.endswith(SOURCE_EXT):
                continue
            rel = folder + '/' + name
            with open(os.path.join(path, name), encoding='utf-8', errors='replace') as f:
                for number, line in enumerate(f, 1):
                    m = INCLUDE.match(line)
                    if not m:
                        continue
                    kind, inc = m.groups()
                    where = '%s:%d: ' % (rel, number)
                    if kind == '<':
                        if logic and QT_HEADER.match(inc):
                            errors.append(where + 'logic folder includes Qt header <%s>' % inc)
                        continue
                    inc_dir = os.path.dirname(inc)
                    if not inc_dir:
                        continue  # a file beside it or a generated one
                    first = inc.split('/')[0]
                    if first in ('.', '..') or (first not in top_dirs and
                                                os.path.exists(os.path.join(path, inc))):
                        errors.append(where + 'relative include "%s": name it from the repository\'s root' % inc)
                        continue
                    checked += 1
                    owner = folder_target.get(inc_dir)
                    if owner is None:
                        if inc.split('/')[0] in top_dirs:
                            errors.append(where + '"%s" is in no declared layer folder' % inc)
                        continue
                    a, b = folder.split('/'), inc_dir.split('/')
                    i = 0
                    while i < min(len(a), len(b)) and a[i] == b[i]:
                        i += 1
                    if a[0] != b[0]:
                        top_edges.setdefault(a[0], {}).setdefault(b[0], where + '"%s"' % inc)
                    if i < len(a) and i < len(b):
                        edges = siblings.setdefault('/'.join(a[:i]), {})
                        edges.setdefault(a[i], {}).setdefault(b[i], where + '"%s"' % inc)
                    if ranks[owner] > ranks[target]:
                        errors.append(where + '"%s" belongs to %s of the higher rank %d (%s has %d)' %
                                      (inc, owner, ranks[owner], target, ranks[target]))
                    elif owner not in allowed and inc not in headers[target]:
                        errors.append(where + '"%s" belongs to %s, which %s does not declare' % (inc, owner, target))

    for parent in sorted(siblings):
        edges = siblings[parent]
        graph = {n: sorted(edges.get(n, {})) for n in set(edges) | {m for e in edges.values() for m in e}}
        cycle = find_cycle(graph)
        if cycle:
            prefix = parent + '/' if parent else ''
            steps = ['%s%s -> %s%s (%s)' % (prefix, x, prefix, y, edges[x][y]) for x, y in zip(cycle, cycle[1:])]
            errors.append('folders include each other in a cycle: ' + '; '.join(steps))

    doc = os.path.join(root, 'docs', 'ARCHITECTURE.md')
    if os.path.exists(doc):
        errors.extend(check_document(doc, folder_target, ranks, top_edges))

    for e in errors:
        print('layer check: ' + e)
    if errors:
        print('layer check: FAILED, %d undeclared or upward include(s) or dependencies, or cycle(s)' % len(errors))
        return 1
    print('layer check: %d folders, %d includes, all declared and none upward' % (len(folder_target), checked))
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
