// maker_video.js - the maker page's "Save as video": the card shown in the
// preview, made of the same pictures, as an MP4 video (happy-birthday.mp4)
// that plays inside a messenger or a mail. The frames are drawn by the
// book's own code at the moments bookshot --animate card.mp4 draws them, not
// recorded from the screen: the page's video program (maker_video_program.cpp,
// in #maker-video-program) draws each one with WebGL on a canvas that is never
// shown and encodes it with OpenH264, one frame at a time, the page answering
// between them and the progress line counting up. The finished video is
// downloaded; where the device shares files, "Share the video" hands it to
// the share sheet (a second press: a sheet opens only on a press, and the
// video takes seconds to make). maker.js says which pictures the card has
// (MakerVideo.cardChanged).
var MakerVideo = (function () {
  "use strict";
  var VIDEO_FILE = "happy-birthday.mp4";
  var pictures = null;  // role -> PNG bytes of the card ready to download, or null
  var making = null;    // the video being made: {stale}
  var video = null;     // the video of these pictures: {blob, url}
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
      return new File([video.blob], VIDEO_FILE, {type: "video/mp4"});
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
    var share = canShare();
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

  function make() {
    if (!pictures || making) return;
    var job = {stale: false};
    making = job;
    update();
    say("Making the video … 0 %");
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
      say("The video could not be made: " + why + ".");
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
        var total = module.ccall("video_open", "number", [], []);
        if (total <= 0) { failed(module.ccall("video_problem", "string", [], [])); return; }
        var shown = 0;
        (function next() {
          if (job.stale) { release(); return; }
          var done = module.ccall("video_step", "number", [], []);
          if (done < 0) { failed(module.ccall("video_problem", "string", [], [])); return; }
          // The line only counts up.
          shown = Math.max(shown, percent(done, total));
          if (done < total) {
            say("Making the video … " + shown + " %");
            setTimeout(next, 0);
            return;
          }
          var at = module.ccall("video_bytes", "number", [], []);
          var bytes = module.HEAPU8.slice(at, at + module.ccall("video_size", "number", [], []));
          release();
          finished(new Blob([bytes], {type: "video/mp4"}));
        })();
      }, function (error) {
        failed("this browser cannot run it (" + (error && error.message ? error.message : error) + ")");
      });
  }

  function finished(blob) {
    making = null;
    video = {blob: blob, url: URL.createObjectURL(blob)};
    say("The video is ready: " + VIDEO_FILE + ", " + (blob.size / 1e6).toFixed(1) + " MB." +
        (canShare() ? " Share it, or send the file yourself." : ""));
    var link = document.createElement("a");
    link.href = video.url;
    link.download = VIDEO_FILE;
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
             "The video could not be shared. Send " + VIDEO_FILE + " yourself; it is in your downloads.");
    });
  }

  function shared(problem) {
    sharing = false;
    if (problem) say(problem);
    update();
  }

  function start() {
    if (!$("video")) return;
    $("video").addEventListener("click", make);
    $("video-share").addEventListener("click", share);
    update();
  }

  if (document.readyState === "loading") document.addEventListener("DOMContentLoaded", start);
  else start();

  return {cardChanged: cardChanged};
})();
