// web_thread_stubs.cpp - two thread attributes OpenH264 sets before it
// starts a thread of its own, which emscripten's C library without threads
// declares but does not have. The video's encoder runs on one thread
// (video_writer.cpp), so they are never called; weak, so that a C library
// that has them wins.
#include <pthread.h>

extern "C" {
__attribute__((weak)) int pthread_attr_setscope(pthread_attr_t*, int) { return 0; }
__attribute__((weak)) int pthread_attr_setschedpolicy(pthread_attr_t*, int) { return 0; }
}
