// gl.h - the one OpenGL include of the whole tree.
//
// Every file that calls OpenGL includes this instead of <GL/gl.h>. On Windows
// the system's <GL/gl.h> needs APIENTRY and WINGDIAPI, which <windows.h>
// defines; without them it pulls the whole of <windows.h> in, and with it the
// macros that clash with the window-system layer's names. So they are defined
// here for the one include, as the calling convention and import attribute
// that <windows.h> would give, and taken back afterwards, so that a later
// <windows.h> (the native backend's) defines them its own way without a clash.
#pragma once

#if defined(_WIN32) && !defined(APIENTRY)
#define APIENTRY __stdcall
#define CARD_GL_DEFINED_APIENTRY
#endif
#if defined(_WIN32) && !defined(WINGDIAPI)
#define WINGDIAPI __declspec(dllimport)
#define CARD_GL_DEFINED_WINGDIAPI
#endif

#include <GL/gl.h>

#ifdef CARD_GL_DEFINED_APIENTRY
#undef APIENTRY
#undef CARD_GL_DEFINED_APIENTRY
#endif
#ifdef CARD_GL_DEFINED_WINGDIAPI
#undef WINGDIAPI
#undef CARD_GL_DEFINED_WINGDIAPI
#endif
