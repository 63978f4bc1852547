// The cost of the turning leaf: whole frames during a turn against frames at
// rest on the offscreen Mesa context, and DrawCurled of one page on its own.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "book/book.h"
#include "book/ms_timer.h"
#include "book/scene.h"
#include "platform/gl.h"
#include "platform/offscreen_gl.h"
#include "platform/platform_double.h"

namespace {

OffscreenContext* context = nullptr;

// The card's scene with the shipped pictures, in a 640 x 480 offscreen context.
void OpenScene() {
    if (context != nullptr) return;
    platform::fake::Reset();
    context = OffscreenCreate(640, 480);
    if (context == nullptr || !OffscreenMakeCurrent(context) || !InitScene(false)) {
        std::fprintf(stderr, "book_bench: cannot set up the book on an offscreen context\n");
        std::exit(1);
    }
}

// Puts the book in a state and holds the clock at ms: the frame neither
// restarts the clock nor ends the turn.
void Hold(TurnState state, int page, std::uint32_t ms) {
    currentPage = page;
    turnState = state;
    lastTurnState = state;
    turnStartPending = false;
    platform::fake::SetFrequency(10000000);
    platform::fake::SetCounter(0);
    turnClock.Start();
    platform::fake::SetCounter(static_cast<std::int64_t>(ms) * 10000);
}

// One whole frame, finished (rasterised) before the next.
void Frame() {
    RenderFrame();
    glFinish();
}

void BM_FrameAtRest(benchmark::State& state) {
    OpenScene();
    Hold(TURN_NONE, 0, 0);
    for (auto _ : state) Frame();
}
BENCHMARK(BM_FrameAtRest)->Unit(benchmark::kMillisecond)->UseRealTime();

// The first turn, from the opening spread to pages 2 and 3: both flat pages
// (0 and 3) and the leaf (1 and 2). At 250 ms the leaf leans toward the viewer,
// at 500 ms it stands out of the book, most curled.
void BM_FrameDuringTurn(benchmark::State& state) {
    OpenScene();
    Hold(TURN_FORWARD, 2, static_cast<std::uint32_t>(state.range(0)));
    for (auto _ : state) Frame();
    Hold(TURN_NONE, 0, 0);
}
BENCHMARK(BM_FrameDuringTurn)->Arg(250)->Arg(500)->Unit(benchmark::kMillisecond)->UseRealTime();

// The two side by side, alternating, so that both see the same machine load:
// the ratio of a frame of the first turn (250 ms in) to the opening spread at rest.
void BM_TurnOverRestRatio(benchmark::State& state) {
    OpenScene();
    using Clock = std::chrono::steady_clock;
    double rest = 0, turn = 0;
    for (auto _ : state) {
        Hold(TURN_NONE, 0, 0);
        Clock::time_point a = Clock::now();
        Frame();
        Clock::time_point b = Clock::now();
        Hold(TURN_FORWARD, 2, 250);
        Frame();
        Clock::time_point c = Clock::now();
        rest += std::chrono::duration<double, std::milli>(b - a).count();
        turn += std::chrono::duration<double, std::milli>(c - b).count();
    }
    Hold(TURN_NONE, 0, 0);
    state.counters["rest_ms"] = rest / state.iterations();
    state.counters["turn_ms"] = turn / state.iterations();
    state.counters["turn_over_rest"] = turn / rest;
}
BENCHMARK(BM_TurnOverRestRatio)->Unit(benchmark::kMillisecond)->UseRealTime();

// DrawCurled of one 300 x 430 page: the CPU time of building and sending its
// 256 cells (the rasterising, finished outside the timing, is not counted).
void BM_DrawCurledOnePage(benchmark::State& state) {
    OpenScene();
    TiledTexture* page = pages.At(0);
    glMatrixMode(GL_MODELVIEW);
    for (auto _ : state) {
        glPushMatrix();
        page->DrawCurled(0.75f, false, true);
        glPopMatrix();
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DrawCurledOnePage)->Unit(benchmark::kMicrosecond);

// The same page drawn flat, for scale.
void BM_DrawFlatOnePage(benchmark::State& state) {
    OpenScene();
    TiledTexture* page = pages.At(0);
    for (auto _ : state) {
        page->DrawFlat(20, 25);
        state.PauseTiming();
        glFinish();
        state.ResumeTiming();
    }
}
// A flat page costs microseconds while each glFinish costs milliseconds: a
// fixed count keeps the run short.
BENCHMARK(BM_DrawFlatOnePage)->Iterations(2000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
