// maker.js - the maker page's script: the places for the pictures, their
// conversion through the page's program (one picture at a time, in a Web
// Worker, with a progress line), the preview, Download and Share.
//
// The program (maker_program.cpp) is emscripten's module MakerProgram, its
// JavaScript in the element #maker-program-js and its WebAssembly in base64
// in #maker-program; the built card page is in base64 in #maker-card-page.
// Nothing is fetched: all are read from the page itself. The page runs one
// copy of the program for the quick questions (names, sizes, the card's
// identifiers); the conversions run in a worker made from the program's
// JavaScript and maker_worker.js (#maker-worker-js), so that a decode of many
// megapixels never holds up the page. Where a browser cannot make that worker
// (or it cannot start the program), the page converts on its own thread, one
// picture between two frames, as makerConvert is the same code there.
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

  var program = null;
  var wasm = null;        // the program's WebAssembly, for the converter
  var converter = null;   // a promise of the converter's worker, or of null: convert on this thread
  var jobs = new Map();   // a conversion in the worker -> its resolve
  var nextJob = 1;
  var slots = [];        // one a place: {file, id} or {}
  var known = new Map();  // a chosen file's id -> {width, height, thumbnail, problem}
  var made = new Map();   // "id:border" or "id:WxH" -> {png, note, scale, cardWidth, cardHeight}
  var nextId = 1;
  var busy = false, again = false;
  var cardPage = null;   // the built card page, its text
  var card = null;       // the page made from the pictures: {text, blob, url}
  var previewUrl = null;
  var sharing = false;   // the device's share sheet is open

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
      resolve({problem: "the picture could not be converted in this browser (" + why + ")"});
    });
  }

  // A program stopped inside a conversion cannot be used again.
  function restart(worker) {
    if (worker.retired) return;
    worker.retired = true;
    worker.terminate();
    converter = startWorker();
  }

  // Converts one file (see maker_convert); resolves to the answer. The file
  // is read here (the browser reads it off the page's thread) and its bytes
  // handed over, not copied: WebKit cannot read a chosen file in a worker.
  function convert(slot, index, scale, firstWidth, firstHeight) {
    var file = slot.file;
    return Promise.all([converter, file.arrayBuffer()]).then(function (both) {
      var worker = both[0], buffer = both[1];
      if (!worker) {
        return makerConvert(program, new Uint8Array(buffer), file.name, index, scale, firstWidth, firstHeight);
      }
      return new Promise(function (resolve) {
        var job = nextJob++;
        jobs.set(job, resolve);
        worker.postMessage({job: job, name: file.name, bytes: buffer, index: index, scale: scale,
                            firstWidth: firstWidth, firstHeight: firstHeight}, [buffer]);
      });
    }, function (error) {
      return {problem: "cannot read " + file.name + ": " + makerErrorText(error)};
    });
  }

  function remember(slot, answer) {
    var old = known.get(slot.id);
    var info = {problem: answer.problem, width: answer.width, height: answer.height,
                thumbnail: old ? old.thumbnail : null};
    if (!info.thumbnail && answer.thumbnail) {
      info.thumbnail = URL.createObjectURL(new Blob([answer.thumbnail], {type: "image/png"}));
    }
    known.set(slot.id, info);
    return info;
  }

  // -- The places ----------------------------------------------------------

  function placeElement(role) { return $("place-" + role); }

  function showPlace(role, problem, note) {
    var element = placeElement(role);
    var slot = slots[role];
    var info = slot.file ? known.get(slot.id) : null;
    var box = element.querySelector(".thumb-box");
    box.textContent = "";
    if (info && info.thumbnail) {
      var img = document.createElement("img");
      img.src = info.thumbnail;
      img.alt = slot.file.name;
      box.appendChild(img);
    } else {
      var span = document.createElement("span");
      span.textContent = slot.file ? (info ? "no picture" : "reading …") : "empty";
      box.appendChild(span);
    }
    element.querySelector(".file-name").textContent = slot.file ? slot.file.name : "";
    element.querySelector(".message").textContent = problem || "";
    element.querySelector(".note").textContent = note || "";
    element.querySelector(".remove").disabled = !slot.file;
    element.querySelector(".move").disabled = !slot.file;
    element.querySelector(".choose-text").textContent = slot.file ? "Change" : "Choose";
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
      input.setAttribute("aria-label", "Choose the picture for " + title.toLowerCase().replace(/^the /, "the "));
      input.addEventListener("change", function () {
        if (input.files && input.files.length > 0) choose(role, input.files[0]);
        input.value = "";
      });
      label.appendChild(text);
      label.appendChild(input);
      var remove = document.createElement("button");
      remove.type = "button";
      remove.className = "remove";
      remove.textContent = "Remove";
      remove.addEventListener("click", function () { slots[role] = {}; update(); });
      var move = document.createElement("select");
      move.className = "move";
      move.setAttribute("aria-label", "Move " + title.toLowerCase() + " to another place");
      var first = document.createElement("option");
      first.value = "";
      first.textContent = "Move to …";
      move.appendChild(first);
      PLACES.forEach(function (other, to) {
        if (to === role) return;
        var option = document.createElement("option");
        option.value = String(to);
        option.textContent = other.replace(/^The /, "the ");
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
      controls.appendChild(label);
      controls.appendChild(remove);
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
      item.appendChild(message);
      item.appendChild(note);
      list.appendChild(item);
      showPlace(role, "", "");
    });
  }

  function choose(role, file) {
    slots[role] = {file: file, id: nextId++};
    update();
  }

  // Files dropped or chosen together take the places their names give them,
  // by make-card's rules; the lines about the others (why they take none)
  // are the program's, made as cardpictures makes its own.
  function chooseSeveral(files) {
    var list = Array.prototype.slice.call(files);
    call("maker_chosen_clear", null, [], []);
    list.forEach(function (file) { call("maker_chosen_add", null, ["string"], [file.name]); });
    var lines = call("maker_chosen_place", "string", [], []);
    list.forEach(function (file, i) {
      var role = call("maker_chosen_role", "number", ["number"], [i]);
      if (role >= 0) slots[role] = {file: file, id: nextId++};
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
    for (var role = 0; role < slots.length; ++role) {
      if (slots[role].file) showPlace(role, "", ""); else showPlace(role, "", "");
    }
    if (!program) return;
    if (busy) { again = true; return; }
    busy = true;
    $("download").disabled = true;
    $("share").disabled = true;
    (function round() {
      again = false;
      makeCard().then(function () {
        if (again) return round();
        busy = false;
      }, function (error) {
        busy = false;
        progress("");
        $("status").textContent = "The card could not be made: " + (error && error.message ? error.message : error);
      });
    })();
  }

  function makeCard() {
    var pictures = [];  // role -> PNG bytes
    var problems = 0, pages = 0, index = 0;
    var scale = 0, firstWidth = 0, firstHeight = 0;
    var used = new Set();
    var order = [];
    for (var r = 0; r < slots.length; ++r) if (slots[r].file) order.push(r);
    var step = 0;

    function one(role) {
      var slot = slots[role];
      var info = known.get(slot.id);
      var isBorder = role === 0;
      var key = null, cached = null, fitNote = "";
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
             [slot.file.name, info.width, info.height, index, scale, firstWidth, firstHeight]);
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
        ++step;
        progress("Converting " + (isBorder ? "the border" : "page " + role) + " (" + slot.file.name + "), " +
                 step + " of " + order.length + " …");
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
        showPlace(role, "", entry ? (isBorder ? entry.note : fitNote || entry.note) : "");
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
    order.forEach(function (role) { chain = chain.then(function () { return one(role); }); });
    return chain.then(function () {
      made.forEach(function (value, key) { if (!used.has(key)) made.delete(key); });
      progress("");
      finish(pictures, pages, problems);
    });
  }

  function finish(pictures, pages, problems) {
    var lines = [];
    if (!slots[0].file) lines.push("Choose a border: the picture the card's book lies on.");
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

  // The card page with the pictures written in, as put_pictures.py does.
  function cardText(pictures) {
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
    return page.substring(0, still) + STILL_BEGIN + "\n" + bookElements(pictures) + "\n" + page.substring(stillEnd);
  }

  // The book's elements for these pictures, laid out by the program
  // (cardpictures --book's own code) and written as put_still.py writes them.
  function bookElements(pictures) {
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
    return spreads.map(function (line, k) {
      var numbers = line.split(" ");
      var uses = "";
      for (var i = 0; i < numbers.length; i += 3) {
        uses += fillIn(PAGE.useElement, {id: numbers[i], x: numbers[i + 1], y: numbers[i + 2]});
      }
      return fillIn(PAGE.spreadElement, {width: scene[0], height: scene[1], number: k + 1, count: spreads.length,
                                         uses: uses});
    }).join("\n");
  }

  function showCard(pictures, ready) {
    var frame = $("preview");
    if (typeof MakerVideo === "object") MakerVideo.cardChanged(ready ? pictures : null);  // maker_video.js
    if (!sharing) $("share-message").textContent = "";  // about a card that is no more
    if (card) URL.revokeObjectURL(card.url);
    card = null;
    if (!pictures) {
      frame.hidden = true;
      if (previewUrl) frame.removeAttribute("src");
      previewUrl = null;
      updateActions();
      return;
    }
    var text = cardText(pictures);
    var blob = new Blob([text], {type: "text/html"});
    var url = URL.createObjectURL(blob);
    frame.hidden = false;
    frame.src = url;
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
      started("This browser cannot run the maker (it has no WebAssembly): open the page in a current browser.");
      return;
    }
    progress("Starting …");
    try {
      wasm = base64Bytes($("maker-program").textContent);
    } catch (error) {
      started("This page is damaged (its program is missing): download the maker again.");
      return;
    }
    // The converter's copy of the program starts alongside the page's own.
    converter = startWorker();
    MakerProgram({wasmBinary: wasm, print: function () {}, printErr: function () {}}).then(function (module) {
      program = module;
      return converter;
    }).then(function (worker) {
      // Where the conversions run, for the tests: "worker" or "page".
      document.body.setAttribute("data-converter", worker ? "worker" : "page");
      progress("");
      update();
    }, function (error) {
      progress("");
      started("The maker could not start in this browser: " + (error && error.message ? error.message : error));
    });
  }

  start();
})();
