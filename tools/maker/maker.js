// maker.js - the maker page's script: the places for the pictures (photos,
// the card's own pictures, pages of words), their conversion through the
// page's program (one picture at a time, in a Web Worker, with a progress
// line), what the person chose kept on the device, the preview, Download and
// Share.
//
// The program (maker_program.cpp) is emscripten's module MakerProgram, its
// JavaScript in the element #maker-program-js and its WebAssembly in base64
// in #maker-program; the built card page is in base64 in #maker-card-page,
// its own pictures in #maker-own-ID (ID the picture's identifier).
// Nothing is fetched: all are read from the page itself. The page runs one
// copy of the program for the quick questions (names, sizes, the card's
// identifiers); the conversions run in a worker made from the program's
// JavaScript and maker_worker.js (#maker-worker-js), so that a decode of many
// megapixels never holds up the page. Where a browser cannot make that worker
// (or it cannot start the program), the page converts on its own thread, one
// picture between two frames, as makerConvert is the same code there.
//
// What the person chooses is kept in the browser's storage for the page
// (IndexedDB, on the device): the chosen files themselves, and where each
// is, so that a reload, Back and forward, or a tab the browser put aside and
// opened again shows every place as it was; the conversions are made again.
// Where the browser keeps nothing for the page, the page says so and asks
// before it is left.
"use strict";
(function () {
  var PLACES = ["The border", "Page 1", "Page 2", "Page 3", "Page 4", "Page 5"];
  var CARD_FILE = "happy-birthday.html";
  // The card page's format: its pictures and book sections and their
  // elements, put in by make_maker_page.py from their owner,
  // platform/web/page_file.py (page_format_script), so that the maker writes
  // them as put_pictures.py and put_still.py do.
  var PAGE = PAGE_FORMAT;
  var BEGIN = PAGE.picturesBegin, END = PAGE.picturesEnd;
  var STILL_BEGIN = PAGE.stillBegin, STILL_END = PAGE.stillEnd;
  // The looks a page of words can have: its paper, its ink, the frame round
  // it and the letters (the device's own fonts of that kind).
  var WORD_STYLES = {
    festive: {title: "Warm and festive", paper: "#fff3d9", ink: "#a3202d", frame: "#e2a72e",
              font: "bold {size}px Georgia, 'DejaVu Serif', 'Times New Roman', serif"},
    night: {title: "Gold on midnight blue", paper: "#1e2a55", ink: "#f5d36a", frame: "#f5d36a",
            font: "bold {size}px system-ui, -apple-system, 'Segoe UI', 'DejaVu Sans', sans-serif"},
    soft: {title: "Soft blue and pink", paper: "#e6f3fb", ink: "#28466b", frame: "#f09ab4",
           font: "italic {size}px Georgia, 'DejaVu Serif', 'Times New Roman', serif"}
  };
  var WORDS_NAME = "your words";  // a page of words, as the messages name it
  var STORE_NAME = "happy-birthday-maker";

  var program = null;
  var wasm = null;        // the program's WebAssembly, for the converter
  var converter = null;   // a promise of the converter's worker, or of null: convert on this thread
  var jobs = new Map();   // a conversion in the worker -> its resolve
  var nextJob = 1;
  // One a place: {} when empty, or {id, kind, file, own, words}: kind "file"
  // (a picture the person chose: file), "own" (the card's own picture of the
  // place own: file) or "words" (a page of words: words {text, style}). A
  // change makes a new one with a new id.
  var slots = [];
  var known = new Map();  // a slot's id -> {width, height, thumbnail, problem}
  var made = new Map();   // "id:border" or "id:WxH" -> {png, note, scale, cardWidth, cardHeight}
  var nextId = 1;
  var busy = false, again = false;
  var counted = {done: 0, total: 0};  // the progress line's count, while busy
  var cardPage = null;   // the built card page, its text
  var ownPictures = [];  // the card's own pictures, by place: PNG bytes
  var pageSize = {width: 300, height: 430};  // the card's own pages' size, for a page of words
  var card = null;       // the page made from the pictures: {text, blob, url}
  var previewUrl = null;
  var sharing = false;   // the device's share sheet is open
  var store = null;      // the page's storage (an IndexedDB database), or null where there is none
  var storedIds = new Set();  // the ids of the chosen files it holds
  var saving = Promise.resolve();

  function $(id) { return document.getElementById(id); }

  function base64Bytes(text) {
    var binary = atob(text.replace(/\s+/g, ""));
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function base64Text(bytes) {
    var parts = [];
    for (var i = 0; i < bytes.length; i += 0x8000) {
      parts.push(String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)));
    }
    return btoa(parts.join(""));
  }

  // Bytes as base64 in the page's lines.
  function base64Lines(bytes) {
    var text = base64Text(bytes);
    var lines = [];
    for (var k = 0; k < text.length; k += PAGE.base64Line) lines.push(text.substring(k, k + PAGE.base64Line));
    return lines.join("\n");
  }

  // One of the format's templates with its {id} and {base64} filled in.
  function fill(template, id, base64) {
    return fillIn(template, {id: id, base64: base64});
  }

  // One of the format's templates with each {name} filled in, in the order
  // given, as page_file.py fills it.
  function fillIn(template, values) {
    Object.keys(values).forEach(function (name) {
      template = template.split("{" + name + "}").join(String(values[name]));
    });
    return template;
  }

  // A PNG file's size from its header (the card's pictures are PNG).
  function pngSize(bytes) {
    var word = function (at) { return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0; };
    return {width: word(16), height: word(20)};
  }

  function started(text) {
    var note = $("started");
    note.textContent = text;
    note.hidden = false;
  }

  function errorText(error) { return error && error.message ? error.message : String(error); }

  // -- The program ---------------------------------------------------------

  function call(name, returns, types, args) { return program.ccall(name, returns, types, args); }

  // -- The converter -------------------------------------------------------

  // Starts the converter's worker; resolves to it once its program runs, or
  // to null where the browser cannot make it or it cannot start.
  function startWorker() {
    var url = null, worker = null;
    try {
      var source = $("maker-program-js").textContent + "\n" + $("maker-worker-js").textContent;
      url = URL.createObjectURL(new Blob([source], {type: "text/javascript"}));
      worker = new Worker(url);
    } catch (error) {
      if (url) URL.revokeObjectURL(url);
      return Promise.resolve(null);
    }
    return new Promise(function (resolve) {
      var settled = false;
      function done(ready) {
        if (settled) return;
        settled = true;
        clearTimeout(timer);
        URL.revokeObjectURL(url);
        if (!ready) { worker.terminate(); resolve(null); return; }
        worker.onmessage = function (event) { answered(worker, event.data); };
        worker.onerror = function (event) {
          event.preventDefault();
          stopped(worker, event.message || "it stopped");
        };
        resolve(worker);
      }
      // A worker that neither starts nor fails (a browser that silently
      // refuses it) is given up on: the page converts on its own thread.
      var timer = setTimeout(function () { done(false); }, 60000);
      worker.onmessage = function (event) { done(!!event.data.ready); };
      worker.onerror = function (event) { event.preventDefault(); done(false); };
      worker.postMessage({wasm: wasm});
    });
  }

  function answered(worker, answer) {
    var resolve = jobs.get(answer.job);
    if (!resolve) return;
    jobs.delete(answer.job);
    if (answer.broken) restart(worker);
    resolve(answer);
  }

  // The worker ended with an error: the conversions it had answer with it,
  // and a new worker makes the next.
  function stopped(worker, why) {
    restart(worker);
    jobs.forEach(function (resolve, job) {
      jobs.delete(job);
      resolve({problem: "this browser could not read the picture (" + why + "): try it again, or choose another"});
    });
  }

  // A program stopped inside a conversion cannot be used again.
  function restart(worker) {
    if (worker.retired) return;
    worker.retired = true;
    worker.terminate();
    converter = startWorker();
  }

  function slotName(slot) { return slot.kind === "words" ? WORDS_NAME : slot.file.name; }

  // Converts one place's picture (see maker_convert); resolves to the answer.
  // A chosen file is read here (the browser reads it off the page's thread)
  // and its bytes handed over, not copied: WebKit cannot read a chosen file
  // in a worker. A photo in a format only a browser decodes (HEIC, AVIF) is
  // decoded by the browser's own decoder where it has one, and its pixels
  // handed over; a page of words is drawn for the border's scale.
  function convert(slot, index, scale, firstWidth, firstHeight) {
    var name = slotName(slot);
    function run(given) {
      return converter.then(function (worker) {
        if (!worker) {
          return makerConvert(program, {bytes: given.bytes && new Uint8Array(given.bytes),
                                        rgba: given.rgba && new Uint8Array(given.rgba),
                                        width: given.width, height: given.height},
                              name, index, scale, firstWidth, firstHeight);
        }
        return new Promise(function (resolve) {
          var job = nextJob++;
          jobs.set(job, resolve);
          worker.postMessage({job: job, name: name, bytes: given.bytes, rgba: given.rgba, width: given.width,
                              height: given.height, index: index, scale: scale, firstWidth: firstWidth,
                              firstHeight: firstHeight}, [given.bytes || given.rgba]);
        });
      });
    }
    if (slot.kind === "words") return run(drawnWords(slot.words, index, scale, firstWidth, firstHeight));
    return slot.file.arrayBuffer().then(function (buffer) {
      return run({bytes: buffer}).then(function (answer) {
        if (!answer.browserFormat) return answer;
        return decodedByBrowser(slot.file).then(function (decoded) { return decoded ? run(decoded) : answer; });
      });
    }, function (error) {
      return {problem: "this browser cannot read " + name + " (" + makerErrorText(error) +
                       "): choose it again, or choose another"};
    });
  }

  function remember(slot, answer) {
    var old = known.get(slot.id);
    var info = {problem: answer.problem, width: answer.width, height: answer.height,
                pictureNote: answer.pictureNote || "", thumbnail: old ? old.thumbnail : null};
    if (!info.thumbnail && answer.thumbnail) {
      info.thumbnail = URL.createObjectURL(new Blob([answer.thumbnail], {type: "image/png"}));
    }
    known.set(slot.id, info);
    return info;
  }

  // -- Pictures the browser decodes ----------------------------------------

  // A photo decoded by the browser's own decoder, upright as it shows it:
  // {rgba, width, height}; null where the browser has no decoder for it.
  function decodedByBrowser(file) {
    if (typeof createImageBitmap !== "function") return Promise.resolve(null);
    return createImageBitmap(file).then(function (bitmap) {
      var canvas = document.createElement("canvas");
      canvas.width = bitmap.width;
      canvas.height = bitmap.height;
      canvas.getContext("2d").drawImage(bitmap, 0, 0);
      if (bitmap.close) bitmap.close();
      return pixelsOf(canvas);
    }).then(null, function () { return null; });
  }

  function pixelsOf(canvas) {
    var width = canvas.width, height = canvas.height;
    var rgba = canvas.getContext("2d").getImageData(0, 0, width, height).data.buffer;
    canvas.width = canvas.height = 0;  // its pixels go now, not when it is collected
    return {rgba: rgba, width: width, height: height};
  }

  // -- The card's own pictures ----------------------------------------------

  function ownSlot(role) {
    var bytes = ownPictures[role];
    if (!bytes) return {};
    return {id: nextId++, kind: "own", own: role,
            file: new File([bytes], role === 0 ? "border.png" : "page" + role + ".png", {type: "image/png"})};
  }

  function readOwnPictures() {
    for (var role = 0; role < PLACES.length; ++role) {
      var element = $("maker-own-" + call("maker_resource_id", "number", ["number"], [role]));
      ownPictures[role] = element ? base64Bytes(element.textContent) : null;
    }
    var first = ownPictures[1];
    if (first && first.length >= 24) {  // a PNG's size, from its header
      var view = new DataView(first.buffer, first.byteOffset + 16, 8);
      pageSize = {width: view.getUint32(0), height: view.getUint32(4)};
    }
  }

  // -- A page of words --------------------------------------------------------

  // Draws the words on a page of the card's own pages' size on the card
  // (for a border's scale: that size once scaled; smaller where a page of
  // that size would not fit its side of the spread), with the browser's own
  // text drawing: its pixels ({rgba, width, height}).
  function drawnWords(words, index, scale, firstWidth, firstHeight) {
    var grow = scale > 0 ? 1 / scale : 1;
    var width = Math.max(1, Math.min(4096, Math.round(pageSize.width * grow)));
    var height = Math.max(1, Math.min(4096, Math.round(pageSize.height * grow)));
    if (scale > 0) {
      call("maker_fit_page", null, ["string", "number", "number", "number", "number", "number", "number"],
           [WORDS_NAME, width, height, index, scale, firstWidth, firstHeight]);
      if (call("maker_note", "string", [], [])) {
        width = Math.max(1, Math.floor(call("maker_card_width", "number", [], []) / scale));
        height = Math.max(1, Math.floor(call("maker_card_height", "number", [], []) / scale));
      }
    }
    var canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    drawWords(canvas.getContext("2d"), words, width, height);
    return pixelsOf(canvas);
  }

  function drawWords(g, words, width, height) {
    var style = WORD_STYLES[words.style] || WORD_STYLES.festive;
    var unit = Math.min(width, height) / 100;
    g.fillStyle = style.paper;
    g.fillRect(0, 0, width, height);
    g.strokeStyle = style.frame;
    g.lineWidth = 2 * unit;
    g.strokeRect(5 * unit, 5 * unit, width - 10 * unit, height - 10 * unit);
    g.lineWidth = 0.8 * unit;
    g.strokeRect(8 * unit, 8 * unit, width - 16 * unit, height - 16 * unit);
    var room = {width: width - 26 * unit, height: height - 26 * unit};
    // The largest letters (up to a ninth of the page) at which the lines fit,
    // no word broken where smaller letters would keep it whole.
    var size = Math.max(8, Math.round(height / 9)), lines;
    for (;;) {
      g.font = style.font.replace("{size}", size);
      lines = wrapped(g, words.text, room.width);
      if (size <= 8 || (!lines.broken && lines.length * size * 1.3 <= room.height)) break;
      size = Math.max(8, Math.floor(size * 0.9));
    }
    g.fillStyle = style.ink;
    g.textAlign = "center";
    g.textBaseline = "middle";
    var top = height / 2 - (lines.length - 1) * size * 1.3 / 2;
    lines.forEach(function (line, k) { g.fillText(line, width / 2, top + k * size * 1.3, room.width); });
  }

  // The lines the text takes at the font set: its own lines, each broken
  // between words where it is wider than the room, and a word wider than the
  // room between its letters (lines.broken then says so).
  function wrapped(g, text, room) {
    var lines = [];
    lines.broken = false;
    text.split("\n").forEach(function (own) {
      var line = "";
      own.split(/\s+/).filter(function (word) { return word !== ""; }).forEach(function (word) {
        var tried = line ? line + " " + word : word;
        if (g.measureText(tried).width <= room) { line = tried; return; }
        if (line) lines.push(line);
        line = "";
        Array.from(word).forEach(function (letter) {
          if (line && g.measureText(line + letter).width > room) { lines.push(line); line = ""; lines.broken = true; }
          line += letter;
        });
      });
      lines.push(line);
    });
    while (lines.length > 1 && lines[lines.length - 1] === "") lines.pop();
    return lines;
  }

  // -- Kept on the device -----------------------------------------------------
  //
  // The database STORE_NAME has two stores: "pictures", a chosen file
  // ({bytes, name, type}) under its place's id, and
  // "state", under "places" what each place holds ([] of null or {id, kind,
  // own, words}). Only the files some place holds are kept.

  // Resolves to the database, or to null where the browser keeps nothing for
  // the page (no IndexedDB, or opening it fails or never answers).
  function openStore() {
    return new Promise(function (resolve) {
      var request, settled = false;
      function done(db) {
        if (settled) { if (db) db.close(); return; }
        settled = true;
        clearTimeout(timer);
        if (db) db.onversionchange = function () { db.close(); lost(new Error("another page took it over")); };
        resolve(db);
      }
      var timer = setTimeout(function () { done(null); }, 5000);
      try {
        request = window.indexedDB.open(STORE_NAME, 1);
        request.onupgradeneeded = function () {
          var db = request.result;
          if (!db.objectStoreNames.contains("pictures")) db.createObjectStore("pictures");
          if (!db.objectStoreNames.contains("state")) db.createObjectStore("state");
        };
        request.onsuccess = function () { done(request.result); };
        request.onerror = function (event) { event.preventDefault(); done(null); };
      } catch (error) {
        done(null);
      }
    });
  }

  function keeping(text, warn) {
    var line = $("keeping");
    line.textContent = text;
    line.className = warn ? "message" : "note";
  }

  // The storage failed (or there is none): the page says what that means,
  // and asks before it is left with pictures chosen.
  function lost(error) {
    if (store === false) return;
    if (store) { try { store.close(); } catch (ignored) { /* closed already */ } }
    store = false;
    storedIds = new Set();
    keeping("This browser keeps nothing for this page" + (error ? " (" + errorText(error) + ")" : "") +
            ": if you leave or reload it, the pictures you chose are gone. Download the card before you leave.",
            true);
    window.addEventListener("beforeunload", function (event) {
      if (!chosenByPerson()) return undefined;
      event.preventDefault();
      event.returnValue = "";
      return "";
    });
  }

  // Whether a place holds what the person chose (more than the card's own border).
  function chosenByPerson() {
    return slots.some(function (slot, role) {
      return slot.kind === "file" || slot.kind === "words" || (slot.kind === "own" && role > 0);
    });
  }

  function placeRecord(slot) {
    if (!slot.kind) return null;
    return {id: slot.id, kind: slot.kind, own: slot.kind === "own" ? slot.own : -1, name: shownName(slot),
            words: slot.kind === "words" ? {text: slot.words.text, style: slot.words.style} : null};
  }

  // One write to the storage: fill(pictures, state) puts in what it holds.
  // Resolves to whether it was written; one that fails, or does not finish
  // in half a minute (a browser whose storage never answers), ends the
  // storage for this page (lost).
  function write(fill) {
    return new Promise(function (resolve) {
      var timer = null;
      function done(ok, error) {
        clearTimeout(timer);
        if (!ok) lost(error);
        resolve(ok);
      }
      try {
        var transaction = store.transaction(["pictures", "state"], "readwrite");
        fill(transaction.objectStore("pictures"), transaction.objectStore("state"));
        timer = setTimeout(function () { done(false, new Error("it does not answer")); }, 30000);
        transaction.oncomplete = function () { done(true); };
        transaction.onabort = function () { done(false, transaction.error); };
      } catch (error) {
        done(false, error);
      }
    });
  }

  // Writes the chosen files not kept yet (their bytes, one file at a time:
  // some browsers cannot keep a chosen file itself), then what each place
  // holds, and takes out the files no place holds any more. Each save waits
  // for the one before.
  function save() {
    if (!store) return;
    var layout = slots.map(placeRecord);
    var files = slots.filter(function (slot) { return slot.kind === "file"; });
    saving = saving.then(function () {
      var chain = Promise.resolve(true);
      files.forEach(function (slot) {
        chain = chain.then(function (ok) {
          if (!ok || !store || storedIds.has(slot.id)) return ok;
          return slot.file.arrayBuffer().then(function (bytes) {
            return write(function (pictures) {
              pictures.put({bytes: bytes, name: slot.file.name, type: slot.file.type}, slot.id);
            });
          }, function () {
            return true;  // a file that cannot be read is not kept; its place says why
          }).then(function (written) {
            if (written) storedIds.add(slot.id);
            return written;
          });
        });
      });
      return chain.then(function (ok) {
        if (!ok || !store) return;
        var keep = new Set(files.map(function (slot) { return slot.id; }));
        return write(function (pictures, state) {
          pictures.getAllKeys().onsuccess = function (event) {
            event.target.result.forEach(function (id) { if (!keep.has(id)) pictures.delete(id); });
          };
          state.put(layout, "places");
        }).then(function (written) {
          if (written) storedIds.forEach(function (id) { if (!keep.has(id)) storedIds.delete(id); });
        });
      });
    }).catch(function (error) { lost(error); });
  }

  // What was kept, back in the places: resolves once they are filled to
  // {lines, kept}: the lines about kept pictures that could not be read back
  // (dropped), and whether anything was kept at all.
  function restore() {
    return new Promise(function (resolve) {
      var transaction, layout, pictures = new Map();
      try {
        transaction = store.transaction(["pictures", "state"], "readonly");
        transaction.objectStore("state").get("places").onsuccess = function (event) { layout = event.target.result; };
        var cursor = transaction.objectStore("pictures").openCursor();
        cursor.onsuccess = function (event) {
          var at = event.target.result;
          if (!at) return;
          pictures.set(at.key, at.value);
          at.continue();
        };
        transaction.oncomplete = function () { resolve(placed(layout, pictures, false)); };
        transaction.onabort = function () { resolve(placed(null, pictures, true)); };
      } catch (error) {
        resolve(placed(null, pictures, true));
      }
    });
  }

  // The places from what was read back: each kept file is tried (its first
  // bytes read) before it goes back in its place.
  function placed(layout, pictures, failed) {
    var lines = [];
    if (failed || (layout !== undefined && !Array.isArray(layout))) {
      lines.push("What this device kept of your card could not be read back: choose your pictures again.");
      layout = null;
    }
    if (!layout) return Promise.resolve({lines: lines, kept: false});
    layout.forEach(function (record) {
      if (record && typeof record.id === "number" && record.id >= nextId) nextId = Math.floor(record.id) + 1;
    });
    return Promise.all(layout.slice(0, PLACES.length).map(function (record, role) {
      if (!record || typeof record !== "object") return Promise.resolve({});
      var id = typeof record.id === "number" ? record.id : 0;
      if (record.kind === "own" && ownPictures[record.own]) {
        return Promise.resolve(ownSlot(record.own));
      }
      if (record.kind === "words" && record.words && typeof record.words.text === "string") {
        return Promise.resolve({id: nextId++, kind: "words",
                                words: {text: record.words.text, style: String(record.words.style)}});
      }
      var kept = pictures.get(id);
      var name = typeof record.name === "string" ? record.name : "";
      var whole = kept && kept.bytes instanceof ArrayBuffer && typeof kept.name === "string";
      return (whole ? Promise.resolve() : Promise.reject(new Error("missing"))).then(function () {
        storedIds.add(id);
        return {id: id, kind: "file", file: new File([kept.bytes], kept.name, {type: String(kept.type || "")})};
      }, function () {
        lines.push("The picture kept for " + placeName(role) + (name ? " (" + name + ")" : "") +
                   " could not be read back from this device: choose it again.");
        return {};
      });
    })).then(function (restored) {
      // A place chosen meanwhile keeps what was chosen.
      restored.forEach(function (slot, role) { if (!slots[role].kind) slots[role] = slot; });
      return {lines: lines, kept: true};
    });
  }

  // Empties the places and what is kept of them: the card's own border back
  // in its place.
  function startAgain() {
    for (var role = 0; role < slots.length; ++role) slots[role] = role === 0 ? ownSlot(0) : {};
    $("several-message").textContent = "";
    $("kept-message").textContent = "";
    $("started").hidden = true;
    Array.prototype.forEach.call(document.querySelectorAll(".words-text"), function (box) { box.value = ""; });
    update();
  }

  // -- The places ----------------------------------------------------------

  function placeElement(role) { return $("place-" + role); }

  function placeName(role) { return PLACES[role].replace(/^The /, "the ").replace(/^Page/, "page"); }

  // What a place shows as the name of what it holds.
  function shownName(slot) {
    if (slot.kind === "own") return slot.own === 0 ? "the card's own border" : "the card's own page " + slot.own;
    if (slot.kind === "words") return "your words";
    return slot.file ? slot.file.name : "";
  }

  function showPlace(role, problem, note) {
    var element = placeElement(role);
    var slot = slots[role];
    var info = slot.kind ? known.get(slot.id) : null;
    var box = element.querySelector(".thumb-box");
    box.textContent = "";
    if (info && info.thumbnail) {
      var img = document.createElement("img");
      img.src = info.thumbnail;
      img.alt = slot.kind === "words" ? slot.words.text : shownName(slot);
      box.appendChild(img);
    } else {
      var span = document.createElement("span");
      span.textContent = !slot.kind ? "empty" : slot.kind === "words" && !slot.words.text.trim() ? "no words yet"
                       : info ? "no picture" : "reading …";
      box.appendChild(span);
    }
    element.querySelector(".file-name").textContent = shownName(slot);
    element.querySelector(".message").textContent = problem || "";
    element.querySelector(".note").textContent = note || "";
    element.querySelector(".remove").disabled = !slot.kind;
    element.querySelector(".move").disabled = !slot.kind;
    element.querySelector(".choose-text").textContent = slot.kind === "file" ? "Change" : "Choose a photo";
    var own = element.querySelector(".own");
    own.disabled = !ownPictures[role] || (slot.kind === "own" && slot.own === role);
    var words = element.querySelector(".words");
    if (words) {
      words.hidden = slot.kind !== "words";
      element.querySelector(".write").disabled = slot.kind === "words";
      if (slot.kind === "words") {
        var text = words.querySelector(".words-text");
        if (text.value !== slot.words.text) text.value = slot.words.text;
        words.querySelector(".words-style").value = slot.words.style;
      }
    }
  }

  function button(className, text, click) {
    var element = document.createElement("button");
    element.type = "button";
    element.className = className;
    element.textContent = text;
    element.addEventListener("click", click);
    return element;
  }

  // The editor of a page of words: the words, and their look.
  function wordsEditor(role) {
    var editor = document.createElement("div");
    editor.className = "words";
    editor.hidden = true;
    var label = document.createElement("label");
    label.textContent = "Your words on " + placeName(role);
    var text = document.createElement("textarea");
    text.className = "words-text";
    text.rows = 4;
    text.maxLength = 400;
    text.placeholder = "Happy birthday! …";
    label.appendChild(text);
    var look = document.createElement("label");
    look.textContent = "How the words look";
    var style = document.createElement("select");
    style.className = "words-style";
    Object.keys(WORD_STYLES).forEach(function (key) {
      var option = document.createElement("option");
      option.value = key;
      option.textContent = WORD_STYLES[key].title;
      style.appendChild(option);
    });
    look.appendChild(style);
    function changed() {
      if (slots[role].kind !== "words") return;
      slots[role] = {id: nextId++, kind: "words", words: {text: text.value, style: style.value}};
      update();
    }
    text.addEventListener("input", changed);
    style.addEventListener("change", changed);
    editor.appendChild(label);
    editor.appendChild(look);
    return editor;
  }

  function buildPlaces() {
    var list = $("place-list");
    PLACES.forEach(function (title, role) {
      slots.push({});
      var item = document.createElement("li");
      item.className = "place";
      item.id = "place-" + role;
      var heading = document.createElement("h2");
      heading.textContent = title;
      var box = document.createElement("div");
      box.className = "thumb-box";
      var name = document.createElement("p");
      name.className = "file-name";
      var controls = document.createElement("div");
      controls.className = "controls";
      var label = document.createElement("label");
      label.className = "button";
      var text = document.createElement("span");
      text.className = "choose-text";
      var input = document.createElement("input");
      input.type = "file";
      input.accept = "image/*";
      input.setAttribute("aria-label", "Choose the photo for " + placeName(role));
      input.addEventListener("change", function () {
        if (input.files && input.files.length > 0) choose(role, input.files[0]);
        input.value = "";
      });
      label.appendChild(text);
      label.appendChild(input);
      controls.appendChild(label);
      controls.appendChild(button("own", role === 0 ? "The card's own border" : "The card's own page", function () {
        slots[role] = ownSlot(role);
        update();
      }));
      if (role > 0) {
        controls.appendChild(button("write", "Write words", function () {
          slots[role] = {id: nextId++, kind: "words", words: {text: "", style: "festive"}};
          update();
          item.querySelector(".words-text").focus();
        }));
      }
      controls.appendChild(button("remove", "Remove", function () { slots[role] = {}; update(); }));
      var move = document.createElement("select");
      move.className = "move";
      move.setAttribute("aria-label", "Move " + placeName(role) + " to another place");
      var first = document.createElement("option");
      first.value = "";
      first.textContent = "Move to …";
      move.appendChild(first);
      PLACES.forEach(function (other, to) {
        if (to === role) return;
        var option = document.createElement("option");
        option.value = String(to);
        option.textContent = placeName(to);
        move.appendChild(option);
      });
      move.addEventListener("change", function () {
        var to = move.value;
        move.value = "";
        if (to === "") return;
        var other = slots[+to];
        slots[+to] = slots[role];
        slots[role] = other;
        update();
      });
      controls.appendChild(move);
      var message = document.createElement("p");
      message.className = "message";
      message.setAttribute("role", "status");
      var note = document.createElement("p");
      note.className = "note";
      item.appendChild(heading);
      item.appendChild(box);
      item.appendChild(name);
      item.appendChild(controls);
      if (role > 0) item.appendChild(wordsEditor(role));
      item.appendChild(message);
      item.appendChild(note);
      list.appendChild(item);
      showPlace(role, "", "");
    });
  }

  function choose(role, file) {
    slots[role] = {id: nextId++, kind: "file", file: file};
    update();
  }

  // Files dropped or chosen together take the places their names give them,
  // by make-card's rules, and the others the empty pages in their order; the
  // lines about them (where the others went, why some take none) are the
  // program's, made as cardpictures makes its own.
  function chooseSeveral(files) {
    var list = Array.prototype.slice.call(files);
    call("maker_chosen_clear", null, [], []);
    slots.forEach(function (slot, role) { if (slot.kind) call("maker_chosen_filled", null, ["number"], [role]); });
    list.forEach(function (file) { call("maker_chosen_add", null, ["string"], [file.name]); });
    var lines = call("maker_chosen_place", "string", [], []);
    list.forEach(function (file, i) {
      var role = call("maker_chosen_role", "number", ["number"], [i]);
      if (role >= 0) slots[role] = {id: nextId++, kind: "file", file: file};
    });
    $("several-message").textContent = lines;
    update();
  }

  // -- Making the card -----------------------------------------------------

  function nextFrame() {
    return new Promise(function (resolve) {
      // A hidden tab draws no frames; the timer goes on there.
      var done = false;
      function go() { if (!done) { done = true; resolve(); } }
      requestAnimationFrame(function () { setTimeout(go, 0); });
      setTimeout(go, 100);
    });
  }

  function progress(text) { $("progress").textContent = text; }

  function update() {
    for (var role = 0; role < slots.length; ++role) showPlace(role, "", "");
    save();
    if (!program) return;
    if (busy) { again = true; return; }
    busy = true;
    counted = {done: 0, total: 0};
    $("download").disabled = true;
    $("share").disabled = true;
    (function round() {
      again = false;
      makeCard().then(function () {
        if (again) return round();
        busy = false;
        forgetUnused();
      }, function (error) {
        busy = false;
        progress("");
        $("status").textContent = "The card could not be made in this browser (" + errorText(error) +
                                  "): reload the page to try again.";
      });
    })();
  }

  // The thumbnails and sizes of what no place holds any more go.
  function forgetUnused() {
    var held = new Set(slots.map(function (slot) { return slot.id; }));
    known.forEach(function (info, id) {
      if (held.has(id)) return;
      if (info.thumbnail) URL.revokeObjectURL(info.thumbnail);
      known.delete(id);
    });
  }

  // Whether a place's picture is to be converted in this round, as far as
  // can be told before: not read yet, a border not made, or a page not made
  // at all or for another border.
  function toConvert(role, borderChanged) {
    var slot = slots[role];
    var info = known.get(slot.id);
    if (!info) return true;
    if (info.problem) return false;
    if (role === 0) return !made.has(slot.id + ":border");
    if (borderChanged) return true;
    var prefix = slot.id + ":";
    var any = false;
    made.forEach(function (value, key) { if (key.indexOf(prefix) === 0) any = true; });
    return !any && !!slots[0].kind;
  }

  function makeCard() {
    var pictures = [];  // role -> PNG bytes
    var problems = 0, pages = 0, index = 0;
    var scale = 0, firstWidth = 0, firstHeight = 0;
    var used = new Set();
    var order = [];
    for (var r = 0; r < slots.length; ++r) if (slots[r].kind) order.push(r);
    var borderChanged = order[0] === 0 && toConvert(0, false);

    // The progress line: "N of T", N the conversions made since the person
    // last changed nothing, T those and the ones still to come (as far as
    // can be told). Neither goes back while more are chosen meanwhile.
    function counting(at) {
      var coming = 0;
      for (var k = at; k < order.length; ++k) if (toConvert(order[k], borderChanged)) ++coming;
      counted.done += 1;
      counted.total = Math.max(counted.total, counted.done - 1 + Math.max(coming, 1));
      return counted.done + " of " + counted.total;
    }

    function one(role, at) {
      var slot = slots[role];
      var info = known.get(slot.id);
      var isBorder = role === 0;
      var key = null, cached = null, fitNote = "";
      if (!slot.kind) {  // emptied since this round began: the next round makes the card without it
        again = true;
        return Promise.resolve();
      }
      if (slot.kind === "words" && !slot.words.text.trim()) {
        showPlace(role, "Write your words above, or remove this page.", "");
        ++problems;
        return Promise.resolve();
      }
      if (info && info.problem) {
        showPlace(role, info.problem, "");
        ++problems;
        return Promise.resolve();
      }
      if (isBorder) {
        key = slot.id + ":border";
        cached = made.get(key) || null;
      } else if (info && scale > 0) {
        call("maker_fit_page", null, ["string", "number", "number", "number", "number", "number", "number"],
             [slotName(slot), info.width, info.height, index, scale, firstWidth, firstHeight]);
        key = slot.id + ":" + call("maker_card_width", "number", [], []) + "x" +
              call("maker_card_height", "number", [], []);
        fitNote = call("maker_note", "string", [], []);
        cached = made.get(key) || null;
      } else if (info) {
        cached = {png: null, note: ""};  // no border yet: nothing more to make of it now
      }
      var answer;
      if (cached) {
        answer = Promise.resolve(cached);
      } else {
        progress("Getting " + (isBorder ? "the border" : "page " + role) + " ready (" + shownName(slot) + "), " +
                 counting(at) + " …");
        answer = nextFrame().then(function () {
          if (slots[role] !== slot) return null;  // changed meanwhile: the next round makes it
          return convert(slot, isBorder ? -1 : index, isBorder ? 0 : scale, firstWidth, firstHeight);
        });
      }
      return answer.then(function (result) {
        if (!result || slots[role] !== slot) { again = true; return; }
        if (!cached) {
          remember(slot, result);
          if (result.problem) {
            showPlace(role, result.problem, "");
            ++problems;
            return;
          }
          if (result.png) {
            key = isBorder ? slot.id + ":border" : slot.id + ":" + result.cardWidth + "x" + result.cardHeight;
            made.set(key, {png: result.png, note: result.note, scale: result.scale,
                           cardWidth: result.cardWidth, cardHeight: result.cardHeight});
          }
        }
        var entry = key ? made.get(key) : null;
        if (key) used.add(key);
        // What reading the picture did (its transparency shown white), then
        // what the card does to it.
        var read = known.get(slot.id);
        showPlace(role, "", [read && read.pictureNote, entry ? (isBorder ? entry.note : fitNote || entry.note) : ""]
          .filter(function (line) { return !!line; }).join("\n"));
        if (isBorder) {
          scale = entry.scale;
          pictures[0] = entry.png;
          return;
        }
        if (scale > 0 && entry) {
          if (index === 0) {
            firstWidth = entry.cardWidth;
            firstHeight = entry.cardHeight;
          }
          pictures[role] = entry.png;
        }
        ++index;
        ++pages;
      });
    }

    var chain = Promise.resolve();
    order.forEach(function (role, at) { chain = chain.then(function () { return one(role, at); }); });
    return chain.then(function () {
      made.forEach(function (value, key) { if (!used.has(key)) made.delete(key); });
      progress("");
      finish(pictures, pages, problems);
    });
  }

  function finish(pictures, pages, problems) {
    var lines = [];
    if (!slots[0].kind) lines.push("Choose a border (the picture the card's book lies on), or the card's own.");
    if (pages === 0) lines.push("Choose at least one page.");
    if (problems > 0) lines.push("A picture above cannot be used: change or remove it to download the card.");
    if (pictures[0] && pages > 0) {
      if (problems === 0) lines.push("Your card is ready: look at it below, then download or share it.");
      var missing = call("maker_missing_pages", "string", ["number"], [pages]);
      if (missing) lines.push(missing);
      showCard(pictures, problems === 0);
    } else {
      showCard(null, false);
    }
    $("status").textContent = lines.join("\n");
  }

  // The words of each place that holds a page of words, by place ("" where none).
  function cardWords() {
    return slots.map(function (slot) { return slot.kind === "words" ? slot.words.text : ""; });
  }

  // The card page with the pictures written in, as put_pictures.py does, and
  // with the words of its pages of words (words, by place) in its book.
  function cardText(pictures, words) {
    var lines = [BEGIN];
    for (var role = 0; role < 6; ++role) {
      if (!pictures[role]) continue;
      var id = call("maker_resource_id", "number", ["number"], [role]);
      var size = pngSize(pictures[role]);
      lines.push(fillIn(PAGE.pictureElement, {id: id, width: size.width, height: size.height,
                                              base64: base64Lines(pictures[role])}));
    }
    lines.push(END);
    var begin = cardPage.indexOf(BEGIN);
    var end = cardPage.indexOf(END, begin + BEGIN.length);
    var page = cardPage.substring(0, begin) + lines.join("\n") + cardPage.substring(end + END.length);
    // The built card's book shows its pictures, not these: it is taken out,
    // as put_pictures.py does, and the book of these written in its place, as
    // put_still.py does.
    var still = page.indexOf(STILL_BEGIN);
    var stillEnd = still < 0 ? -1 : page.indexOf(STILL_END, still);
    if (stillEnd < 0) return page;
    return page.substring(0, still) + STILL_BEGIN + "\n" + bookElements(pictures, words) + "\n" + page.substring(stillEnd);
  }

  // The book's elements for these pictures, laid out by the program
  // (cardpictures --book's own code) and written as put_still.py writes them.
  function bookElements(pictures, words) {
    var pointers = [];
    var layout = null, problem = "";
    try {
      var args = [];
      for (var role = 0; role < 6; ++role) {
        var bytes = pictures[role];
        var pointer = bytes ? program._malloc(bytes.length) : 0;
        if (bytes && !pointer) throw new Error("not enough memory for the book of the card");
        if (pointer) {
          pointers.push(pointer);
          program.HEAPU8.set(bytes, pointer);
        }
        args.push(pointer, bytes ? bytes.length : 0);
      }
      var types = args.map(function () { return "number"; });
      if (call("maker_book", "number", types, args)) {
        layout = call("maker_book_text", "string", [], []);
      } else {
        problem = call("maker_book_problem", "string", [], []);
      }
    } finally {
      pointers.forEach(function (pointer) { program._free(pointer); });
    }
    if (layout === null) throw new Error(problem);
    var lines = layout.split("\n");
    var scene = lines[0].split(" ");
    var spreads = lines.slice(1, -1);
    var byId = {};
    for (var place = 1; place < 6; ++place) {
      if (words[place]) byId[call("maker_resource_id", "number", ["number"], [place])] = markupText(words[place]);
    }
    var elements = spreads.map(function (line, k) {
      var numbers = line.split(" ");
      var uses = "", label = [];
      for (var i = 0; i < numbers.length; i += 3) {
        var place = {id: numbers[i], x: numbers[i + 1], y: numbers[i + 2]};
        uses += fillIn(PAGE.useElement, place);
        if (byId[place.id] !== undefined) {
          uses += fillIn(PAGE.wordsText, {x: place.x, y: place.y, words: byId[place.id]});
          label.push(fillIn(PAGE.wordsLabel, {words: byId[place.id]}));
        }
      }
      return fillIn(PAGE.spreadElement, {width: scene[0], height: scene[1], number: k + 1, count: spreads.length,
                                         words: label.join(""), uses: uses});
    });
    var pages = [];
    for (var role = 1; role < 6; ++role) {
      if (pictures[role] && words[role]) pages.push(fillIn(PAGE.wordsPage, {words: markupText(words[role])}));
    }
    if (pages.length) elements.push(fillIn(PAGE.wordsElement, {pages: pages.join("")}));
    return elements.join("\n");
  }

  // Text as it is written in the card's markup: no character of it markup,
  // nor a template's {name} (page_file.py).
  function markupText(text) {
    return text.replace(/[&<>"'{}]/g, function (c) { return "&#" + c.charCodeAt(0) + ";"; });
  }

  function showCard(pictures, ready) {
    var frame = $("preview");
    if (typeof MakerVideo === "object") MakerVideo.cardChanged(ready ? pictures : null);  // maker_video.js
    if (!sharing) $("share-message").textContent = "";  // about a card that is no more
    if (previewUrl && !(card && card.url === previewUrl)) URL.revokeObjectURL(previewUrl);
    if (card) URL.revokeObjectURL(card.url);
    card = null;
    if (!pictures) {
      frame.hidden = true;
      if (previewUrl) frame.removeAttribute("src");
      previewUrl = null;
      updateActions();
      return;
    }
    var text = cardText(pictures, cardWords());
    var blob = new Blob([text], {type: "text/html"});
    var url = URL.createObjectURL(blob);
    // A new frame for each card: a frame whose address changes adds an entry
    // to the tab's history each time, and Back would step through the
    // previews (and Forward be lost) instead of leaving the page.
    var fresh = frame.cloneNode(false);
    fresh.hidden = false;
    fresh.src = url;
    frame.parentNode.replaceChild(fresh, frame);
    previewUrl = url;
    card = ready ? {blob: blob, url: url} : null;
    updateActions();
  }

  function cardFile() {
    try {
      return new File([card.blob], CARD_FILE, {type: "text/html"});
    } catch (error) {
      return null;  // a browser without the File constructor shares nothing
    }
  }

  function canShare() {
    if (!navigator.canShare || !navigator.share || !card) return false;
    var file = cardFile();
    try {
      return !!file && navigator.canShare({files: [file]});
    } catch (error) {
      return false;
    }
  }

  function updateActions() {
    $("download").disabled = !card;
    var share = canShare();
    $("share").hidden = !share;
    $("share").disabled = !share || sharing;
  }

  function download() {
    if (!card) return;
    var link = document.createElement("a");
    link.href = card.url;
    link.download = CARD_FILE;
    document.body.appendChild(link);
    link.click();
    link.remove();
  }

  // Hands the card's file to the device's share sheet. Closing the sheet
  // without sharing is no problem; any other failure is said on the page.
  // While the sheet is open, Share waits for it.
  function share() {
    if (!card || sharing) return;
    var file = cardFile();
    var asked;
    $("share-message").textContent = "";
    try {
      asked = Promise.resolve(navigator.share({files: [file], title: "Happy Birthday!"}));
    } catch (error) {
      asked = Promise.reject(error);
    }
    sharing = true;
    updateActions();
    asked.then(function () { shared(""); }, function (error) {
      shared(error && error.name === "AbortError" ? "" : shareProblem(error));
    });
  }

  function shared(problem) {
    sharing = false;
    $("share-message").textContent = problem;
    updateActions();
  }

  function shareProblem(error) {
    var why = error && error.name === "NotAllowedError" ? "this browser or device did not allow it"
            : error && error.name === "DataError" ? "this browser or device cannot share this file"
            : String(error && (error.message || error.name) || error || "it failed").replace(/[\s.]+$/, "");
    return "The card could not be shared: " + why + ". Download it instead, and send " + CARD_FILE + " yourself.";
  }

  // -- Start -----------------------------------------------------------------

  function start() {
    buildPlaces();
    $("several").addEventListener("change", function (event) {
      var input = event.target;
      if (input.files && input.files.length > 0 && program) chooseSeveral(input.files);
      input.value = "";
    });
    $("download").addEventListener("click", download);
    $("share").addEventListener("click", share);
    $("start-again").addEventListener("click", startAgain);
    var depth = 0;
    document.addEventListener("dragenter", function (event) {
      event.preventDefault();
      ++depth;
      document.body.classList.add("dropping");
    });
    document.addEventListener("dragleave", function () {
      if (--depth <= 0) { depth = 0; document.body.classList.remove("dropping"); }
    });
    document.addEventListener("dragover", function (event) { event.preventDefault(); });
    document.addEventListener("drop", function (event) {
      event.preventDefault();
      depth = 0;
      document.body.classList.remove("dropping");
      var files = event.dataTransfer && event.dataTransfer.files;
      if (files && files.length > 0 && program) chooseSeveral(files);
    });
    try {
      cardPage = new TextDecoder("utf-8").decode(base64Bytes($("maker-card-page").textContent))
        .replace(/\r\n?/g, "\n");  // read as put_pictures.py reads it
    } catch (error) {
      started("This page is damaged (its card is missing): download the maker again.");
      return;
    }
    if (typeof WebAssembly !== "object" || typeof MakerProgram !== "function") {
      started("This browser is too old for the maker: open this page in a current browser.");
      return;
    }
    progress("Starting …");
    try {
      wasm = base64Bytes($("maker-program").textContent);
    } catch (error) {
      started("This page is damaged (its program is missing): download the maker again.");
      return;
    }
    // The converter's copy of the program starts alongside the page's own,
    // and the storage opens meanwhile.
    converter = startWorker();
    var opened = openStore();
    MakerProgram({wasmBinary: wasm, print: function () {}, printErr: function () {}}).then(function (module) {
      program = module;
      readOwnPictures();
      return opened;
    }).then(function (db) {
      if (!db) {
        lost(null);
        return {lines: [], kept: false};
      }
      store = db;
      keeping("What you choose is kept on this device, also if the page is closed or reloaded, " +
              "until you press Start again.", false);
      return restore();
    }).then(function (back) {
      // Nothing kept: the card's own border is the border until another is chosen.
      if (!back.kept && !slots[0].kind) slots[0] = ownSlot(0);
      $("kept-message").textContent = back.lines.join("\n");
      return converter;
    }).then(function (worker) {
      // Where the conversions run, for the tests: "worker" or "page".
      document.body.setAttribute("data-converter", worker ? "worker" : "page");
      progress("");
      update();
    }, function (error) {
      progress("");
      started("The maker could not start in this browser: " + errorText(error));
    });
  }

  start();
})();
