// texture_wrap.js - the web backend's glTexParameteri and glGetTexParameteriv
// (an emscripten JavaScript library, linked after emscripten's own OpenGL, in
// place of its two functions).
//
// WebGL answers glGetTexParameteriv from the GPU process: the page's thread
// waits until every command before it has been carried out there, texture
// uploads included. The card asks for a texture's wrap mode after setting it
// on every tile it uploads (which mode the OpenGL took), so each tile's upload
// was waited for before the next picture was decoded; a page's first uploads
// cost the GPU process tens of milliseconds. WebGL itself decides, without the
// GPU process, which wrap modes it takes (REPEAT, CLAMP_TO_EDGE,
// MIRRORED_REPEAT; any other is refused with INVALID_ENUM and changes
// nothing), so the mode taken is kept with the texture here and the question
// is answered from it: the same answer, no wait. Any other question, and a
// texture whose mode was never set, still go to WebGL.
mergeInto(LibraryManager.library, {
  glTexParameteri: function(target, pname, param) {
    GLctx.texParameteri(target, pname, param);
    // GL_TEXTURE_2D; GL_TEXTURE_WRAP_S, _T; GL_REPEAT, GL_CLAMP_TO_EDGE, GL_MIRRORED_REPEAT.
    if (target != 0x0DE1 || (pname != 0x2802 && pname != 0x2803)) return;
    if (param != 0x2901 && param != 0x812F && param != 0x8370) return;
    // The texture bound (GL_TEXTURE_BINDING_2D), which WebGL knows without the GPU process.
    var texture = GLctx.getParameter(0x8069);
    if (!texture) return;
    if (!texture.cardWrap) texture.cardWrap = {};
    texture.cardWrap[pname] = param;
  },

  glGetTexParameteriv__deps: ['$GL'],
  glGetTexParameteriv: function(target, pname, params) {
    if (!params) {
      GL.recordError(0x501);  // GL_INVALID_VALUE, as emscripten's own
      return;
    }
    if (target == 0x0DE1 && (pname == 0x2802 || pname == 0x2803)) {
      var texture = GLctx.getParameter(0x8069);
      if (texture && texture.cardWrap && texture.cardWrap[pname]) {
        HEAP32[params >> 2] = texture.cardWrap[pname];
        return;
      }
    }
    HEAP32[params >> 2] = GLctx.getTexParameter(target, pname);
  },
});
