// scene.cpp - the scene's projection and its fixed OpenGL state.
#include "book/scene.h"

#include <cstdlib>  // defines __GLIBC__ with the GNU C library
#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include "book/book.h"
#include "image/decode_ahead.h"
#include "platform/gl.h"
#include "resources/card_pictures.h"

int windowWidth = 0;
int windowHeight = 0;

void ResizeViewport(int width, int height) {
    if (height == 0) height = 1;
    windowWidth = width;
    windowHeight = height;

    // These calls also arrive while no context is current (a window being
    // created or destroyed reports its size); OpenGL ignores them then, and
    // only the recorded size matters.
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A minimised window reports a width of 0, which has no finite frustum.
    // Nothing is drawn while minimised, so the projection is left as the
    // identity until the next size with a real width.
    if (width > 0) {
        // The horizontal half-extent at the near plane is 1/6 for every
        // window: at depth 3 x bgWidth the view is exactly bgWidth wide, and
        // the height follows the window's aspect. The far plane lies at
        // twice that depth.
        const double t = static_cast<double>(height) / (6.0 * static_cast<double>(width));
        glFrustum(-1.0 / 6.0, 1.0 / 6.0, -t, t, 1.0, 6.0 * static_cast<double>(bgWidth));
    }
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
}

void PrepareScene() {
    int ids[1 + sizeof kPageResources / sizeof kPageResources[0]];
    int count = 0;
    ids[count++] = kBorderResource;  // the first one InitScene needs
    for (int id : kPageResources) ids[count++] = id;
    StartDecodingAhead(ids, count, kPictureType);
}

void ForgetPreparedScene() { DropDecodedAhead(); }

void FinishPreparingScene() { FinishDecodingAhead(); }

namespace {

// What loading took and no longer needs goes back to the system: the staging
// image now, the decoded pictures already. The C library keeps freed memory
// for later by itself; it is asked to give it back, as nothing of that size
// is asked for again until the next loading.
void ReleaseLoadingMemory() {
    ReleaseUploadBuffer();
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

bool LoadBook(bool fullscreenLayout) {
    if (!LoadBorder(fullscreenLayout)) return false;
    // From here on the projection follows the background's size, not the
    // client size, until the window next reports its size.
    ResizeViewport(bgWidth, bgHeight);
    return LoadPages() != 0;
}

}  // namespace

bool InitScene(bool fullscreenLayout) {
    const bool loaded = LoadBook(fullscreenLayout);
    ReleaseLoadingMemory();
    if (!loaded) return false;

    glClearColor(0.0f, 0.0f, 0.0f, 0.0f);
    glClearDepth(1.0);
    glEnable(GL_DEPTH_TEST);
    glShadeModel(GL_SMOOTH);
    glEnable(GL_TEXTURE_2D);
    // Depth function, culled face and front-face winding stay at OpenGL's
    // defaults (GL_LESS, GL_BACK, GL_CCW): the page meshes are wound for them.
    glEnable(GL_CULL_FACE);
    return true;
}
