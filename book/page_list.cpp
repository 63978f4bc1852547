// page_list.cpp - the book's pages in reading order, with a lazily built index.
#include "book/page_list.h"

#include <new>

PageList pages;

namespace {

// A page goes with its textures, deleted in the current rendering context.
void DeletePage(TiledTexture* page) {
    page->Release();
    delete page;
}

}  // namespace

PageList::~PageList() {
    // The pages stay: they are not the list's to delete (Clear(true) is).
    Clear(false);
    delete[] index;  // an index built over an empty list survives Clear
    index = nullptr;
}

void PageList::Append(TiledTexture* page) {
    page->next = nullptr;
    if (head == nullptr) {
        page->prev = nullptr;
        head = page;
    } else {
        page->prev = tail;
        tail->next = page;
    }
    tail = page;
    ++count;
    // Any append makes the index stale; it comes back at the next BuildIndex.
    delete[] index;
    index = nullptr;
}

void PageList::BuildIndex() {
    if (index != nullptr) return;
    // Without memory for the index the list still answers At, by walking.
    index = new (std::nothrow) TiledTexture*[count > 0 ? count : 0];
    if (index == nullptr) return;
    std::int32_t position = 0;
    for (TiledTexture* page = head; page != nullptr && position < count; page = page->next) {
        index[position++] = page;
    }
}

TiledTexture* PageList::At(std::uint32_t i) {
    if (head == nullptr) return nullptr;
    if (index != nullptr) return i < static_cast<std::uint32_t>(count) ? index[i] : nullptr;
    if (i == 0) return head;
    if (i == static_cast<std::uint32_t>(count) - 1) return tail;
    TiledTexture* page = head;
    for (std::uint32_t step = 0; step < i; ++step) {
        page = page->next;
        if (page == nullptr) return nullptr;
    }
    return page;
}

void PageList::Clear(bool deleteNodes) {
    if (head == nullptr) return;
    if (deleteNodes) {
        // Each page is deleted once its successor has been reached, so the link
        // read next never belongs to a page already gone; the tail goes last.
        for (TiledTexture* page = head; page != nullptr; page = page->next) {
            if (page->prev != nullptr) DeletePage(page->prev);
        }
        DeletePage(tail);
    }
    tail = nullptr;
    head = nullptr;
    count = 0;
    delete[] index;
    index = nullptr;
}
