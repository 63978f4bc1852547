// card_pictures.h - the card's pictures: which file is which resource.
//
// The one place these identifiers are written. The book loads them by these
// numbers; the build embeds each file under its number (resources/CMakeLists.txt
// reads the table below, line by line, so keep one {id, "file"} entry a line).
#pragma once

// The resource type of every picture of the book.
constexpr const char* kPictureType = "PNG";

struct CardPicture {
    int id;
    const char* file;  // in the pictures folder
};

// The border first, then the pages in reading order.
constexpr CardPicture kCardPictures[] = {
    {112, "border.png"},
    {113, "page1.png"},
    {114, "page2.png"},
    {115, "page3.png"},
    {110, "page4.png"},
    {111, "page5.png"},
};

constexpr int kBorderResource = kCardPictures[0].id;
constexpr int kPageResources[] = {kCardPictures[1].id, kCardPictures[2].id, kCardPictures[3].id,
                                  kCardPictures[4].id, kCardPictures[5].id};
