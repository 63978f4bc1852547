#!/usr/bin/env python3
"""The web backend's wrap modes (platform/web/texture_wrap.js), in the card's
page in headless Chromium.

    texture_wrap_test.py CARD_PAGE

Once the card rests, a texture of its context is given each wrap mode (the
three WebGL takes, GL_CLAMP and a value that is no mode at all, which it
refuses) on either axis, through the page's glTexParameteri; after each,
glGetTexParameteriv must answer what WebGL itself answers, and must do so
without asking WebGL (whose answer waits for the GPU process) for a mode it
was given; a texture never given one, and any other parameter, are asked of
WebGL.
"""
import sys
import time

from browser import Chromium, page_url

CHECK = """
var texture = GLctx.createTexture();
var before = GLctx.getParameter(GLctx.TEXTURE_BINDING_2D);
GLctx.bindTexture(GLctx.TEXTURE_2D, texture);
var asked = 0;
var ask = GLctx.getTexParameter;
GLctx.getTexParameter = function(target, pname) { ++asked; return ask.call(GLctx, target, pname); };
var cell = _malloc(4);
var problems = [];
function answer(pname) {
  asked = 0;
  HEAP32[cell >> 2] = -1;
  _glGetTexParameteriv(0x0DE1, pname, cell);
  return [HEAP32[cell >> 2], asked];
}
try {
  // Never given a mode: WebGL's own answer, asked of WebGL.
  var fresh = answer(0x2802);
  if (fresh[0] != ask.call(GLctx, 0x0DE1, 0x2802) || fresh[1] != 1) problems.push('fresh texture: ' + fresh);
  var modes = [0x2901, 0x812F, 0x8370, 0x2900, 0x1234, 0x812F];
  [0x2802, 0x2803].forEach(function(pname) {
    modes.forEach(function(mode) {
      _glTexParameteri(0x0DE1, pname, mode);
      GLctx.getError();
      var got = answer(pname);
      var truth = ask.call(GLctx, 0x0DE1, pname);
      if (got[0] != truth) problems.push('axis ' + pname + ' mode ' + mode + ': ' + got[0] + ', WebGL ' + truth);
      if (got[1] != 0) problems.push('axis ' + pname + ' mode ' + mode + ': asked WebGL');
    });
  });
  // Another parameter: asked of WebGL.
  _glTexParameteri(0x0DE1, 0x2801, 0x2600);
  var filter = answer(0x2801);
  if (filter[0] != 0x2600 || filter[1] != 1) problems.push('min filter: ' + filter);
} finally {
  GLctx.getTexParameter = ask;
  _free(cell);
  GLctx.bindTexture(GLctx.TEXTURE_2D, before);
  GLctx.deleteTexture(texture);
}
return problems;
"""


def main():
    page = sys.argv[1]
    with Chromium(800, 600) as browser:
        browser.driver.get(page_url(page))
        deadline = time.monotonic() + 60
        while not browser.run("return (window.Module && Module.cardResting) || false;"):
            if time.monotonic() > deadline:
                print("FAILED: the card never came to rest")
                return 1
            time.sleep(0.05)
        problems = browser.run(CHECK)
    for problem in problems:
        print("FAILED: " + problem)
    print("texture_wrap: %s" % ("all checks passed" if not problems else "%d checks failed" % len(problems)))
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
