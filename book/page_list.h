// page_list.h - the book's pages in reading order.
//
// A doubly linked chain threaded through the pages' own next/prev fields, a
// count, and a lazily built index array for constant-time lookup by position.
// The list owns the index array; whether it deletes the pages is Clear's argument.
#pragma once

#include <cstdint>

#include "book/tiled_texture.h"

class PageList {
public:
    PageList() = default;
    virtual ~PageList();
    PageList(const PageList&) = delete;
    PageList& operator=(const PageList&) = delete;

    void Append(TiledTexture* page);      // links page at the end; drops the index
    void BuildIndex();                    // builds the index if there is none
    TiledTexture* At(std::uint32_t i);    // page at position i, or null
    void Clear(bool deleteNodes);         // unlinks (and with deleteNodes deletes) every page

    TiledTexture* head = nullptr;
    TiledTexture* tail = nullptr;
    TiledTexture** index = nullptr;
    std::int32_t count = 0;
};

extern PageList pages;
