// card_names.cpp - the names of a card's pictures (card_names.h).
#include "tools/cardpictures/card_names.h"

#include <algorithm>
#include <cctype>
#include <cstdio>

#include "resources/card_pictures.h"

// Decides which place of a card, the border or a numbered page, a file name stands for, and builds
// the lines shown for names that give none. RoleOfName makes the strict decision, and its answers
// -1 and -2 steer the rest. A name answered with -1 goes to NearMissNote, which folds it with
// FoldName and asks RoleOfName again about the folded form. PlaceChosenFiles ties these together:
// it groups the names by role, cancels a role claimed twice, and only then hands free pages to the
// names left over. Nothing is kept between calls.
std::string Shown(const std::string& name) {
    std::string text;
    for (const char c : name) {
        const unsigned char u = static_cast<unsigned char>(c);
        // The byte is tested as unsigned, so the bytes of a multi-byte UTF-8 character (0x80 and
        // up) pass through unchanged; as a signed char they could be negative and fail the test.
        if (u >= 0x20 && u != 0x7f) {
            text += c;
        } else if (c == '\n') {
            text += "\\n";
        } else if (c == '\t') {
            text += "\\t";
        } else {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", u);
            text += hex;
        }
    }
    return text;
}

std::string JoinNames(const std::vector<std::string>& names, std::size_t most) {
    std::string text;
    for (std::size_t i = 0; i < names.size() && i < most; ++i) text += (i == 0 ? "" : ", ") + Shown(names[i]);
    // The number is that of the whole list, not of the names left off: ten names with most = 8
    // give eight names and then "(10 in all)".
    if (names.size() > most) text += ", ... (" + std::to_string(names.size()) + " in all)";
    return text;
}

int RoleOfName(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    // Only the last dot ends the stem, so "page1.old.png" has the stem "page1.old" and is no page.
    // A dot in first place does not start an ending: ".border" stays whole and does not match.
    std::string stem = name.substr(0, dot == std::string::npos || dot == 0 ? name.size() : dot);
    for (char& c : stem) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (stem == "border") return 0;
    if (stem.compare(0, 4, "page") != 0) return -1;
    std::size_t i = 4;
    // One separator at most is skipped; a second one meets the digit test below and makes the name
    // -1.
    if (i < stem.size() && (stem[i] == ' ' || stem[i] == '_' || stem[i] == '-')) ++i;
    if (i == stem.size()) return -2;
    int number = 0;
    for (; i < stem.size(); ++i) {
        if (!std::isdigit(static_cast<unsigned char>(stem[i]))) return -1;  // "pages", "page1 copy"
        // Digits stop being added once the number reaches 1000, so a long run cannot overflow. The
        // number then stays at 1000 or more and still ends as -2, while leading zeros do no harm:
        // "page0002" is 2.
        if (number < 1000) number = number * 10 + (stem[i] - '0');
    }
    return number >= 1 && number <= kPageResourceCount ? number : -2;
}

std::string RoleName(int role) { return role == 0 ? "the border" : "page " + std::to_string(role); }

namespace {

// -- Names that are almost those of a picture -------------------------------
//
// A name the maker does not read may still have been meant for a picture: a
// letter with an accent (pagé2), a full-width digit from an East Asian input
// method (page３), a space before the dot (page 1 .bmp), a line break pasted in
// (page4\n.png). Such a name is folded to what it looks like; when that is the
// name of a picture, the file is named with what kept it from being read.

// One code point from UTF-8 at text[*i], advancing *i; -1 for a byte that does
// not begin a well-formed sequence (it is then taken alone).
long NextCodePoint(const std::string& text, std::size_t* i) {
    // The caller must pass *i inside the text. The lead byte's high bits give the count of bytes
    // that follow; every failure advances by one byte only, so the bytes after a broken sequence
    // are looked at afresh.
    const unsigned char first = static_cast<unsigned char>(text[*i]);
    const int extra = first < 0x80 ? 0 : (first >> 5) == 6 ? 1 : (first >> 4) == 14 ? 2 : (first >> 3) == 30 ? 3 : -1;
    if (extra < 0 || *i + extra >= text.size()) {
        ++*i;
        return -1;
    }
    // The mask keeps the lead byte's payload: 5, 4 or 3 bits for 1, 2 or 3 following bytes. For C3
    // A9, C3 gives 3, and 3 * 64 + 0x29 is U+00E9.
    long code = extra == 0 ? first : first & (0x3f >> extra);
    for (int k = 1; k <= extra; ++k) {
        const unsigned char next = static_cast<unsigned char>(text[*i + k]);
        if ((next & 0xc0) != 0x80) {
            ++*i;
            return -1;
        }
        code = (code << 6) | (next & 0x3f);
    }
    *i += extra + 1;
    return code;
}

// The reverse of NextCodePoint, used to show the character in a reason: U+FF13 becomes EF BC 93.
std::string Utf8(long code) {
    std::string out;
    if (code < 0x80) {
        out += static_cast<char>(code);
    } else if (code < 0x800) {
        out += static_cast<char>(0xc0 | (code >> 6));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += static_cast<char>(0xe0 | (code >> 12));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    } else {
        out += static_cast<char>(0xf0 | (code >> 18));
        out += static_cast<char>(0x80 | ((code >> 12) & 0x3f));
        out += static_cast<char>(0x80 | ((code >> 6) & 0x3f));
        out += static_cast<char>(0x80 | (code & 0x3f));
    }
    return out;
}

std::string CodeName(long code) {
    char text[16];
    std::snprintf(text, sizeof text, "U+%04lX", code);
    return text;
}

// The plain letter an accented Latin letter of U+00C0 ... U+00FF is written
// over, or 0.
char UnaccentedLatin(long code) {
    // One character for each code from U+00C0, 16 to a row, so the order and the embedded zeros
    // must stay. U+00E9 is index 41, the tenth of the third row: 'e'.
    static const char kBase[] =
        "AAAAAAACEEEEIIII"   // U+00C0 ...
        "DNOOOOO\0OUUUUY\0s"  // U+00D0 ... (the multiplication sign, the thorn: none)
        "aaaaaaaceeeeiiii"   // U+00E0 ...
        "dnooooo\0ouuuuy\0y";  // U+00F0 ... (the division sign, the thorn: none)
    return code >= 0xc0 && code <= 0xff ? kBase[code - 0xc0] : 0;
}

// Cyrillic letters drawn like Latin ones (a keyboard left on another layout).
char LatinLookAlike(long code) {
    static const struct { long code; char latin; } kPairs[] = {
        {0x0430, 'a'}, {0x0435, 'e'}, {0x043e, 'o'}, {0x0440, 'p'}, {0x0441, 'c'}, {0x0443, 'y'}, {0x0445, 'x'},
        {0x0456, 'i'}, {0x0410, 'A'}, {0x0415, 'E'}, {0x041e, 'O'}, {0x0420, 'P'}, {0x0421, 'C'}, {0x0412, 'B'},
        {0x041d, 'H'}, {0x0406, 'I'}, {0x0455, 's'}, {0x0501, 'd'}};
    for (const auto& pair : kPairs) {
        if (pair.code == code) return pair.latin;
    }
    return 0;
}

}  // namespace

// Builds the folded name one code point at a time and collects a reason for each kind of change. A
// result without reasons is returned empty, so a caller can test `why` alone.
LookAlike FoldName(const std::string& name) {
    std::string folded;
    std::vector<std::string> why;
    auto because = [&why](const std::string& reason) {
        // A reason is listed once, however often it occurs; two equal full-width digits give one
        // phrase.
        if (std::find(why.begin(), why.end(), reason) == why.end()) why.push_back(reason);
    };
    for (std::size_t i = 0; i < name.size();) {
        const std::size_t at = i;
        const long code = NextCodePoint(name, &i);
        if (code < 0) {
            folded += name[at];  // not UTF-8: kept as it is, and then no name matches
        } else if (code == '\n' || code == '\r') {
            because("a line break in the name");
        } else if (code == '\t') {
            folded += ' ';
            because("a tab in the name, where a space would do");
        } else if (code < 0x20 || code == 0x7f) {
            because("an invisible control character (" + CodeName(code) + ") in the name");
        } else if (code < 0x80) {
            folded += static_cast<char>(code);
        } else if (code == 0xa0 || (code >= 0x2000 && code <= 0x200a) || code == 0x202f || code == 0x3000) {
            folded += ' ';
            because("a space that is not a plain space (" + CodeName(code) + ")");
        } else if ((code >= 0x200b && code <= 0x200d) || code == 0x2060 || code == 0xfeff || code == 0xad) {
            because("an invisible character (" + CodeName(code) + ")");
        } else if (code >= 0xff01 && code <= 0xff5e) {
            // The full-width forms lie at a fixed distance from ASCII: U+FF13 less 0xFEE0 is 0x33,
            // the digit 3.
            folded += static_cast<char>(code - 0xfee0);
            because("the full-width character " + Utf8(code) + " (" + CodeName(code) + ")");
        } else if (code >= 0x0300 && code <= 0x036f) {
            because("an accent (" + CodeName(code) + ")");
        } else if (const char plain = UnaccentedLatin(code)) {
            folded += plain;
            because("the accented letter " + Utf8(code));
        } else if (const char latin = LatinLookAlike(code)) {
            folded += latin;
            because("the letter " + Utf8(code) + " (" + CodeName(code) + ") of another alphabet, which looks like " +
                    latin);
        } else {
            folded += name.substr(at, i - at);
        }
    }
    // Spaces round the name's stem (before the dot of its ending, or at its start).
    const std::size_t dot = folded.rfind('.');
    std::string stem = folded.substr(0, dot == std::string::npos || dot == 0 ? folded.size() : dot);
    const std::string ending = folded.substr(stem.size());
    const std::size_t first = stem.find_first_not_of(' ');
    const std::size_t last = stem.find_last_not_of(' ');
    // A stem of nothing but spaces (or an empty one) stops here, before `first` and `last` are
    // used as positions.
    if (first == std::string::npos) return {};
    if (first > 0) because("a space at the start of the name");
    if (last + 1 < stem.size()) because(dot == std::string::npos || dot == 0 ? "a space at the end of the name"
                                                                             : "a space before the dot");
    stem = stem.substr(first, last + 1 - first);
    std::string ends = ending;
    while (ends.size() > 1 && ends.back() == ' ') ends.pop_back();
    if (ends.size() != ending.size()) because("a space at the end of the name");
    if (why.empty()) return {};
    std::string text = why[0];
    // The last reason is joined with "and", those before it with commas: "a, b and c".
    for (std::size_t k = 1; k < why.size(); ++k) text += (k + 1 == why.size() ? " and " : ", ") + why[k];
    return {stem + ends, text};
}

std::string NearMissNote(const std::string& name) {
    if (RoleOfName(name) != -1) return std::string();
    const LookAlike like = FoldName(name);
    const int meant = like.why.empty() ? -1 : RoleOfName(like.name);
    // Covers both -1 and -2, so a name that folds to page 9 gets no line here.
    if (meant < 0) return std::string();
    return "\"" + Shown(name) + "\" is not read: its name looks like " +
           (meant == 0 ? "the border's" : "a name of page " + std::to_string(meant)) + " but has " + like.why +
           "; the maker reads only names in plain letters, digits and single spaces (rename it " + like.name + ")";
}

namespace {

// Takes its own copy, so the caller's order is untouched; sorting makes a message independent of
// the order in which the files were given.
std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace

std::string StrayPagesNote(const std::vector<std::string>& names, const std::string& folder) {
    const bool one = names.size() == 1;
    return "a card has the pages page1 ... page5; " + JoinNames(Sorted(names)) + (one ? " is" : " are") +
           " not among them" +
           (folder.empty() ? std::string(one ? ": rename it, or choose it in one of the places above"
                                             : ": rename them, or choose each in one of the places above")
                           : " in " + folder + ": rename or move " + (one ? "it" : "them"));
}

std::string SeveralFilesNote(int role, const std::vector<std::string>& names, const std::string& folder) {
    return (folder.empty() ? std::string() : folder + " has ") + std::to_string(names.size()) + " files for " +
           RoleName(role) + ": " + JoinNames(Sorted(names)) + "; keep only one";
}

ChosenPlaces PlaceChosenFiles(const std::vector<std::string>& names, const std::vector<bool>& filled) {
    ChosenPlaces placed;
    std::vector<std::string> byRole[1 + kPageResourceCount];  // the border, page1 ... page5
    std::vector<std::string> stray, nearMisses;
    std::vector<std::size_t> others;  // the names that are no picture's, by their index
    for (std::size_t i = 0; i < names.size(); ++i) {
        const std::string& name = names[i];
        const int role = RoleOfName(name);
        // The -2 of a stray page is stored as -1, since callers see only a place or none.
        placed.roles.push_back(role >= 0 ? role : -1);
        if (role >= 0) {
            byRole[role].push_back(name);
        } else if (role == -2) {
            stray.push_back(name);
        } else {
            const std::string note = NearMissNote(name);
            if (note.empty()) {
                others.push_back(i);
            } else {
                nearMisses.push_back(note);
            }
        }
    }
    for (int role = 0; role <= kPageResourceCount; ++role) {
        if (byRole[role].size() < 2) continue;
        placed.lines.push_back(SeveralFilesNote(role, byRole[role], std::string()));
        // Every claimant loses the role, not just the later ones. byRole keeps its names, which
        // matters when `taken` is worked out below.
        for (int& given : placed.roles) {
            if (given == role) given = -1;
        }
    }
    if (!stray.empty()) placed.lines.push_back(StrayPagesNote(stray, std::string()));
    for (const std::string& note : Sorted(nearMisses)) placed.lines.push_back(note);
    // The others fill the pages no picture is in, nor any name gives.
    std::vector<bool> taken(1 + kPageResourceCount, false);
    for (int role = 0; role <= kPageResourceCount; ++role) {
        // Exactly one claimant takes a place. With two files named for page 2 the count is 2, so
        // that page stays open to an unnamed picture unless `filled` already has it.
        taken[role] = (static_cast<std::size_t>(role) < filled.size() && filled[role]) || byRole[role].size() == 1;
    }
    std::string where;
    std::vector<std::string> left;
    // Starts at 1, so the border is never given to a name that does not ask for it. The counter
    // only moves forward: with page1 and page3 named, two other pictures get pages 2 and 4.
    int page = 1;
    for (const std::size_t i : others) {
        while (page <= kPageResourceCount && taken[page]) ++page;
        // Once the pages have run out, this holds for each remaining name, and all of them are
        // reported as left out.
        if (page > kPageResourceCount) {
            left.push_back(names[i]);
            continue;
        }
        placed.roles[i] = page;
        taken[page] = true;
        where += (where.empty() ? Shown(names[i]) + " is on page " : ", " + Shown(names[i]) + " on page ") +
                 std::to_string(page);
    }
    if (!where.empty()) placed.lines.push_back(where);
    if (!left.empty()) {
        const bool one = left.size() == 1;
        placed.lines.push_back(JoinNames(left) + (one ? " is" : " are") +
                               " left out: every page of the card has a picture; remove one to make room");
    }
    return placed;
}
