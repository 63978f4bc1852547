// maker_worker.js - the conversion of one chosen picture by the maker's
// program (maker_program.cpp), and the Web Worker that runs it.
//
// The page (maker.js) makes its worker from a blob: address of this script
// after the program's JavaScript (MakerProgram), both read from the page's own
// elements, and hands it the program's WebAssembly: nothing is fetched. The
// worker converts one file at a time, so the page's thread never waits on a
// decode and no more than one full-size picture is held. The page runs this
// script too, for makerConvert, which it calls itself only where a browser
// cannot make the worker.
//
// Messages to the worker: {wasm} once, to start the program, answered
// {ready: true} or {failed: why}; then {job, name, bytes (the file's, an
// ArrayBuffer) or rgba, width and height (pixels the browser decoded), index,
// scale, firstWidth, firstHeight}, answered with makerConvert's answer, its job, and the
// program's memory in bytes (memory); broken: true when the program stopped
// inside the conversion and cannot be used again.
"use strict";

function makerErrorText(error) {
  return error && error.message ? error.message : String(error);
}

// Converts one picture (see maker_convert): given {bytes} (a file's, a
// Uint8Array), or {rgba, width, height} (pixels the browser decoded, see
// maker_convert_rgba). Answers {problem, note, pictureNote, browserFormat,
// width, height, cardWidth, cardHeight, scale, png, thumbnail, broken}.
function makerConvert(program, given, name, index, scale, firstWidth, firstHeight) {
  function call(fn, returns, types, args) { return program.ccall(fn, returns, types, args || []); }
  function bytesAt(pointer, size) { return program.HEAPU8.slice(pointer, pointer + size); }
  var bytes = given.rgba || given.bytes;
  var pointer = program._malloc(Math.max(1, bytes.length));
  if (!pointer) {
    return {problem: "this browser ran out of memory for " + name +
                     ": close other tabs or apps and choose it again, or choose a smaller photo"};
  }
  program.HEAPU8.set(bytes, pointer);
  var ok;
  try {
    ok = given.rgba
      ? call("maker_convert_rgba", "number", ["string", "number", "number", "number", "number", "number", "number",
                                              "number"],
             [name, pointer, given.width, given.height, index, scale, firstWidth, firstHeight])
      : call("maker_convert", "number", ["string", "number", "number", "number", "number", "number", "number"],
             [name, pointer, bytes.length, index, scale, firstWidth, firstHeight]);
  } catch (error) {
    return {problem: "this browser ran out of memory while making " + name + " ready for the card: close other " +
                     "tabs or apps and choose it again, or choose a smaller photo", broken: true};
  } finally {
    try { program._free(pointer); } catch (error) { /* the program has stopped: nothing to free */ }
  }
  var answer = {
    problem: ok ? "" : call("maker_problem", "string"),
    note: call("maker_note", "string"),
    pictureNote: call("maker_picture_note", "string"),
    browserFormat: !ok && call("maker_browser_format", "number") === 1,
    width: call("maker_width", "number"),
    height: call("maker_height", "number"),
    cardWidth: call("maker_card_width", "number"),
    cardHeight: call("maker_card_height", "number"),
    scale: call("maker_scale", "number"),
    png: null, thumbnail: null
  };
  var size = call("maker_card_png_size", "number");
  if (ok && size > 0) answer.png = bytesAt(call("maker_card_png", "number"), size);
  size = call("maker_thumbnail_png_size", "number");
  if (size > 0) answer.thumbnail = bytesAt(call("maker_thumbnail_png", "number"), size);
  return answer;
}

if (typeof WorkerGlobalScope !== "undefined" && self instanceof WorkerGlobalScope) {
  (function () {
    var program = null;

    function reply(job, answer) {
      answer.job = job;
      try {
        answer.memory = program ? program.ccall("maker_memory_bytes", "number", [], []) : 0;
      } catch (error) {
        answer.memory = 0;
      }
      var transfer = [];
      if (answer.png) transfer.push(answer.png.buffer);
      if (answer.thumbnail) transfer.push(answer.thumbnail.buffer);
      self.postMessage(answer, transfer);
    }

    function convert(message) {
      var answer;
      try {
        var given = message.rgba ? {rgba: new Uint8Array(message.rgba), width: message.width, height: message.height}
                                 : {bytes: new Uint8Array(message.bytes)};
        answer = makerConvert(program, given, message.name, message.index, message.scale, message.firstWidth,
                              message.firstHeight);
      } catch (error) {
        answer = {problem: "this browser could not make " + message.name + " ready for the card (" +
                           makerErrorText(error) + "): choose it again, or choose another", broken: true};
      }
      message.bytes = message.rgba = null;
      reply(message.job, answer);
    }

    self.onmessage = function (event) {
      var message = event.data;
      if (message.wasm) {
        MakerProgram({wasmBinary: message.wasm, print: function () {}, printErr: function () {}}).then(
          function (module) {
            program = module;
            self.postMessage({ready: true});
          }, function (error) {
            self.postMessage({failed: makerErrorText(error)});
          });
      } else if (program) {
        convert(message);
      } else {
        reply(message.job, {problem: "the maker has not finished starting: choose the picture again in a moment",
                            broken: true});
      }
    };
  })();
}
