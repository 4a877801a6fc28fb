#!/usr/bin/env python3
"""Fails on a routine of the program that only tests call.

A function, method or class defined in program code (every source outside
tests/, bench/, fuzz/ and build folders) that the program never reaches, but
that a test, benchmark or fuzz target calls, is built and tested for nothing:
either a step of the program should call it (in place of a copy of its own),
or it goes with its tests. Each such name must be in the allow-list file,
under a reason.

Reaching is followed by name through the program: a routine is reached when a
reached routine's body (or code outside any routine: a table, a global's
initialiser, a macro) calls it, takes its address or hands it on by name.
`main` is where reaching starts. A class is reached when reached code names
it; its constructors, destructor and overrides then are too. A routine called
only by routines that the program never reaches is not reached either.
Names are matched, not types: two routines of one name are reached together
(a call `Class::Name(` reaches only that class's routine), so a name the
program calls anywhere hides every routine of that name.

The allow-list holds one name a line, `Name` or `Class::Name` (a class is
listed by its name). A line `# reason` starts a group and gives the reason
for every name under it until the next reason; a name may instead carry its
own reason after it (`Name  # reason`). A name without a reason fails, and so
does a listed name the program now reaches or that no longer exists (the list
keeps no stale lines).

Usage: check_tests_only.py <allow-list> <source root> [--list]
  --list prints every routine only tests call, listed or not, with its file.
  --why NAME prints how the program reaches the routines of that name.
"""
import bisect
import collections
import os
import re
import sys

SOURCE_EXT = ('.cpp', '.cc', '.cxx', '.h', '.hpp', '.hh', '.c', '.mm')
NON_PROGRAM = ('tests', 'bench', 'fuzz')
SKIPPED = {'.git', 'resources', 'docs', 'cmake'}

# Words after which a name followed by `(` is called, not declared.
EXPR_WORDS = {
    'return', 'co_return', 'co_await', 'co_yield', 'else', 'case', 'throw', 'new', 'delete', 'sizeof',
    'alignof', 'typeid', 'decltype', 'noexcept', 'not', 'and', 'or', 'xor', 'bitand', 'bitor', 'do',
    'emit', 'Q_EMIT', 'goto', 'default', 'static_assert', 'assert', 'Q_ASSERT',
}
KEYWORDS = {
    'if', 'for', 'while', 'switch', 'catch', 'return', 'sizeof', 'alignof', 'decltype', 'typeid', 'new',
    'delete', 'throw', 'static_cast', 'dynamic_cast', 'reinterpret_cast', 'const_cast', 'operator',
    'template', 'typename', 'class', 'struct', 'union', 'enum', 'namespace', 'using', 'const', 'static',
    'inline', 'virtual', 'explicit', 'friend', 'constexpr', 'consteval', 'constinit', 'extern', 'mutable',
    'volatile', 'void', 'int', 'char', 'bool', 'short', 'long', 'float', 'double', 'unsigned', 'signed',
    'auto', 'this', 'true', 'false', 'nullptr', 'public', 'private', 'protected', 'override', 'final',
    'noexcept', 'do', 'else', 'case', 'default', 'break', 'continue', 'goto', 'try', 'typedef',
    'static_assert', 'alignas', 'thread_local', 'register', 'co_await', 'co_return', 'co_yield',
    'requires', 'concept', 'wchar_t', 'char8_t', 'char16_t', 'char32_t', 'and', 'or', 'not', 'xor',
    'defined', 'emit', 'Q_EMIT', 'signals', 'slots', 'Q_SIGNALS', 'Q_SLOTS', 'Q_OBJECT',
}
TRAILER = {'const', 'noexcept', 'override', 'final', 'volatile', '&', '&&', 'throw', 'try', 'mutable'}

STRIP = re.compile(r'//[^\n]*|/\*.*?\*/|R"([^(\s]*)\((?:.|\n)*?\)\1"|"(?:\\.|[^"\\\n])*"|'
                   r"'(?:\\.|[^'\\\n])*'", re.S)
TOKEN = re.compile(r'[A-Za-z_]\w*|\d[\w.]*|::|->|&&|\|\||<<=|>>=|<=|>=|==|!=|\+\+|--|[^\s\w]')
PREPROC = re.compile(r'^[ \t]*#(?:[^\n\\]|\\\n|\\.)*', re.M)


def blank(m):
    return re.sub(r'[^\n]', ' ', m.group(0))


def strip(text):
    """Comments and literals blanked out, line breaks kept."""
    return STRIP.sub(lambda m: blank(m) if not m.group(0).startswith('"') and not m.group(0).startswith("'")
                     and not m.group(0).startswith('R"') else '""' + blank(m)[2:], text)


def foreign(qualifier):
    """A qualifier naming the standard library's or Qt's own classes and namespaces."""
    return qualifier in ('std', 'Qt', 'chrono', 'filesystem') or re.match(r'Q[A-Z]', qualifier) is not None


def is_ident(tok):
    return tok is not None and (tok[0].isalpha() or tok[0] == '_')


class Unit:
    """One source file: tokens, the routines it defines, and the names each part of it uses."""

    def __init__(self, path, text):
        self.path = path
        text = strip(text)
        self.macros = [(m.start(), m.end()) for m in PREPROC.finditer(text)]
        self.macro_starts = [a for a, b in self.macros]
        toks, pos = [], []
        for m in TOKEN.finditer(text):
            toks.append(m.group(0))
            pos.append(m.start())
        self.toks, self.pos = toks, pos
        self.match = self.pair_brackets()

    def pair_brackets(self):
        match, stack = {}, []
        opener = {')': '(', ']': '[', '}': '{'}
        for i, t in enumerate(self.toks):
            if t in '([{' and len(t) == 1:
                stack.append(i)
            elif t in opener and len(t) == 1:
                while stack and self.toks[stack[-1]] != opener[t]:
                    stack.pop()
                if stack:
                    match[stack.pop()] = i
        return match

    def in_macro(self, i):
        p = self.pos[i]
        k = bisect.bisect_right(self.macro_starts, p) - 1
        return k >= 0 and p < self.macros[k][1]


def back_over_template(toks, j):
    """Index of the token before a `<...>` that ends at j (a `>`), or None."""
    depth = 0
    while j >= 0:
        t = toks[j]
        if t == '>':
            depth += 1
        elif t == '>>':
            depth += 2
        elif t == '<':
            depth -= 1
            if depth == 0:
                return j - 1
        elif t in (';', '{', '}', '(', ')', '&&', '||', '=', '?'):
            return None
        j -= 1
    return None


def declares(toks, j):
    """Whether the tokens ending at j are a declaration's type (so the name after them is declared)."""
    t = toks[j] if j >= 0 else None
    if t is None:
        return False
    if t in ('*', '&', '&&'):
        k = j
        while k >= 0 and toks[k] in ('*', '&', '&&', 'const'):
            k -= 1
        if k < 0:
            return False
        return declares_type_end(toks, k)
    if t == '>':
        return declares_type_end(toks, j)
    if is_ident(t):
        if t in EXPR_WORDS:
            return False
        return True
    return False


def declares_type_end(toks, k):
    """Whether a type ends at k and starts where a declaration can start."""
    t = toks[k]
    if t == '>':
        k = back_over_template(toks, k)
        if k is None or k < 0 or not is_ident(toks[k]):
            return False
    elif not is_ident(toks[k]) or toks[k] in EXPR_WORDS:
        return False
    # back over a qualified name and the words before it
    while k >= 0:
        t = toks[k]
        if is_ident(t):
            if t in EXPR_WORDS:
                return False
            k -= 1
        elif t == '::':
            k -= 1
        elif t == '>':
            k = back_over_template(toks, k)
            if k is None:
                return False
        else:
            break
    before = toks[k] if k >= 0 else None
    return before in (None, ';', '{', '}', ':', ')', '(', ',', '#')


def scan(units):
    classes = {}        # class name -> list of (unit, open brace index, close index)
    bases = collections.defaultdict(set)
    made = set()        # classes defined and instantiated in one declaration
    for u in units:
        toks = u.toks
        for i, t in enumerate(toks):
            if t not in ('class', 'struct') or i + 1 >= len(toks):
                continue
            if i > 0 and toks[i - 1] in ('enum', 'friend'):
                continue
            k = i + 1
            while k + 1 < len(toks) and is_ident(toks[k]) and is_ident(toks[k + 1]) and toks[k + 1] != 'final':
                k += 1
            if k >= len(toks) or not is_ident(toks[k]):
                continue
            name = toks[k]
            k += 1
            if k < len(toks) and toks[k] == 'final':
                k += 1
            if k < len(toks) and toks[k] == ':':
                m = k + 1
                while m < len(toks) and toks[m] not in ('{', ';'):
                    if is_ident(toks[m]) and toks[m] not in ('public', 'private', 'protected', 'virtual'):
                        if m + 1 < len(toks) and toks[m + 1] != '::':
                            bases[name].add(toks[m])
                    m += 1
                k = m
            if k < len(toks) and toks[k] == '{' and k in u.match:
                classes.setdefault(name, []).append((u, k, u.match[k]))
                end = u.match[k]
                # `struct T { ... } instance;` makes one where it stands
                if end + 1 < len(toks) and is_ident(toks[end + 1]):
                    made.add(name)
    return classes, bases, made


class Program:
    def __init__(self, units):
        self.units = units
        self.classes, self.bases, self.made = scan(units)
        self.funcs = collections.defaultdict(set)      # (class, name) -> files
        self.uses = collections.defaultdict(set)       # node -> names / ('q', class, name) used
        self.root = set()
        self.overrides = collections.defaultdict(set)  # class -> its override and virtual names
        self.virtual = set()
        self.namespaces = set()
        for u in units:
            self.read(u)

    def read(self, u):
        toks, match = u.toks, u.match
        n = len(toks)
        class_ranges = sorted((a, b, name) for name, rs in self.classes.items() for uu, a, b in rs if uu is u)
        class_of = [None] * n
        for a, b, name in sorted(class_ranges, key=lambda r: r[0] - r[1]):
            class_of[a + 1:b] = [name] * (b - a - 1)
        for i in range(n):
            if toks[i] == 'namespace' and i + 1 < n and is_ident(toks[i + 1]):
                self.namespaces.add(toks[i + 1])
        # pass 1: routines defined here, with their bodies; names declared as variables
        bodies = []   # (open, close, node)
        headers = []  # (first, last, node): a routine's name, parameters and trailer
        variables = set()
        decl_tokens = set()
        i = 0
        while i < n:
            t = toks[i]
            if not is_ident(t) or t in KEYWORDS or (i > 0 and toks[i - 1] in ('.', '->')):
                i += 1
                continue
            # the whole qualified name
            start = i
            while start >= 2 and toks[start - 1] == '::' and is_ident(toks[start - 2]):
                start -= 2
            if i + 1 < n and toks[i + 1] == '::':
                i += 1
                continue
            name = t
            quals = [toks[k] for k in range(start, i, 2)]
            prev_i = start - 1
            tilde = prev_i >= 0 and toks[prev_i] == '~'
            if tilde:
                prev_i -= 1
            j = i + 1
            if j < n and toks[j] == '<':
                depth, k = 0, j
                while k < n and k - j < 40:
                    if toks[k] == '<':
                        depth += 1
                    elif toks[k] == '>':
                        depth -= 1
                    elif toks[k] == '>>':
                        depth -= 2
                    elif toks[k] in (';', '{', '}'):
                        break
                    if depth <= 0:
                        break
                    k += 1
                if depth <= 0 and k + 1 < n and toks[k + 1] == '(':
                    j = k + 1
            prev = toks[prev_i] if prev_i >= 0 else None
            in_class = class_of[i]
            is_ctor = (tilde or (quals and quals[-1] == name) or
                       (in_class == name and prev in (None, ';', '{', '}', ':', 'explicit', 'inline',
                                                      'constexpr')))
            if j < n and toks[j] == '(' and j in match and (is_ctor or declares(toks, prev_i)) \
                    and not u.in_macro(i):
                close = match[j]
                k = close + 1
                is_override = False
                while k < n and (toks[k] in TRAILER or (is_ident(toks[k]) and toks[k].startswith('Q_DECL'))):
                    if toks[k] in ('override', 'final'):
                        is_override = True
                    if toks[k] in ('noexcept', 'throw') and k + 1 < n and toks[k + 1] == '(':
                        k = match.get(k + 1, k + 1)
                    k += 1
                if k < n and toks[k] == '->':
                    while k < n and toks[k] not in ('{', ';', '='):
                        k += 1
                owner = None
                if tilde:
                    owner = quals[-1] if quals else in_class
                elif quals and quals[-1] in self.classes:
                    owner = quals[-1]
                elif not quals:
                    owner = in_class
                key_name = ('~' + name) if tilde else name
                node = (owner or '', key_name)
                # specifiers before the name
                m = prev_i
                is_virtual = False
                while m >= 0 and toks[m] not in (';', '{', '}', ':', ')'):
                    if toks[m] == 'virtual':
                        is_virtual = True
                    m -= 1
                body = None
                if k < n and toks[k] == '{':
                    body = k
                elif k < n and toks[k] == ':' and is_ctor:
                    m = k + 1
                    while m < n:
                        if toks[m] in ('(', '{') and m in match:
                            if toks[m] == '{' and m > 0 and toks[m - 1] in (')', '}', ':', ','):
                                if toks[m - 1] != ',':
                                    body = m
                                    break
                            m = match[m] + 1
                            continue
                        if toks[m] == ';':
                            break
                        m += 1
                elif k < n and toks[k] in (';', '=', ','):
                    pass
                else:
                    i += 1
                    continue
                if is_override and owner:
                    self.overrides[owner].add(key_name)
                if is_virtual:
                    self.virtual.add(name)
                for q in range(start, j):
                    decl_tokens.add(q)
                headers.append((start, body if body is not None else k, node))
                if body is not None and body in match:
                    self.funcs[node].add(u.path)
                    bodies.append((body, match[body], node))
                elif toks[k] == ';' and in_class is None and not quals and owner is None:
                    pass
                i = j
                continue
            # a variable or parameter of this name
            if j < n and toks[j] in (';', ',', ')', '=', '[', '{', ':') and name not in self.classes and \
                    (declares(toks, prev_i) or prev in ('class', 'struct', 'enum',
                                                                               'union', 'namespace')):
                if prev not in ('class', 'struct', 'enum', 'union', 'namespace'):
                    variables.add(name)
                decl_tokens.add(i)
            i += 1
        body_of = [None] * n
        for a, b, nd in sorted(bodies, key=lambda r: r[0] - r[1]):
            body_of[a + 1:b] = [nd] * (b - a - 1)
        for a, b, nd in headers:
            for q in range(a, min(b, n)):
                if body_of[q] is None:
                    body_of[q] = nd
        # pass 2: every use, charged to the innermost body around it
        for i in range(n):
            t = toks[i]
            if not is_ident(t) or t in KEYWORDS or i in decl_tokens:
                continue
            if i + 1 < n and toks[i + 1] == '::':
                if t in self.classes and not (i > 0 and toks[i - 1] in ('class', 'struct')):
                    # `Class::member` names the class
                    used = t
                else:
                    continue
            else:
                prev = toks[i - 1] if i > 0 else None
                nxt = toks[i + 1] if i + 1 < n else None
                quals = []
                s = i
                while s >= 2 and toks[s - 1] == '::' and is_ident(toks[s - 2]):
                    quals.insert(0, toks[s - 2])
                    s -= 2
                before = toks[s - 1] if s > 0 else None
                if prev == '~' or before in ('class', 'struct', 'enum', 'union', 'friend', 'namespace', 'goto'):
                    continue
                called = nxt == '(' or nxt == '<' or nxt == '{'
                if before in ('.', '->') and not called:
                    continue
                if not called and t not in self.classes and t in variables and before != '&':
                    continue
                used = t
                if quals and quals[-1] in self.classes:
                    used = ('q', quals[-1], t)
                elif quals and foreign(quals[-1]) and t not in self.classes:
                    continue
                elif not quals and (before not in ('.', '->') or (before == '->' and toks[s - 2] == 'this')):
                    # unqualified inside a class's own routine: that class's (or its bases') routine first
                    owner = body_of[i][0] if body_of[i] and body_of[i][0] != 'class' else class_of[i]
                    if owner and owner in self.classes and t not in self.classes:
                        used = ('q', owner, t)
            node = body_of[i]
            if node is None:
                cls = class_of[i]
                node = ('class', cls) if cls else None
            if node is None:
                self.root.add(used)
            else:
                self.uses[node].add(used)

    def resolve(self, used):
        """Nodes a use reaches."""
        if isinstance(used, tuple):
            _, cls, name = used
            seen, todo = set(), [cls]
            while todo:
                c = todo.pop()
                if c in seen:
                    continue
                seen.add(c)
                if (c, name) in self.funcs:
                    return [(c, name)]
                todo.extend(self.bases.get(c, ()))
            used = name
        out = list(self.by_name.get(used, ()))
        if used in self.classes:
            out.append(('class', used))
        return out

    def reach(self, roots, by_class=True):
        self.by_name = collections.defaultdict(list)
        for node in self.funcs:
            self.by_name[node[1]].append(node)
        self.came_from = {}
        seen = set()
        todo = []
        for r in roots:
            todo.extend((nd, ('root', r)) for nd in self.resolve(r))
        waiting = collections.defaultdict(list)   # class -> its routines reached before the class was
        while todo:
            node, parent = todo.pop()
            if node in seen:
                continue
            if by_class and node[0] and node[0] != 'class' and node[0] in self.classes and ('class', node[0]) not in seen \
                    and node[1] not in (node[0], '~' + node[0]):
                # a class's routine runs only on an object (or through a name) of a class the program has
                waiting[node[0]].append((node, parent))
                continue
            seen.add(node)
            self.came_from[node] = parent
            if node[0] == 'class':
                todo.extend(waiting.pop(node[1], ()))
            for used in self.uses.get(node, ()):
                todo.extend((nd, node) for nd in self.resolve(used))
            if node[0] == 'class':
                c = node[1]
                for m in self.overrides.get(c, ()):
                    todo.append(((c, m), node))
                todo.append(((c, c), node))
                todo.append(((c, '~' + c), node))
                for b in self.bases.get(c, ()):
                    if b in self.classes:
                        todo.append((('class', b), node))
        return seen


def walk(root):
    for dirpath, dirnames, filenames in os.walk(root):
        rel = os.path.relpath(dirpath, root)
        top = rel.split(os.sep)[0]
        dirnames[:] = [d for d in dirnames
                       if not (rel == '.' and (d in SKIPPED or d.startswith('build') or d.startswith('.')))]
        for f in filenames:
            if f.endswith(SOURCE_EXT):
                yield os.path.join(rel, f) if rel != '.' else f, top


def read_allow(path):
    """{name: reason}, and the lines that fail."""
    allowed, errors = {}, []
    reason = None
    with open(path) as f:
        for number, line in enumerate(f, 1):
            text = line.strip()
            if not text:
                continue
            if text.startswith('#'):
                reason = text.lstrip('#').strip() or None
                continue
            name, _, own = text.partition('#')
            name = name.strip()
            why = own.strip() or reason
            if not why:
                errors.append('%s:%d: %s has no reason' % (path, number, name))
            if name in allowed:
                errors.append('%s:%d: %s is listed twice' % (path, number, name))
            allowed[name] = why
    return allowed, errors


def find(root, why=None):
    program, others = [], []
    for rel, top in walk(root):
        with open(os.path.join(root, rel), errors='replace') as f:
            text = f.read()
        (others if top in NON_PROGRAM else program).append((rel, text))
    units = [Unit(p, t) for p, t in program]
    prog = Program(units)
    roots = set(prog.root) | {'main'} | prog.made
    live = prog.reach(roots)
    if why:
        for node in sorted(live):
            if node[1] == why or (node[0] + '::' + node[1]) == why:
                chain = [node]
                while chain[-1] in prog.came_from and chain[-1][0] != 'root' and len(chain) < 40:
                    chain.append(prog.came_from[chain[-1]])
                print(' <- '.join('::'.join(x for x in c if x) for c in chain))
    test_roots = set()
    for rel, text in others:
        test_roots.update(t for t in TOKEN.findall(strip(text)) if is_ident(t))
        # a routine a test looks up by its name (an exported symbol)
        test_roots.update(re.findall(r'"([A-Za-z_]\w*)"', text))
    tested = prog.reach(test_roots, by_class=False)
    hits = {}
    for node in tested - live:
        cls, name = node
        if cls == 'class':
            # a class is a routine when it has routines of its own
            if any(f[0] == name for f in prog.funcs):
                hits[name] = sorted(u.path for u, a, b in prog.classes[name])[0]
            continue
        if node not in prog.funcs or name == 'main':
            continue
        label = name if not cls else (cls if name in (cls, '~' + cls) else cls + '::' + name)
        hits[label] = sorted(prog.funcs[node])[0]
    # a class listed stands for its members
    for label in list(hits):
        if '::' in label and label.split('::')[0] in hits:
            del hits[label]
    return hits


def main(argv):
    if len(argv) < 3:
        print(__doc__)
        return 2
    allow_path, root = argv[1], argv[2]
    why = argv[argv.index('--why') + 1] if '--why' in argv else None
    hits = find(root, why)
    if '--list' in argv:
        for label in sorted(hits, key=str.lower):
            print('%-48s %s' % (label, hits[label]))
    allowed, errors = read_allow(allow_path)
    for label in sorted(hits, key=str.lower):
        if label not in allowed:
            errors.append('%s (%s) is called only by tests: call it where the program does this, remove it '
                          'with its tests, or list it in %s with the reason' % (label, hits[label], allow_path))
    for name in sorted(allowed):
        if name not in hits:
            errors.append('%s is listed in %s but the program calls it or it is gone: take it off the list'
                          % (name, allow_path))
    print('%d routines of program code are called only by tests (%d listed)' %
          (len(hits), len([h for h in hits if h in allowed])))
    for e in errors:
        print(e)
    return 1 if errors else 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
