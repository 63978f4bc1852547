#!/usr/bin/env python3
"""The manual page's keys and mouse against the README's table of them.

Usage: manual_page_test.py REPO

The README's table (input | what it does) is the one list of what each key,
button and signal does. Every row of it must be in the manual page
(desktop/happy-birthday.6): each input named under KEYS AND MOUSE (or, for a
signal, under SIGNALS as doing what Escape does) with that row's action, so
that neither page can say Right turns backward, or leave a key out, without
the other. The two answers that may look like faults (No to the
fullscreen question ends the card; a second turn command ends the running
turn) are said in both, in the program's own words where it has words.
"""
import os
import re
import sys
import unittest

REPO = None


def read(*path):
    with open(os.path.join(REPO, *path), encoding="utf-8") as f:
        return f.read()


def plain(text):
    """Words to compare: lower case, one space, the parentheses' asides out,
    640 x 480 however it is written."""
    text = re.sub(r"\([^)]*\)", "", text)
    text = text.replace("\u00d7", " x ")
    text = re.sub(r"\s+", " ", text).strip().lower()
    return re.sub(r"(\d) ?x ?(\d)", r"\1 x \2", text).strip(" .;:")


def readme_table():
    """(inputs, action) of each row of the README's table of inputs."""
    rows = []
    lines = read("README.md").splitlines()
    start = lines.index("| input | what it does |")
    for line in lines[start + 2:]:
        if not line.startswith("|"):
            break
        cells = [cell.strip() for cell in line.strip("|").split("|")]
        inputs = [plain(part) for part in re.sub(r"\([^)]*\)", "", cells[0]).split(",")]
        rows.append((inputs, plain(cells[1])))
    return rows


def troff_text(line):
    """A line of the page as man shows it (the few requests and escapes it uses)."""
    line = line.replace("\\(lq", "\u201c").replace("\\(rq", "\u201d").replace("\\(mu", "\u00d7")
    line = line.replace("\\-", "-")
    m = re.match(r"\.(B|BR|RB|I|IR)\s+(.*)", line)
    if m:
        # .B and .I take their words as one text; .BR and the like alternate
        # fonts between their arguments, which run together.
        parts = [part[1:-1] if part.startswith('"') else part for part in re.findall(r'"[^"]*"|\S+', m.group(2))]
        line = (" " if len(m.group(1)) == 1 else "").join(parts)
    return line


def manual_sections():
    """Section name -> its lines (as shown)."""
    sections, name = {}, None
    for line in read("desktop", "happy-birthday.6").splitlines():
        if line.startswith(".SH "):
            name = line[4:].strip().strip('"')
            sections[name] = []
        elif name is not None:
            sections[name].append(line)
    return sections


def manual_keys():
    """(inputs, text) of each item of KEYS AND MOUSE."""
    items, lines = [], manual_sections()["KEYS AND MOUSE"]
    i = 0
    while i < len(lines):
        if lines[i] == ".TP":
            tag = troff_text(lines[i + 1])
            body = []
            i += 2
            while i < len(lines) and not lines[i].startswith((".TP", ".PP")):
                body.append(troff_text(lines[i]))
                i += 1
            items.append(([plain(part) for part in tag.split(",")], " ".join(body)))
        else:
            i += 1
    return items


class ManualPage(unittest.TestCase):
    def test_every_input_of_the_readme_does_the_same_in_the_manual_page(self):
        rows = readme_table()
        self.assertGreaterEqual(len(rows), 6, rows)
        items = manual_keys()
        signals = plain(" ".join(troff_text(line) for line in manual_sections()["SIGNALS"]))
        quit_items = [inputs for inputs, text in items if plain(text).startswith("quit")]
        for inputs, action in rows:
            for name in inputs:
                with self.subTest(name):
                    if name.startswith("sig"):
                        # SIGTERM, SIGINT and SIGHUP end the card as Escape does.
                        self.assertEqual(action, "quit")
                        self.assertIn(name, signals)
                        self.assertTrue(any("escape" in found for found in quit_items))
                        self.assertIn("as escape does", signals)
                        continue
                    found = [text for names, text in items if name in names]
                    self.assertEqual(len(found), 1, "the manual page names %r under %d keys" % (name, len(found)))
                    self.assertTrue(plain(found[0]).startswith(action),
                                    "the manual page says %r does %r; the README: %r" % (name, found[0], action))
        # And nothing under KEYS AND MOUSE that the README's table does not have.
        named = {name for inputs, _ in rows for name in inputs}
        for names, text in items:
            for name in names:
                self.assertIn(name, named, "the manual page's %r (%s) is not in the README's table" % (name, text))

    def test_both_say_what_no_to_the_question_and_a_second_turn_command_do(self):
        window = read("shell", "window.cpp")
        for words in ("Use Windowed Mode", "Program Will Now Close."):
            self.assertIn(words, window, "the program's own words")
        readme = plain(read("README.md"))
        alt_enter = [text for names, text in manual_keys() if "alt+enter" in names]
        self.assertEqual(len(alt_enter), 1)
        manual = plain(" ".join(troff_text(line) for line in manual_sections()["KEYS AND MOUSE"]))
        for page, text in (("README", readme), ("manual page's Alt+Enter", plain(alt_enter[0]))):
            with self.subTest(page):
                self.assertIn("use windowed mode instead?", text)
                self.assertRegex(text, r"no says .program will now close.. and the card ends")
        for page, text in (("README", readme), ("manual page", manual)):
            with self.subTest(page):
                self.assertRegex(text, r"turning the same way again while a page is turning ends that turn at once")
                self.assertRegex(text, r"two quick presses[a-z, ]* turn one page, not two")


if __name__ == "__main__":
    if len(sys.argv) < 2:
        print("usage: manual_page_test.py REPO [unittest arguments]", file=sys.stderr)
        sys.exit(2)
    REPO = sys.argv.pop(1)
    unittest.main()
