#!/usr/bin/env python3
"""The message-number check on small trees made here: a lookup of a number the
catalogue lacks fails it, directly, through a file's own wrapper or through a
helper that hands one of its number arguments to a lookup unchecked, or
through a table row whose field a lookup reads; tests and
numbers the catalogue holds do not. The converter's sources look their numbers
up in the converter's own table; a number that code captions with one text and
the catalogue holds with an unrelated one fails, as does a number given twice."""
import os
import subprocess
import sys
import tempfile
import unittest

CHECK = os.path.join(os.path.dirname(os.path.abspath(__file__)), '..', '..', 'scripts', 'check_message_ids.py')
CATALOGUE = '# id<TAB>text\n1\tFile Not Found\n133\tSysex Bank Event\n270\tOK\n1791\t&Time:\n5874\tSong Settings...\n'
CONVERTER_TABLE = ('audio/converter/converter_messages.cpp',
                   'const std::unordered_map<int, const char*> table = {\n  {3086, "File Converter"},\n'
                   '  {4687, ". Expecting number, "\n         "but got "},\n};\n')
CONVERTER_FILE = '#include "audio/converter/converter_messages.h"\n'
DESIGNED = 'QString Designed(int id, const char* english) {\n  return Active() ? Q(PS(id)) : Q(english);\n}\n'


def run(files, catalogue=CATALOGUE):
    with tempfile.TemporaryDirectory() as root:
        for path, text in files.items():
            full = os.path.join(root, path)
            os.makedirs(os.path.dirname(full), exist_ok=True)
            with open(full, 'w') as f:
                f.write(text)
        cat = os.path.join(root, 'messages.tsv')
        with open(cat, 'w') as f:
            f.write(catalogue)
        r = subprocess.run([sys.executable, CHECK, cat, root], capture_output=True, text=True)
        return r.returncode, r.stdout


class MessageIds(unittest.TestCase):
    def test_cases(self):
        cases = [
            ('known numbers pass', {'a/x.cpp': 'auto s = PS(270) + PSHint(5874) + MsgText(1);'}, 0, []),
            ('a missing number fails', {'a/x.cpp': 'w->setText(PS(5839));\n'}, 1, ['x.cpp:1: message 5839']),
            ('through a wrapper', {'b/y.cpp': 'QString Caption(int id) { return QString::fromStdString(PS(id)); }\n'
                                                 'auto t = Caption(270);\nauto u = Caption(4794);\n'},
             1, ['y.cpp:3: message 4794']),
            ('tests are not scanned', {'tests/z_test.cpp': 'PS(9999);'}, 0, []),
            ('other calls ending alike are not lookups', {'a/x.cpp': 'auto v = MyPS(77) + obj.Caption(12);'}, 0, []),
            ('the converter looks up its own table',
             {CONVERTER_TABLE[0]: CONVERTER_TABLE[1], 'audio/converter/tool.cpp': CONVERTER_FILE + 'PS(3086) + PS(4687);'},
             0, []),
            ('the program catalogue does not stand in for the converter',
             {CONVERTER_TABLE[0]: CONVERTER_TABLE[1], 'converter/main.cpp': CONVERTER_FILE + 'PS(3086) + PS(270);'},
             1, ["main.cpp:2: message 270 is not in the converter's table"]),
            ('nor the converter table for the program',
             {CONVERTER_TABLE[0]: CONVERTER_TABLE[1], 'a/x.cpp': 'PS(4687);'}, 1, ['x.cpp:1: message 4687 is not in']),
            ('a designed caption the catalogue gives another text',
             {'e/dlg.cpp': DESIGNED + 'auto l = Designed(133, "&Time:");\n'},
             1, ['dlg.cpp:4: message 133 is "&Time:" here but "Sysex Bank Event"']),
            ('access keys, colons, case and a longer catalogue text agree',
             {'e/dlg.cpp': DESIGNED + 'Designed(1791, "Time"); Designed(5874, "&Song settings"); Designed(1, "");'},
             0, []),
            ('a page number before a tab caption agrees; before another text it does not hide it',
             {'e/dlg.cpp': DESIGNED + 'Designed(5874, "10 - Song Settings"); Designed(1791, "&8-Time");\n'
                                      'Designed(133, "7 - Time");\n'},
             1, ['dlg.cpp:5: message 133 is "7 - Time" here but "Sysex Bank Event"']),
            ('a wrapper declared in a header applies in every file',
             {'core/form.h': 'QString DesignedText(int id, const char* english);\n',
              'v/w.cpp': 'auto b = DesignedText(1, "OK");\n'},
             1, ['w.cpp:1: message 1 is "OK" here but "File Not Found"']),
            ('a helper handing its number argument to a lookup',
             {'f/form.cpp': 'void Hint(QWidget* w, int id) {\n  if (w) w->setToolTip(Q(PSHint(id)));\n}\n'
                            'Hint(a, 270);\nHint(b, 4662);\n'},
             1, ['form.cpp:5: message 4662']),
            ('a lambda helper, its number after other arguments',
             {'f/dlg.cpp': 'auto row = [&](int y, QLabel*& label, const std::string& caption, int hint) {\n'
                           '  edit->setToolTip(Q(PS(hint)));\n};\nrow(10, Label1, PS(270), 4731);\n'},
             1, ['dlg.cpp:4: message 4731']),
            ('a helper that checks the catalogue first, and 0 for no hint, pass',
             {'f/form.cpp': 'void Hint(QWidget* w, int id) {\n'
                            '  if (!CatalogueHasId(static_cast<uint16_t>(id)) && !LanguageDLL) return;\n'
                            '  w->setToolTip(Q(PSHint(id)));\n}\nHint(a, 4662);\n'
                            'QPushButton* Button(const char* name, int hintId) {\n'
                            '  if (hintId) b->setToolTip(Q(PSHint(hintId)));\n}\nButton("x", 0);\n'},
             0, []),
            ('a table row gives the looked-up field its number',
             {'g/win.cpp': 'struct TButtonDef {\n  int Msg;\n  int Hint;\n};\n'
                           'const TButtonDef kButtons[2] = {{270, 5874},\n  {270, 5057}};\n'
                           'b->setToolTip(Q(PSHint(kButtons[i].Hint)));\n'},
             1, ['win.cpp:6: message 5057']),
            ('rows built in place, and an array of numbers',
             {'g/dlg.cpp': 'struct THint {\n  QWidget* W;\n  int Id;\n};\n'
                           'for (THint h : {THint{a, 270}, THint{b, 4465}}) h.W->setToolTip(Q(PSHint(h.Id)));\n'
                           'constexpr int kHints[2] = {1,\n 1943};\nx->setToolTip(Q(PSHint(kHints[c])));\n'},
             1, ['dlg.cpp:5: message 4465', 'dlg.cpp:7: message 1943']),
            ('a table whose field the file checks in the catalogue passes',
             {'g/bar.cpp': 'struct THint {\n  const char* name;\n  int id;\n};\nconst THint kHints[] = {{"a", 4611}};\n'
                           'for (const THint& h : kHints) {\n  if (!CatalogueHasId(h.id)) continue;\n'
                           '  text = PSHint(h.id);\n}\n'},
             0, []),
            ('a helper or table that asks MessageIdHeld (catalogue or module) passes',
             {'g/win.cpp': 'std::string TextOr(int id, const char* fallback) {\n'
                           '  const std::string s = MessageIdHeld(static_cast<uint16_t>(id)) ? PS(id) : std::string();\n'
                           '  return s.empty() ? fallback : s;\n}\nTextOr(15000, "Track");\n'
                           'struct THint {\n  const char* name;\n  int id;\n};\nconst THint kHints[] = {{"a", 4612}};\n'
                           'for (const THint& h : kHints) {\n  if (!MessageIdHeld(h.id)) continue;\n'
                           '  text = PSHint(h.id);\n}\n'},
             0, []),
            ('a number plus a loop counter reaches every number of the loop',
             {'h/form.cpp': 'for (int i = 0; i < 3; ++i) {\n  f->setToolTip(Q(PSHint(268 + i)));\n}\n'},
             1, ['form.cpp:2: message 268', 'form.cpp:2: message 269']),
            ('a counter the lookup limits first passes',
             {'h/form.cpp': 'for (int i = 1; i <= 16; ++i)\n  c->addItem(q && i <= 1 ? Q(PS(269 + i)) : QString::number(i));\n'},
             0, []),
        ]
        for name, files, code, lines in cases:
            with self.subTest(name):
                rc, out = run(files)
                self.assertEqual(rc, code, out)
                for line in lines:
                    self.assertIn(line, out)

    def test_a_number_given_twice_fails(self):
        rc, out = run({'a/x.cpp': 'PS(270);'}, CATALOGUE + '270\tOkay\n')
        self.assertEqual(rc, 1, out)
        self.assertIn('messages.tsv:7: message 270 is given a second text', out)


if __name__ == '__main__':
    unittest.main()
