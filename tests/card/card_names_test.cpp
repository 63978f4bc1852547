// card_names_test.cpp - the lines about names of files chosen together (the
// maker page) and found in a folder (cardpictures): which place each name
// takes, and what is said, word for word, about those that take none. A
// control character in a name (a line break) is shown escaped, never as it is.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "tools/cardpictures/card_names.h"

namespace {

// One choice of files and its expected outcome. `roles` runs parallel to `files`: 0 is the border,
// 1 to 5 are the pages, and -1 means the file takes no place. `lines` is in the order the lines
// are said. An empty `filled`, the default, stands for a card with no pictures yet.
struct ChosenCase {
    const char* name;  // the test's name
    std::vector<std::string> files;
    std::vector<int> roles;
    std::vector<std::string> lines;
    std::vector<bool> filled = {};  // the places that hold a picture already, by role
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// `ChosenCase`; a failure then prints the case's name instead of its raw bytes.
void PrintTo(const ChosenCase& c, std::ostream* os) { *os << c.name; }

// Names that claim a place are settled before the other files fill the gaps. In the gallery case
// the border and page 1 are held and page2.jpg claims page 2, so the first photo goes to page 3
// although it was chosen earlier; the next two files get 4 and 5, and the last gets -1. Names in
// duplicate and stray lines are sorted, while placed and left-out files keep the order chosen.
// With fourteen unclaimed names, five are placed and nine left out, of which eight are named
// before the total.
const ChosenCase kChosen[] = {
    {"EveryNameTakesItsPlace", {"page1.png", "Page 2.tif", "border.jpg", "PAGE_5"}, {1, 2, 0, 5}, {}},
    {"TwoFilesForOnePlaceTakeNeitherTheLineBreakShownEscaped",
     {"page2.png\n", "page2.jpg", "border.png"},
     {-1, -1, 0},
     {"2 files for page 2: page2.jpg, page2.png\\n; keep only one"}},
    {"OnePageTheCardDoesNotHave",
     {"page7.png", "page1.png"},
     {-1, 1},
     {"a card has the pages page1 ... page5; page7.png is not among them: rename it, or choose it in one of the "
      "places above"}},
    {"SeveralPagesTheCardDoesNotHaveOneLineSorted",
     {"page7.png", "page0.bmp", "page6.pn\ng"},
     {-1, -1, -1},
     {"a card has the pages page1 ... page5; page0.bmp, page6.pn\\ng, page7.png are not among them: rename them, "
      "or choose each in one of the places above"}},
    {"ANameWithALineBreakThatLooksLikePage4",
     {"page4\n.png", "border.png"},
     {-1, 0},
     {"\"page4\\n.png\" is not read: its name looks like a name of page 4 but has a line break in the name; the "
      "maker reads only names in plain letters, digits and single spaces (rename it page4.png)"}},
    {"AFileNamedForNoPictureTakesTheFirstEmptyPage", {"holiday.bmp"}, {1}, {"holiday.bmp is on page 1"}},
    {"GalleryPhotosFillTheEmptyPagesInTheOrderChosen",
     {"IMG_20240103.jpg", "page2.jpg", "IMG_20240101.jpg", "notes\n.txt", "IMG_20240102.jpg"},
     {3, 2, 4, 5, -1},
     {"IMG_20240103.jpg is on page 3, IMG_20240101.jpg on page 4, notes\\n.txt on page 5",
      "IMG_20240102.jpg is left out: every page of the card has a picture; remove one to make room"},
     {true, true, false, false, false, false}},
    {"TwoFilesForOnePageLeaveItToTheGalleryPhotos",
     {"page1.png", "page1.jpg", "IMG_1.jpg"},
     {-1, -1, 1},
     {"2 files for page 1: page1.jpg, page1.png; keep only one", "IMG_1.jpg is on page 1"}},
    {"AllAtOnceInTheirOrder",
     {"zebra.png", "page\xef\xbc\x92.png", "page9.png", "border.png", "Border.JPG", "page3.bmp"},
     {1, -1, -1, -1, -1, 3},
     {"2 files for the border: Border.JPG, border.png; keep only one",
      "a card has the pages page1 ... page5; page9.png is not among them: rename it, or choose it in one of the "
      "places above",
      "\"page\xef\xbc\x92.png\" is not read: its name looks like a name of page 2 but has the full-width character "
      "\xef\xbc\x92 (U+FF12); the maker reads only names in plain letters, digits and single spaces (rename it "
      "page2.png)",
      "zebra.png is on page 1"}},
    {"MoreThanFitAreNamedAsLeftOut",
     {"a1", "a2", "a3", "a4", "a5", "a6", "a7", "a8", "a9", "a10", "a11", "a12", "a13", "a14"},
     {1, 2, 3, 4, 5, -1, -1, -1, -1, -1, -1, -1, -1, -1},
     {"a1 is on page 1, a2 on page 2, a3 on page 3, a4 on page 4, a5 on page 5",
      "a6, a7, a8, a9, a10, a11, a12, a13, ... (9 in all) are left out: every page of the card has a picture; "
      "remove one to make room"}},
};

class ChosenTogether : public testing::TestWithParam<ChosenCase> {};

// Whole vectors are compared, so a missing, extra or reordered line fails too. The final loop does
// not depend on the table: it would also catch a raw line break that an expected line had wrongly
// allowed.
TEST_P(ChosenTogether, PlacesAndLines) {
    const ChosenCase& c = GetParam();
    const ChosenPlaces placed = PlaceChosenFiles(c.files, c.filled);
    EXPECT_EQ(placed.roles, c.roles);
    EXPECT_EQ(placed.lines, c.lines);
    for (const std::string& line : placed.lines) EXPECT_EQ(line.find('\n'), std::string::npos) << line;
}

// The case name becomes part of the test's name, so each must be unique and made of letters,
// digits or underscores, or GoogleTest rejects the suite.
INSTANTIATE_TEST_SUITE_P(CardNames, ChosenTogether, testing::ValuesIn(kChosen),
                         [](const testing::TestParamInfo<ChosenCase>& info) { return std::string(info.param.name); });

// cardpictures' form of the same lines: the folder named, and what to do there.
TEST(CardNames, AFoldersLinesNameTheFolder) {
    // The names are passed unsorted on purpose, as the notes must sort them by byte: capital B
    // comes before small b, and "page-4" before "page04" before "page4", since '-' precedes the
    // digits.
    const struct {
        std::string got, want;
    } cases[] = {
        {StrayPagesNote({"page6.png", "page0.png"}, "/home/anna/card"),
         "a card has the pages page1 ... page5; page0.png, page6.png are not among them in /home/anna/card: rename "
         "or move them"},
        {StrayPagesNote({"page0.pn\ng"}, "pics"),
         "a card has the pages page1 ... page5; page0.pn\\ng is not among them in pics: rename or move it"},
        {SeveralFilesNote(0, {"border.png", "Border.jpg"}, "pics"),
         "pics has 2 files for the border: Border.jpg, border.png; keep only one"},
        {SeveralFilesNote(4, {"page4.png", "page04.jpg", "page-4.bmp\t"}, "pics"),
         "pics has 3 files for page 4: page-4.bmp\\t, page04.jpg, page4.png; keep only one"},
    };
    // A mismatch does not stop the loop, so one run reports every wrong note; the printed strings
    // tell which case it was.
    for (const auto& c : cases) EXPECT_EQ(c.got, c.want);
}

}  // namespace
