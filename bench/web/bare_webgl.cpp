// bare_webgl.cpp - the yardstick of the web page's start-up: a page from the
// same toolchain, the same page around it and the same link options as the
// card (platform_web's), that only clears a WebGL canvas once and shows it.
// It records when its frame is handed over as the card's page does
// (Module.cardFirstFrameAt, performance.now() at the next animation frame);
// the benchmark takes the browser's record of its showing (the first
// contentful paint) for both pages.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <GLES2/gl2.h>

EM_JS(void, MakeStageCanvas, (), {
    var canvas = document.createElement('canvas');
    canvas.id = 'bare';
    canvas.width = 640;
    canvas.height = 480;
    document.getElementById('card-stage').appendChild(canvas);
    if (Module['cardFit']) Module['cardFit']();
});

EM_JS(void, NoteFirstFrame, (), {
    requestAnimationFrame(function() {
        Module['cardFirstFrameAt'] = performance.now();
        Module['cardFrames'] = 1;
        Module['cardResting'] = true;
    });
});

int main() {
    MakeStageCanvas();
    EmscriptenWebGLContextAttributes attributes;
    emscripten_webgl_init_context_attributes(&attributes);
    attributes.alpha = 0;
    attributes.antialias = 0;
    const EMSCRIPTEN_WEBGL_CONTEXT_HANDLE context = emscripten_webgl_create_context("#bare", &attributes);
    if (context <= 0) return 1;
    emscripten_webgl_make_context_current(context);
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    NoteFirstFrame();
    emscripten_exit_with_live_runtime();
    return 0;
}
