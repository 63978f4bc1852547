// maker_video.js - the maker page's "Save as video" and "Save as animated
// picture": the card shown in the preview, made of the same pictures, as an
// MP4 video (happy-birthday.mp4) or an animated GIF (happy-birthday.gif), which
// play inside a messenger or a mail. The frames are drawn by the
// book's own code at the moments bookshot --animate card.mp4 draws them, not
// recorded from the screen: the page's video program (maker_video_program.cpp,
// in #maker-video-program) draws each one with WebGL on a canvas that is never
// shown and encodes it (OpenH264; giflib), one frame at a time, the page answering
// between them and the progress line counting up. The finished file is
// downloaded; where the device shares files, "Share the video" (or "Share
// the picture") hands it to the share sheet (a second press: a sheet opens
// only on a press, and the file takes seconds to make). maker.js says which pictures the card has
// (MakerVideo.cardChanged).
var MakerVideo = (function () {
  "use strict";
  // What each button makes: the program's format, the file, its type, its words.
  var KINDS = {
    video: {format: 0, file: "happy-birthday.mp4", type: "video/mp4", what: "video", share: "Share the video"},
    gif: {format: 1, file: "happy-birthday.gif", type: "image/gif", what: "animated picture",
          share: "Share the picture"}
  };
  var pictures = null;  // role -> PNG bytes of the card ready to download, or null
  var making = null;    // the video being made: {stale}
  var video = null;     // the file made of these pictures: {kind, blob, url}
  var wasm = null;      // the video program's WebAssembly
  var sharing = false;

  function $(id) { return document.getElementById(id); }

  function say(text) { if ($("video-progress")) $("video-progress").textContent = text; }

  function base64Bytes(text) {
    var binary = atob(text.replace(/\s+/g, ""));
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  function videoFile() {
    try {
      return new File([video.blob], video.kind.file, {type: video.kind.type});
    } catch (error) {
      return null;  // a browser without the File constructor shares nothing
    }
  }

  function canShare() {
    if (!video || !navigator.canShare || !navigator.share) return false;
    var file = videoFile();
    try {
      return !!file && navigator.canShare({files: [file]});
    } catch (error) {
      return false;
    }
  }

  function update() {
    if (!$("video")) return;
    $("video").disabled = !pictures || !!making;
    $("video-gif").disabled = !pictures || !!making;
    var share = canShare();
    if (video) $("video-share").textContent = video.kind.share;
    $("video-share").hidden = !share;
    $("video-share").disabled = !share || sharing;
  }

  // The card's pictures changed (null: no card to download now): a video
  // being made of the old ones stops, one made before is no more.
  function cardChanged(given) {
    pictures = given ? given.slice() : null;
    if (making) making.stale = true;
    making = null;
    if (video) URL.revokeObjectURL(video.url);
    video = null;
    say("");
    update();
  }

  function percent(done, total) { return Math.floor(done * 100 / total); }

  function make(kind) {
    if (!pictures || making) return;
    var job = {stale: false};
    making = job;
    if (video) URL.revokeObjectURL(video.url);
    video = null;
    update();
    say("Making the " + kind.what + " … 0 %");
    var canvas = document.createElement("canvas");
    var module = null;
    function release() {
      // The drawing buffer and textures go now, not when the page is collected.
      var gl = canvas.getContext("webgl");
      var lose = gl && gl.getExtension("WEBGL_lose_context");
      if (lose) lose.loseContext();
      module = null;
    }
    function failed(why) {
      release();
      if (job.stale) return;
      making = null;
      say("The " + kind.what + " could not be made: " + why + ".");
      update();
    }
    try {
      if (!wasm) wasm = base64Bytes($("maker-video-program").textContent);
    } catch (error) {
      failed("this page is damaged (its video program is missing)");
      return;
    }
    MakerVideoProgram({wasmBinary: wasm, canvas: canvas, print: function () {}, printErr: function () {}})
      .then(function (started) {
        module = started;
        if (job.stale) { release(); return; }
        for (var role = 0; role < 6; ++role) {
          var bytes = pictures[role];
          if (!bytes) continue;
          var pointer = module._malloc(bytes.length);
          if (!pointer) { failed("not enough memory for the pictures"); return; }
          module.HEAPU8.set(bytes, pointer);
          module.ccall("video_picture", "number", ["number", "number", "number"], [role, pointer, bytes.length]);
          module._free(pointer);
        }
        var total = module.ccall("video_open", "number", ["number"], [kind.format]);
        if (total <= 0) { failed(module.ccall("video_problem", "string", [], [])); return; }
        var shown = 0;
        (function next() {
          if (job.stale) { release(); return; }
          var done = module.ccall("video_step", "number", [], []);
          if (done < 0) { failed(module.ccall("video_problem", "string", [], [])); return; }
          // The line only counts up.
          shown = Math.max(shown, percent(done, total));
          if (done < total) {
            say("Making the " + kind.what + " … " + shown + " %");
            setTimeout(next, 0);
            return;
          }
          var at = module.ccall("video_bytes", "number", [], []);
          var bytes = module.HEAPU8.slice(at, at + module.ccall("video_size", "number", [], []));
          release();
          finished(kind, new Blob([bytes], {type: kind.type}));
        })();
      }, function (error) {
        failed("this browser cannot run it (" + (error && error.message ? error.message : error) + ")");
      });
  }

  function finished(kind, blob) {
    making = null;
    video = {kind: kind, blob: blob, url: URL.createObjectURL(blob)};
    say("The " + kind.what + " is ready: " + kind.file + ", " + (blob.size / 1e6).toFixed(1) + " MB." +
        (canShare() ? " Share it, or send the file yourself." : ""));
    var link = document.createElement("a");
    link.href = video.url;
    link.download = kind.file;
    document.body.appendChild(link);
    link.click();
    link.remove();
    update();
  }

  function share() {
    if (!video || sharing) return;
    var file = videoFile(), asked;
    sharing = true;
    update();
    try {
      asked = Promise.resolve(navigator.share({files: [file], title: "Happy Birthday!"}));
    } catch (error) {
      asked = Promise.reject(error);
    }
    asked.then(function () { shared(""); }, function (error) {
      shared(error && error.name === "AbortError" ? "" :
             "It could not be shared. Send " + video.kind.file + " yourself; it is in your downloads.");
    });
  }

  function shared(problem) {
    sharing = false;
    if (problem) say(problem);
    update();
  }

  function start() {
    if (!$("video")) return;
    $("video").addEventListener("click", function () { make(KINDS.video); });
    $("video-gif").addEventListener("click", function () { make(KINDS.gif); });
    $("video-share").addEventListener("click", share);
    update();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();

  return {cardChanged: cardChanged};
})();
