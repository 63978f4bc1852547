// page_turn.cpp - the page-turn commands and the drawing of every frame.
#include <cmath>
#include <cstdint>

#include "book/book.h"
#include "book/ms_timer.h"
#include "platform/gl.h"

bool tilted = false;
int currentPage = 0;
TurnState turnState = TURN_NONE;
TurnState lastTurnState = TURN_NONE;
bool turnStartPending = false;

namespace {

// The leaf: the front page hangs on the spine and swings by angle degrees about
// it; the back page lies back to back with it on the same bent sheet.
void DrawLeaf(TiledTexture* front, TiledTexture* back, float t, bool forward) {
    const float angle = t * -180.0f;
    const float curl = (1.0f - std::fabs(2.0f * t - 1.0f)) * 0.75f;

    glPushMatrix();
    // The spine: the exact middle of the scene, not the truncated half the right page uses.
    glTranslatef(static_cast<float>(bgWidth) * 0.5f, static_cast<float>(pageY), 0.0f);
    glRotatef(angle, 0.0f, 1.0f, 0.0f);
    if (forward) {
        if (front != nullptr) front->DrawCurled(curl, false, false);
        // Turned over about the spine and moved one page width back, the back page
        // keeps its right edge on the spine (shift) and bends to the same side.
        glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
        glTranslatef(static_cast<float>(-pageWidth), 0.0f, 0.0f);
        if (back != nullptr) back->DrawCurled(curl, true, true);
    } else {
        glPushMatrix();
        glRotatef(180.0f, 0.0f, 1.0f, 0.0f);
        glTranslatef(static_cast<float>(-pageWidth), 0.0f, 0.0f);
        if (back != nullptr) back->DrawCurled(curl, false, true);
        glPopMatrix();
        if (front != nullptr) front->DrawCurled(curl, true, false);
    }
    glPopMatrix();
}

}  // namespace

bool ForwardTurnPossible(int toPage) { return toPage >= 2 && toPage + 1 <= pageCount; }

bool BackwardTurnPossible(int toPage) { return toPage >= 0 && toPage + 3 <= pageCount; }

void TurnForward() {
    if (turnState == TURN_FORWARD) {
        turnState = TURN_NONE;  // the running turn ends at its target spread
        return;
    }
    if (ForwardTurnPossible(currentPage + 2)) {  // the next spread has a left page
        currentPage += 2;
        turnState = TURN_FORWARD;
        turnStartPending = true;
    }
}

void TurnBackward() {
    if (turnState == TURN_BACKWARD) {
        turnState = TURN_NONE;
        return;
    }
    if (BackwardTurnPossible(currentPage - 2)) {
        currentPage -= 2;
        turnState = TURN_BACKWARD;
        turnStartPending = true;
    }
}

bool BookAtRest() { return turnState == TURN_NONE && lastTurnState == TURN_NONE && !turnStartPending; }

int RenderFrame() {
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glLoadIdentity();
    // The scene's centre on the axis of the view, at the depth where the view is
    // exactly bgWidth wide.
    glTranslatef(static_cast<float>(bgWidth) * -0.5f, static_cast<float>(bgHeight) * -0.5f,
                 static_cast<float>(bgWidth) * -3.0f);
    // The border writes no depth, so everything of the book lies over it.
    glDisable(GL_DEPTH_TEST);
    border.DrawFlat(borderX, borderY);
    glEnable(GL_DEPTH_TEST);
    // The book leans back about the scene's lower edge; the border stays upright.
    if (tilted) glRotatef(-30.0f, 1.0f, 0.0f, 0.0f);
    DrawBook();
    return 1;
}

void DrawBook() {
    // A new turn starts its clock at the first frame that sees it: a change of
    // state, or a command that started a turn since the last frame even if the
    // state reads the same (a turn that ended inside the previous frame and is
    // started again at once, or a turn ended and restarted within one frame).
    if (turnState != lastTurnState || turnStartPending) {
        turnClock.Restart();
        lastTurnState = turnState;
        turnStartPending = false;
    }

    float t = 1.0f;
    if (turnState != TURN_NONE) {
        const std::uint32_t ms = turnClock.ElapsedMs();
        // 0.001 in single precision is slightly above a thousandth: the reading
        // 1000 gives just over 1 and ends the turn in that very frame.
        const double product = static_cast<double>(ms) * static_cast<double>(0.001f);
        if (product > 1.0) {
            turnState = TURN_NONE;  // this frame already shows the resting spread
        } else {
            t = static_cast<float>(product);
        }
    }

    const std::uint32_t p = static_cast<std::uint32_t>(currentPage);
    TiledTexture* left = nullptr;
    TiledTexture* right = nullptr;
    TiledTexture* front = nullptr;
    TiledTexture* back = nullptr;
    switch (turnState) {
        case TURN_FORWARD:
            left = pages.At(p - 2);
            right = pages.At(p + 1);
            front = pages.At(p - 1);
            back = pages.At(p);
            break;
        case TURN_BACKWARD:
            left = pages.At(p);
            right = pages.At(p + 3);
            front = pages.At(p + 1);
            back = pages.At(p + 2);
            break;
        default:
            left = pages.At(p);
            right = pages.At(p + 1);
            break;
    }

    // The flat pages write no depth either: the leaf always covers them.
    glDisable(GL_DEPTH_TEST);
    if (left != nullptr) left->DrawFlat(leftPageX, pageY);
    if (right != nullptr) right->DrawFlat(bgWidth / 2, pageY);
    glEnable(GL_DEPTH_TEST);

    if (turnState == TURN_FORWARD) DrawLeaf(front, back, t, true);
    if (turnState == TURN_BACKWARD) DrawLeaf(front, back, 1.0f - t, false);
}
