// card_page.js - the web backend's page side (an emscripten JavaScript
// library, passed with --js-library): the canvases of the windows in the
// page's stage, fullscreen, the note in place of a message box, and the
// waits. The backend's C++ calls these functions directly (web_backend.h).
mergeInto(LibraryManager.library, {
  PageAsksForDebug: function() {
    return (typeof location != 'undefined' && /[?&]debug(=|&|$)/.test(location.search)) ? 1 : 0;
  },

  // A step of the card's start-up, on the page's timeline (performance.mark
  // "card STEP"), for the benchmark's breakdown (bench/web).
  MarkStartUp: function(step) {
    if (typeof performance != 'undefined' && performance.mark) performance.mark('card ' + UTF8ToString(step));
  },

  // Makes the canvas of a new window in the stage, hidden until shown; 0
  // without a page to put it in.
  MakeCanvas: function(number, width, height, title) {
    if (typeof document == 'undefined') return 0;
    var stage = document.getElementById('card-stage');
    if (!stage) {
      stage = document.createElement('div');
      stage.id = 'card-stage';
      document.body.appendChild(stage);
    }
    var canvas = document.createElement('canvas');
    canvas.id = 'card-window-' + number;
    canvas.width = width;
    canvas.height = height;
    canvas.style.visibility = 'hidden';
    canvas.oncontextmenu = function(e) { e.preventDefault(); };
    stage.appendChild(canvas);
    document.title = UTF8ToString(title);
    Module['canvas'] = canvas;
    if (Module['cardFit']) Module['cardFit']();
    return 1;
  },

  ShowCanvas: function(number, show) {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas) canvas.style.visibility = show ? 'visible' : 'hidden';
    if (Module['cardFit']) Module['cardFit']();
  },

  RemoveCanvas: function(number) {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas && canvas.parentNode) canvas.parentNode.removeChild(canvas);
    if (Module['canvas'] === canvas) Module['canvas'] = null;
  },

  SetCanvasCursor: function(number, shown) {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas) canvas.style.cursor = shown ? "" : "none";
  },

  CanvasBox: function(number, box) {
    var canvas = typeof document != 'undefined' && document.getElementById('card-window-' + number);
    if (!canvas) return 0;
    var rect = canvas.getBoundingClientRect();
    HEAPF64[box >> 3] = rect.left;
    HEAPF64[(box >> 3) + 1] = rect.top;
    HEAPF64[(box >> 3) + 2] = rect.width;
    HEAPF64[(box >> 3) + 3] = rect.height;
    return 1;
  },

  // What came before the card listened: the page (card.html) keeps the
  // events in window.cardEarlyInput from its first script on. They are
  // handed over as copies of themselves, dispatched where the card's
  // handlers listen (keys on the window, the mouse and touches on the
  // stage), after the program's current call: the handlers never run
  // inside the call that set them. A copy of a touch carries its fingers'
  // places, all the card reads of it.
  TakeEarlyInput: function() {
    var early = typeof window != 'undefined' && window.cardEarlyInput;
    if (!early) return;
    window.cardEarlyInput = null;
    early.stop();
    function fingers(list) {
      var copies = [];
      for (var i = 0; i < list.length; ++i) {
        var t = list[i];
        copies.push({identifier: t.identifier, clientX: t.clientX, clientY: t.clientY, screenX: t.screenX,
                     screenY: t.screenY, pageX: t.pageX, pageY: t.pageY});
      }
      return copies;
    }
    var stage = document.getElementById('card-stage');
    function copy(e) {
      var init = {bubbles: true, cancelable: true, ctrlKey: e.ctrlKey, shiftKey: e.shiftKey, altKey: e.altKey,
                  metaKey: e.metaKey};
      if (e.type.indexOf('key') == 0) {
        init.key = e.key;
        init.code = e.code;
        init.repeat = e.repeat;
        return [window, new KeyboardEvent(e.type, init)];
      }
      if (e.type.indexOf('mouse') == 0) {
        ['clientX', 'clientY', 'screenX', 'screenY', 'button', 'buttons'].forEach(function(name) {
          init[name] = e[name];
        });
        return [stage, new MouseEvent(e.type, init)];
      }
      var touch = new Event(e.type, init);
      ['touches', 'changedTouches', 'targetTouches'].forEach(function(name) {
        Object.defineProperty(touch, name, {value: fingers(e[name] || [])});
      });
      return [stage, touch];
    }
    Promise.resolve().then(function() {
      early.events.forEach(function(e) {
        var made = copy(e);
        made[0].dispatchEvent(made[1]);
      });
    });
  },

  // The WebGL context EGL made last (emscripten's EGL keeps one at a time; the
  // backend keeps each window's own handle).
  LastEglContext__deps: ['$EGL'],
  LastEglContext: function() {
    return EGL.context || 0;
  },

  // The contexts EGL makes from here on come without WebGL's optional
  // extensions: the OpenGL emulation draws the card without any, and turning
  // each on is a question to the GPU process that the page's thread waits for
  // (some thirty of them, tens of milliseconds before the first frame).
  LeaveExtensionsOff__deps: ['$EGL'],
  LeaveExtensionsOff: function() {
    EGL.contextAttributes.enableExtensionsByDefault = false;
  },

  DeleteGlContext__deps: ['$GL'],
  DeleteGlContext: function(handle) {
    var context = GL.contexts[handle];
    if (!context) return;
    // The drawing buffer and textures go now, not when the page is collected.
    var lose = context.GLctx.getExtension('WEBGL_lose_context');
    GL.deleteContext(handle);
    if (lose) lose.loseContext();
  },

  // Asks for the stage fullscreen: 1 when the request was made (the answer comes
  // later, as a fullscreenchange or a refusal), 0 when the browser has none.
  RequestStageFullscreen: function() {
    var stage = document.getElementById('card-stage');
    var ask = stage && (stage.requestFullscreen || stage.webkitRequestFullscreen);
    var enabled = document.fullscreenEnabled || document.webkitFullscreenEnabled;
    if (!ask || !enabled) return 0;
    try {
      var answer = ask.call(stage);
      if (answer && answer.catch) answer.catch(function() { _CardFullscreenRefused(); });
    } catch (e) {
      return 0;
    }
    return 1;
  },

  LeaveFullscreen: function() {
    var element = document.fullscreenElement || document.webkitFullscreenElement;
    if (!element) return;
    var leave = document.exitFullscreen || document.webkitExitFullscreen;
    if (leave) {
      var answer = leave.call(document);
      if (answer && answer.catch) answer.catch(function() {});
    }
  },

  PageIsFullscreen: function() {
    return (document.fullscreenElement || document.webkitFullscreenElement) ? 1 : 0;
  },

  // A message box in the page: the caption and text where the card was. The
  // page's Module.cardMessage shows it when the page has one (with the icon's
  // name: the page tells the card's load messages apart); else it stands alone.
  ShowNote: function(caption, text, icon) {
    if (typeof document == 'undefined') return;
    caption = UTF8ToString(caption);
    text = UTF8ToString(text);
    var names = {16: 'error', 32: 'question', 48: 'warning', 64: 'information'};
    if (Module['cardMessage']) {
      Module['cardMessage'](caption, text, names[icon] || '');
      return;
    }
    var note = document.getElementById('card-note');
    if (!note) {
      note = document.createElement('div');
      note.id = 'card-note';
      document.body.appendChild(note);
    }
    note.textContent = "";
    var heading = document.createElement('strong');
    heading.textContent = caption;
    var body = document.createElement('p');
    body.textContent = text;
    note.appendChild(heading);
    note.appendChild(body);
    note.hidden = false;
  },

  // The frame just drawn, before it is shown: the page's Module.cardFrameDrawn
  // copies it (for printing), when the page has one.
  FrameDrawn: function(number) {
    var canvas = document.getElementById('card-window-' + number);
    if (canvas && Module['cardFrameDrawn']) Module['cardFrameDrawn'](canvas);
  },

  CopyWanted: function() {
    return Module['cardFrameDrawn'] ? 1 : 0;
  },

  // The page discarded for good ends the card; a page that the browser keeps
  // in its back/forward cache (pagehide with persisted) keeps it running, and
  // beforeunload, which comes before either, ends nothing.
  ListenToPageLife: function(on) {
    if (typeof window == 'undefined') return;
    if (!Module['cardPageHide']) {
      Module['cardPageHide'] = function(e) { if (!e.persisted) _CardPageDiscarded(); };
    }
    if (on) {
      window.addEventListener('pagehide', Module['cardPageHide']);
    } else {
      window.removeEventListener('pagehide', Module['cardPageHide']);
    }
  },

  AskYesNo: function(caption, text) {
    if (typeof window == 'undefined' || !window.confirm) return 0;
    return window.confirm(UTF8ToString(caption) + '\n\n' + UTF8ToString(text)) ? 1 : 0;
  },

  // The waits. Events wake the program through Module.cardWake; the wake runs
  // after the event's handler has returned (a promise's reaction), never inside
  // it. The program ending inside a wait (exit() after the card's last frame)
  // is no error of the page.
  //
  // The page keeps a record of the waits, for tests and the benchmark:
  // Module.cardResting (the card waits for a message: no frame is asked for),
  // Module.cardRestedAt (when it began to), Module.cardFrames (animation
  // frames waited for so far) and Module.cardFirstFrameAt (performance.now()
  // at the animation frame after the first swap, when the first frame has been
  // handed to the browser, which then draws it and shows it; the benchmark
  // takes the browser's own record of its showing, the first contentful paint).
  AwaitMessage__deps: ['$Asyncify'],
  AwaitMessage: function() {
    return Asyncify.handleSleep(function(wakeUp) {
      Module['cardResting'] = true;
      Module['cardRestedAt'] = performance.now();
      Module['cardWake'] = function() {
        Module['cardWake'] = null;
        Module['cardResting'] = false;
        Promise.resolve().then(function() {
          try {
            wakeUp();
          } catch (e) {
            if (!(e instanceof ExitStatus)) throw e;
          }
        });
      };
    });
  },

  AwaitAnimationFrame__deps: ['$Asyncify'],
  AwaitAnimationFrame: function() {
    // The first frame has been drawn: the page's Module.cardFirstFrameDrawn
    // shows its canvas in place of what stood there, in this task, so that
    // the browser's next frame shows the one and not the other.
    if (!Module['cardFrames'] && Module['cardFirstFrameDrawn']) Module['cardFirstFrameDrawn']();
    return Asyncify.handleSleep(function(wakeUp) {
      Module['cardFrames'] = (Module['cardFrames'] || 0) + 1;
      requestAnimationFrame(function() {
        if (!Module['cardFirstFrameAt']) Module['cardFirstFrameAt'] = performance.now();
        try {
          wakeUp();
        } catch (e) {
          if (!(e instanceof ExitStatus)) throw e;
        }
      });
    });
  },

  WakeWaiter: function() {
    if (Module['cardWake']) Module['cardWake']();
  },
});
