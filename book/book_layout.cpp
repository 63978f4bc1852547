// book_layout.cpp - loading the border and the pages, and laying out the scene.
#include <cstdlib>
#include <new>

#include "book/book.h"
#include "platform/platform.h"
#include "resources/card_pictures.h"

int bgWidth = 1024, bgHeight = 768;
int borderX = 0, borderY = 0;
int pageWidth = 0, pageHeight = 0, leftPageX = 0, pageY = 0, pageCount = 0;
LoadErrorReporter loadErrorReporter = nullptr;

namespace {

void ReportLoadError(const char* text) {
    if (loadErrorReporter != nullptr) loadErrorReporter(text);
}

// The standard scene sizes of fullscreen, smallest first.
struct SceneSize {
    int width, height;
};
const SceneSize kSceneSizes[] = {{640, 480}, {800, 600}, {1024, 768}, {1152, 864}, {1280, 1024}};

// Pages of an earlier rendering context (the window/fullscreen switch destroyed
// it). Their texture names mean nothing now, and in the new context they may
// well name the border's fresh textures, so no OpenGL call is made for them:
// only the name arrays and the page objects are freed.
void DropPagesOfLostContext() {
    TiledTexture* page = pages.head;
    pages.Clear(false);
    while (page != nullptr) {
        TiledTexture* following = page->next;
        delete[] page->textures;
        page->textures = nullptr;
        delete page;
        page = following;
    }
    // An index built over an empty list outlives Clear; it is stale now as well.
    delete[] pages.index;
    pages.index = nullptr;
}

// At process exit the pages go too. The window and its context are normally
// closed by then, and the names went with the context; if a context is still
// current they are given back to it.
void ReleasePagesAtExit() {
    if (platform::HasCurrentContext()) {
        pages.Clear(true);
    } else {
        DropPagesOfLostContext();
    }
}

}  // namespace

int LoadBorder(bool fullscreenLayout) {
    if (!border.Load("not used", kBorderResource, kPictureType)) {
        ReportLoadError("Could not load \"data/border.bmp\"");
        return 0;
    }
    const int w = border.width;
    const int h = border.height;
    bgWidth = w;
    bgHeight = h;
    if (!fullscreenLayout) {
        borderX = 0;
        borderY = 0;
        return 1;
    }
    if (w > 1280 || h > 1024) {
        ReportLoadError("Border image too large ( > 1280x1024)");
        return 0;
    }
    // The first standard size that holds the border; the last one holds every
    // border that passed the check above.
    const SceneSize* chosen = &kSceneSizes[4];
    for (const SceneSize& size : kSceneSizes) {
        if (w <= size.width && h <= size.height) {
            chosen = &size;
            break;
        }
    }
    bgWidth = chosen->width;
    bgHeight = chosen->height;
    borderX = (bgWidth - w) / 2;
    borderY = (bgHeight - h) / 2;
    return 1;
}

void AppendPage(int resourceId) {
    // A page without memory for its object is left out, like one that cannot be decoded.
    TiledTexture* page = new (std::nothrow) TiledTexture;
    if (page == nullptr) return;
    page->Load(nullptr, resourceId, kPictureType);
    if (page->textures == nullptr) {
        // A page that cannot be decoded is left out of the book without a word.
        page->Release();
        delete page;
        return;
    }
    pages.Append(page);
}

int LoadPages() {
    static bool exitReleaseRegistered = false;
    if (!exitReleaseRegistered) {
        // Registered at run time, so it runs before the destructors of the
        // globals (pages among them) at exit.
        std::atexit(ReleasePagesAtExit);
        exitReleaseRegistered = true;
    }

    // A rebuild after the window/fullscreen switch: the pages are loaded anew
    // into the new context, the old ones are dropped without OpenGL.
    if (pages.head != nullptr || pages.index != nullptr) DropPagesOfLostContext();

    for (int resourceId : kPageResources) AppendPage(resourceId);
    pageCount = pages.count;
    pages.BuildIndex();

    // The spread shown must still exist: a rebuild may have found fewer pages
    // than before. Then the book shows its last spread, at rest.
    if (currentPage >= pageCount || currentPage < 0) {
        currentPage = pageCount > 0 ? ((pageCount - 1) / 2) * 2 : 0;
        turnState = TURN_NONE;
    } else if (turnState == TURN_BACKWARD && !BackwardTurnPossible(currentPage)) {
        // The leaf of a backward turn needs the pages after the spread.
        turnState = TURN_NONE;
    }

    if (pageCount == 0) {
        ReportLoadError("No pages found to display");
        return 0;
    }

    TiledTexture* first = pages.At(0);
    pageWidth = first->width;
    pageHeight = first->height;
    const int half = bgWidth / 2;
    if (pageWidth > half || pageHeight > bgHeight) {
        ReportLoadError("Page wider than half the BG width or taller than the BG height");
        return 0;
    }
    leftPageX = half - pageWidth;
    pageY = (bgHeight - pageHeight) / 2;
    return 1;
}
