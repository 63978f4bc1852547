// card_names.h - which of a card's pictures a file is, by its name, as
// cardpictures reads a pictures folder and the maker page reads files chosen
// together: the border is border.<anything> (or just "border"), the pages are
// page1 ... page5, also written page01, "page 1", page_1 or page-1, without
// regard to case. A name that only looks like one of those (an accented
// letter, a full-width digit, a stray space or line break) is named with what
// it lacks. The lines about names that take no place, or several files for one
// place, are made here for both, so that the two say the same.
#pragma once

#include <string>
#include <vector>

// A file name as a message shows it: on one line, a control character (a line
// break, a tab) written as \n, \t or \xNN; anything else as it is.
std::string Shown(const std::string& name);

// Names for a message, separated by commas, at most `most` of them.
std::string JoinNames(const std::vector<std::string>& names, std::size_t most = 8);

// The role a file name gives: 0 the border, 1 ... 5 a page. -1 for a name
// that is no picture of the card; -2 for one that looks like a page but has no
// number from 1 to 5 (page6, page0, page).
int RoleOfName(const std::string& name);

// "the border", "page 3".
std::string RoleName(int role);

// The name a file name looks like, and what sets it apart (empty when nothing
// does, or when it is no picture's name however it is looked at).
struct LookAlike {
    std::string name;
    std::string why;
};
LookAlike FoldName(const std::string& name);

// For a name that is no picture's (RoleOfName -1) but looks like one: the line
// that says which picture it looks like, what keeps it from being read and
// what to rename it; empty for any other name.
std::string NearMissNote(const std::string& name);

// The line for names that look like pages the card does not have (RoleOfName
// -2: page0, page6, "page"). folder: where cardpictures found them; empty for
// files chosen together in the maker page.
std::string StrayPagesNote(const std::vector<std::string>& names, const std::string& folder);

// The line for several files that would each be the picture of one role (0 the
// border, 1 ... 5 a page); folder as for StrayPagesNote.
std::string SeveralFilesNote(int role, const std::vector<std::string>& names, const std::string& folder);

// Files chosen together in the maker page (several at once, or dropped): the
// place each name gives it, and the lines about those it gives none. A name
// that is no picture's at all (a phone's IMG_20240101.jpg) takes the first
// page left empty, in the order given: empty in `filled` (indexed by role, 0
// the border; a role past its end is empty) and given to no other name.
struct ChosenPlaces {
    std::vector<int> roles;          // for each name, in the order given: its role, or -1 when it takes none
    std::vector<std::string> lines;  // two files for one place (neither is taken), then the names that
                                     // look like pages the card does not have, that only look like a
                                     // picture's (NearMissNote), then which empty page each of the
                                     // others took, and those left out for want of one
};
ChosenPlaces PlaceChosenFiles(const std::vector<std::string>& names, const std::vector<bool>& filled = {});
