#!/usr/bin/env python3
"""Sorts a library's .cpp files into batches whose names cannot meet.

A batch is one generated file that includes several sources, so names with
internal linkage (anonymous namespace, static, namespace-scope const) and
types or variables defined at namespace scope end up in one translation unit.
Two files go into one batch only when no name one of them defines there is
defined by the other or declared by a project header the other includes.
A file that leaves macros or a using-directive behind goes last in its batch,
and a batch holds at most one such file.

Usage: unity_batches.py <project root> <out dir> <target> <first index>
                        <batch size> <source>...
Writes <out dir>/batch_<n>.cpp (only when its text changes) and prints the
batch files, one per line.
"""
import os
import re
import sys

IDENT = re.compile(r"[A-Za-z_]\w*")
INCLUDE = re.compile(r'^\s*#\s*include\s*"([^"]+)"', re.M)
DEFINE = re.compile(r"^\s*#\s*define\s+([A-Za-z_]\w*)", re.M)
UNDEF = re.compile(r"^\s*#\s*undef\s+([A-Za-z_]\w*)", re.M)
KEYWORDS = set("""
alignas alignof and asm auto bool break case catch char char16_t char32_t
char8_t class co_await co_return co_yield concept const consteval constexpr
constinit const_cast continue decltype default delete do double dynamic_cast
else enum explicit export extern false float for friend goto if inline int
long mutable namespace new noexcept not nullptr operator or private protected
public register reinterpret_cast requires return short signed sizeof static
static_assert static_cast struct switch template this thread_local throw true
try typedef typeid typename union unsigned using virtual void volatile
wchar_t while final override std size_t uint8_t uint16_t uint32_t uint64_t
int8_t int16_t int32_t int64_t
""".split())


def strip_code(text):
    """Removes comments, string and character literals and preprocessor lines."""
    out = []
    i, n = 0, len(text)
    at_line_start = True
    while i < n:
        c = text[i]
        if at_line_start and c == "#":
            # Skip the directive with its continuation lines.
            while i < n and text[i] != "\n":
                if text[i] == "\\" and i + 1 < n and text[i + 1] == "\n":
                    i += 1
                i += 1
            continue
        if c == "/" and text.startswith("//", i):
            while i < n and text[i] != "\n":
                i += 1
            continue
        if c == "/" and text.startswith("/*", i):
            end = text.find("*/", i + 2)
            i = n if end < 0 else end + 2
            out.append(" ")
            continue
        if c == "R" and text.startswith('R"', i) and (i == 0 or not (text[i - 1].isalnum() or text[i - 1] == "_")):
            m = re.match(r'R"([^(\s]*)\(', text[i:])
            if m:
                close = ")" + m.group(1) + '"'
                end = text.find(close, i + m.end())
                i = n if end < 0 else end + len(close)
                out.append('""')
                continue
        if c == '"' or (c == "'" and not (i > 0 and text[i - 1].isalnum())):
            q = c
            i += 1
            while i < n and text[i] != q:
                if text[i] == "\\":
                    i += 1
                elif text[i] == "\n":
                    break
                i += 1
            i += 1
            out.append('""' if q == '"' else "0")
            continue
        if c == "\n":
            at_line_start = True
        elif not c.isspace():
            at_line_start = False
        out.append(c)
        i += 1
    return "".join(out)


def declared_name(stmt):
    """The name a namespace-scope declaration introduces, or None."""
    s = re.sub(r"\s+", " ", stmt).strip()
    if not s:
        return None
    s = re.sub(r"^template ?<.*?> ?", "", s)
    m = re.match(r"(?:typedef .*?)\b([A-Za-z_]\w*) ?(?:\[.*\])?$", s)
    if s.startswith("typedef") and m:
        return m.group(1)
    m = re.match(r"using ([A-Za-z_]\w*) ?=", s)
    if m:
        return m.group(1)
    if s.startswith("using ") or s.startswith("static_assert") or s.startswith("extern \"") or s.startswith("friend"):
        return None
    m = re.match(r"(?:(?:struct|class|union|enum(?: class| struct)?) )(?:alignas\(.*?\) )?([A-Za-z_]\w*)", s)
    if m and "(" not in s.split(m.group(1), 1)[0]:
        rest = s[m.end():].lstrip()
        if rest == "" or rest[0] in ":{" or rest.startswith("final"):
            return m.group(1)
    # Function or variable: the identifier before the first '(', '=', '[', '{' at top level.
    depth = 0
    cut = len(s)
    for k, ch in enumerate(s):
        if ch == "<":
            depth += 1
        elif ch == ">":
            depth = max(0, depth - 1)
        elif depth == 0 and ch in "(=[{;":
            cut = k
            break
    head = s[:cut]
    if "operator" in head:
        return None
    names = [w for w in IDENT.findall(head) if w not in KEYWORDS]
    if not names:
        return None
    # Qualified definitions (Class::Member) belong to a class declared elsewhere.
    if re.search(r"::\s*~?[A-Za-z_]\w*\s*$", head):
        return None
    return names[-1]


def scan(text):
    """Names declared at namespace scope: (internal, all, functions)."""
    code = strip_code(text)
    internal, defined, funcs = set(), set(), set()
    stack = []  # each: 'anon', 'ns' or 'other'
    stmt = []
    i, n = 0, len(code)

    def at_ns_scope():
        return all(k in ("anon", "ns") for k in stack)

    def record(s):
        name = declared_name(s)
        flat = re.sub(r"\s+", " ", s).strip()
        if not name:
            return
        defined.add(name)
        words = flat.split(" ")
        if "(" in flat.split("=")[0] and not re.match(r"(struct|class|union|enum|typedef|using)\b", flat):
            funcs.add(name)
        if "anon" in stack or "static" in words or "inline" in words:
            internal.add(name)
        elif ("const" in words or "constexpr" in words) and "extern" not in words and "(" not in flat.split("=")[0]:
            internal.add(name)

    while i < n:
        c = code[i]
        if c == "{":
            s = "".join(stmt)
            flat = re.sub(r"\s+", " ", s).strip()
            if at_ns_scope():
                if re.fullmatch(r"(?:inline )?namespace", flat):
                    stack.append("anon")
                elif re.fullmatch(r"(?:inline )?namespace [\w:]+", flat) or flat.startswith('extern "'):
                    stack.append("ns")
                else:
                    record(s)
                    if re.match(r"enum\b", flat) and not re.match(r"enum (class|struct)\b", flat):
                        # Unscoped enumerators are namespace-scope names too.
                        end = code.find("}", i)
                        for e in code[i + 1:end].split(","):
                            m = IDENT.match(e.strip())
                            if m:
                                defined.add(m.group(0))
                                if "anon" in stack:
                                    internal.add(m.group(0))
                    stack.append("other")
            else:
                stack.append("other")
            stmt = []
        elif c == "}":
            if stack:
                stack.pop()
            stmt = []
            # A ';' right after a class body ends that declaration.
        elif c == ";":
            if at_ns_scope():
                record("".join(stmt))
            stmt = []
        elif at_ns_scope():
            stmt.append(c)
        i += 1
    return internal, defined, funcs


def leaves_behind(text):
    """True when the file leaves macros or a using-directive for later files."""
    defines = set(DEFINE.findall(text)) - set(UNDEF.findall(text))
    if defines:
        return True
    code = strip_code(text)
    depth = 0
    for m in re.finditer(r"[{}]|\busing namespace\b", code):
        tok = m.group(0)
        if tok == "{":
            # Namespace bodies do not hide a using-directive from later files.
            before = code[max(0, m.start() - 80):m.start()]
            if not re.search(r"namespace(\s+[\w:]+)?\s*$", before):
                depth += 1
        elif tok == "}":
            depth = max(0, depth - 1)
        elif depth == 0:
            return True
    return False


class Project:
    def __init__(self, root):
        self.root = root
        self.header_cache = {}
        self.funcs_seen = {}

    def resolve(self, inc, from_file):
        for base in (os.path.dirname(from_file), self.root):
            p = os.path.normpath(os.path.join(base, inc))
            if os.path.isfile(p):
                return p
        return None

    def header_names(self, path, seen):
        """Names a project header (and what it includes) declares, with its macros."""
        if path in seen:
            return set()
        seen.add(path)
        if path not in self.header_cache:
            with open(path, encoding="utf-8", errors="replace") as f:
                text = f.read()
            _, defined, funcs = scan(text)
            names = defined | set(DEFINE.findall(text))
            incs = [self.resolve(i, path) for i in INCLUDE.findall(text)]
            self.header_cache[path] = (names, funcs, [p for p in incs if p])
        names, funcs, incs = self.header_cache[path]
        out = set(names)
        for f in funcs:
            self.funcs_seen.setdefault(f, set()).add(path)
        for p in incs:
            out |= self.header_names(p, seen)
        return out

    def file_info(self, path):
        with open(path, encoding="utf-8", errors="replace") as f:
            text = f.read()
        internal, defined, _ = scan(text)
        visible = set()
        seen = set()
        self.funcs_seen = {}
        for inc in INCLUDE.findall(text):
            p = self.resolve(inc, path)
            if p and not p.endswith(".cpp"):
                visible |= self.header_names(p, seen)
        # A definition of a name its own headers declare has external linkage.
        internal -= visible
        # Functions by the headers that declare them: a header of another file
        # that adds an overload can change which one a call picks.
        funcs = {k: frozenset(v) for k, v in self.funcs_seen.items()}
        return {"path": path, "internal": internal, "defined": defined,
                "visible": visible, "funcs": funcs, "leaky": leaves_behind(text)}


def clash(a, b):
    if a["defined"] & b["defined"]:
        return True
    if a["internal"] & b["visible"] or b["internal"] & a["visible"]:
        return True
    fa, fb = a["funcs"], b["funcs"]
    for name in fa.keys() & fb.keys():
        if fa[name] != fb[name]:
            return True
    if (a["defined"] & (fb.keys() - fa.keys())) or (b["defined"] & (fa.keys() - fb.keys())):
        return True
    return False


def pack(infos, size):
    batches = []
    for info in sorted(infos, key=lambda x: x["path"]):
        placed = False
        for b in batches:
            if len(b) >= size:
                continue
            if info["leaky"] and any(x["leaky"] for x in b):
                continue
            if any(clash(info, x) for x in b):
                continue
            b.append(info)
            placed = True
            break
        if not placed:
            batches.append([info])
    for b in batches:
        b.sort(key=lambda x: (x["leaky"], x["path"]))
    return batches


def main(argv):
    root, out_dir, target, first, size = argv[1:6]
    first, size = int(first), int(size)
    sources = argv[6:]
    project = Project(os.path.realpath(root))
    infos = [project.file_info(os.path.realpath(s)) for s in sources]
    os.makedirs(out_dir, exist_ok=True)
    for k, batch in enumerate(pack(infos, size)):
        text = "// Generated by CMake: one batch of %s.\n" % target
        for info in batch:
            text += '#include "%s"\n' % os.path.relpath(info["path"], project.root)
        path = os.path.join(out_dir, "batch_%d.cpp" % (first + k))
        old = None
        if os.path.exists(path):
            with open(path, encoding="utf-8") as f:
                old = f.read()
        if old != text:
            with open(path, "w", encoding="utf-8") as f:
                f.write(text)
        print(path)


if __name__ == "__main__":
    main(sys.argv)
