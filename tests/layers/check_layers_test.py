#!/usr/bin/env python3
"""The layer check on small trees made here: what it lets through and what it stops."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_layers.py')

# low <- mid <- high (ranks 0, 10, 30), with a ui folder over mid (20); high
# may use one header of side (rank 0).
LAYERS = """low vx_low 0
side vx_side 0
mid vx_mid 10 vx_low,Qt6::Widgets
mid/ui vx_mid_ui 20 vx_mid,vx_mid_parts
mid/ui/parts vx_mid_parts 20
high vx_high 30 vx_mid,side/only.h
"""


def run(files, layers=LAYERS):
    with tempfile.TemporaryDirectory() as root:
        for folder in ('low', 'side', 'mid', 'mid/ui', 'mid/ui/parts', 'high', 'tests'):
            os.makedirs(os.path.join(root, folder))
        for path, text in files.items():
            os.makedirs(os.path.join(root, os.path.dirname(path)), exist_ok=True)
            with open(os.path.join(root, path), 'w') as f:
                f.write(text)
        with open(os.path.join(root, 'layers.txt'), 'w') as f:
            f.write(layers)
        p = subprocess.run([sys.executable, CHECK, os.path.join(root, 'layers.txt'), root],
                           capture_output=True, text=True)
        return p.returncode, p.stdout


class LayerCheck(unittest.TestCase):
    def test_downward_and_transitive_includes_pass(self):
        code, out = run({
            'low/a.h': '#include <vector>\n',
            'mid/b.cpp': '#include "mid/b.h"\n#include "low/a.h"\n',
            'mid/ui/w.cpp': '#include <QWidget>\n#include "mid/b.h"\n#include "low/a.h"\n#include "mid/ui/parts/p.h"\n',
            'mid/ui/parts/p.cpp': '#include <QPainter>\n',
            'high/c.cpp': '#include "low/a.h"\n#include "mid/b.h"\n#include "moc_c.cpp"\n',
        })
        self.assertEqual(code, 0, out)
        self.assertIn('all declared', out)

    def test_each_undeclared_include_fails_with_its_place(self):
        cases = [
            ('low/up.cpp', '#include "mid/b.h"\n', 'low/up.cpp:1: "mid/b.h" belongs to vx_mid of the higher rank 10 (vx_low has 0)'),
            ('mid/b.cpp', '\n#include "high/c.h"\n', 'mid/b.cpp:2: "high/c.h" belongs to vx_high of the higher rank 30'),
            ('mid/b.h', '#include "mid/ui/w.h"\n', '"mid/ui/w.h" belongs to vx_mid_ui of the higher rank 20 (vx_mid has 10)'),
            ('high/c.cpp', '#include "mid/ui/w.h"\n', 'belongs to vx_mid_ui, which vx_high does not declare'),
            ('high/c.cpp', '#include "tests/t.h"\n', '"tests/t.h" is in no declared layer folder'),
            ('mid/b.cpp', '#include <QString>\n', 'logic folder includes Qt header <QString>'),
            ('mid/b.cpp', '#include <QtCore/QString>\n', 'logic folder includes Qt header'),
        ]
        for path, text, message in cases:
            with self.subTest(path=path, text=text):
                code, out = run({path: text})
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)
                self.assertIn('FAILED', out)

    def test_a_single_declared_header_is_allowed_but_not_its_neighbours(self):
        code, out = run({'high/c.cpp': '#include "side/only.h"\n'})
        self.assertEqual(code, 0, out)
        code, out = run({'high/c.cpp': '#include "side/other.h"\n'})
        self.assertEqual(code, 1, out)
        code, out = run({'mid/b.cpp': '#include "side/only.h"\n'})
        self.assertEqual(code, 1, out)

    def test_a_dependency_on_a_higher_rank_fails(self):
        code, out = run({}, LAYERS + 'low2 vx_low2 0 vx_mid\n')
        self.assertEqual(code, 1, out)
        self.assertIn('vx_low2 (rank 0) declares vx_mid of the higher rank 10', out)

    def test_a_dependency_cycle_fails(self):
        code, out = run({}, LAYERS + 'low2 vx_a 0 vx_b\nlow3 vx_b 0 vx_a\n')
        self.assertEqual(code, 1, out)
        self.assertIn('cycle: vx_a -> vx_b -> vx_a', out)

    def test_folders_that_include_each_other_fail_even_where_each_include_is_allowed(self):
        # Every target is in order (one/low < two/mid < one/high), but the
        # top-level folders one and two include each other; so do the
        # sub-folders of three, all of one rank.
        code, out = run({'two/mid/m.cpp': '#include "one/low/l.h"\n', 'one/high/h.cpp': '#include "two/mid/m.h"\n'},
                        LAYERS + 'one/low vx_one_low 0\ntwo/mid vx_two_mid 10 vx_one_low\n'
                        'one/high vx_one_high 20 vx_two_mid\n')
        self.assertEqual(code, 1, out)
        self.assertRegex(out, r'folders include each other in a cycle: (one -> two|two -> one)')
        self.assertIn('one/high/h.cpp:1: "two/mid/m.h"', out)
        layers = LAYERS + ('three/a vx_three_a 10\nthree/b vx_three_b 10 vx_three_a\n'
                           'three/c vx_three_c 10 vx_three_b\n')
        code, out = run({'three/b/b.cpp': '#include "three/a/a.h"\n', 'three/c/c.cpp': '#include "three/b/b.h"\n'},
                        layers)
        self.assertEqual(code, 0, out)
        code, out = run({'three/b/b.cpp': '#include "three/a/a.h"\n', 'three/c/c.cpp': '#include "three/b/b.h"\n',
                         'three/a/a.cpp': '#include "three/c/c.h"\n'},
                        layers.replace('three/a vx_three_a 10\n', 'three/a vx_three_a 10 vx_three_c\n'))
        self.assertEqual(code, 1, out)
        self.assertIn('three/a -> three/c', out)

    def test_relative_includes_fail(self):
        cases = ['#include "../low/a.h"\n', '#include "./b.h"\n', '#include "ui/w.h"\n']
        for text in cases:
            with self.subTest(text=text):
                code, out = run({'mid/b.cpp': text, 'mid/ui/w.h': ''})
                self.assertEqual(code, 1, out)
                self.assertIn('mid/b.cpp:1: relative include', out)

    def test_logic_folders_of_one_top_level_folder_share_a_rank(self):
        code, out = run({}, LAYERS + 'four/a vx_four_a 0\nfour/b vx_four_b 10\n')
        self.assertEqual(code, 1, out)
        self.assertIn('four/ holds logic folders of more than one rank (0: four/a; 10: four/b)', out)
        # A ui folder of another rank is a window, not a second band.
        code, out = run({}, LAYERS + 'four/a vx_four_a 0\nfour/a/ui vx_four_a_ui 20 vx_four_a\n')
        self.assertEqual(code, 0, out)

    def test_the_architecture_documents_rank_table_and_include_order_follow_the_build(self):
        good = ('| Rank | Band | Libraries |\n|---|---|---|\n'
                '| 30 | High | `vx_high` (`high/`) |\n'
                '| 20 | Windows | `*_ui`, `vx_mid_parts` |\n'
                '| 10 | Mid | `vx_mid` |\n'
                '| 0 | Low | `vx_low`, `vx_side` |\n\n'
                'Top-level folders in include order, lowest first: `low`, `side`, `mid`, `high`. More.\n')
        files = {'high/c.cpp': '#include "mid/b.h"\n'}
        code, out = run(dict(files, **{'docs/ARCHITECTURE.md': good}))
        self.assertEqual(code, 0, out)
        cases = [
            (good.replace('`vx_low`, `vx_side`', '`vx_low`'), 'leaves vx_side (rank 0) out of its rank table'),
            (good.replace('| `vx_mid` |', '| `vx_mid`, `vx_ghost` |'), 'names vx_ghost at rank 10: no such library'),
            (good.replace('| 10 | Mid | `vx_mid` |', '| 10 | Mid | |').replace('`vx_low`,', '`vx_low`, `vx_mid`,'),
             'puts vx_mid at rank 0; its rank is 10'),
            (good.replace('`*_ui`, ', ''), 'leaves vx_mid_ui (rank 20) out'),
            (good.replace('`mid`, `high`', '`high`, `mid`'), 'lists high before mid, which it includes (high/c.cpp:1'),
            (good.replace('`side`, ', ''), 'leaves the top-level folder side out of its include order'),
            (good.replace('in include order', 'in order'), 'has no list of top-level folders'),
        ]
        for doc, message in cases:
            with self.subTest(message=message):
                code, out = run(dict(files, **{'docs/ARCHITECTURE.md': doc}))
                self.assertEqual(code, 1, out)
                self.assertIn(message, out)


if __name__ == '__main__':
    unittest.main()
