# Cross-compiling for the web with Debian's emscripten: C++ to WebAssembly, and
# the JavaScript that loads it, in a browser or under node.
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/emscripten.cmake -DCARD_WEB_PREFIX=DIR ...
#
# It wraps emscripten's own toolchain file. CARD_WEB_PREFIX is where
# scripts/web-libs installed the web builds of zlib, libpng, libjpeg-turbo,
# libtiff, SDL2's BMP reader and GoogleTest. Programs built for the web run on
# this machine under node (CMAKE_CROSSCOMPILING_EMULATOR), which is how CMake's
# own checks and ctest run them.

# Node, with its own fetch() off (cmake/emscripten-node). Set before
# emscripten's file, which otherwise names plain node. Without it the checks
# that run a program at configure time (type sizes among them) fail silently
# under Node 18 and later, and a project then gets nonsense such as a size_t
# of 9 bytes.
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR "${CMAKE_CURRENT_LIST_DIR}/emscripten-node")
endif()

# Debian's emscripten lives in /usr/share/emscripten; EMSCRIPTEN_ROOT_PATH
# or $EMSCRIPTEN name another.
if(DEFINED ENV{EMSCRIPTEN} AND NOT EMSCRIPTEN_ROOT_PATH)
  set(EMSCRIPTEN_ROOT_PATH "$ENV{EMSCRIPTEN}")
endif()
if(NOT EMSCRIPTEN_ROOT_PATH)
  set(EMSCRIPTEN_ROOT_PATH /usr/share/emscripten)
endif()
include("${EMSCRIPTEN_ROOT_PATH}/cmake/Modules/Platform/Emscripten.cmake")

# emcc's JavaScript optimiser (run when linking at -O1 and above) needs acorn,
# which Debian installs as a node module in /usr/share/nodejs, outside node's
# own search path. The link step gets it through its environment, so a plain
# `cmake --build` works without setting anything first.
if(NOT CARD_WEB_NODE_PATH)
  set(CARD_WEB_NODE_PATH /usr/share/nodejs)
endif()
foreach(lang C CXX)
  if(NOT CMAKE_${lang}_LINKER_LAUNCHER)
    set(CMAKE_${lang}_LINKER_LAUNCHER "${CMAKE_COMMAND};-E;env;NODE_PATH=${CARD_WEB_NODE_PATH}")
  endif()
endforeach()
set(ENV{NODE_PATH} "${CARD_WEB_NODE_PATH}")

# The toolchain file is read again for every try_compile; these pass through.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARD_WEB_PREFIX CARD_WEB_NODE_PATH)
if(NOT CARD_WEB_PREFIX)
  if(DEFINED ENV{CARD_WEB_PREFIX})
    set(CARD_WEB_PREFIX "$ENV{CARD_WEB_PREFIX}")
  else()
    set(CARD_WEB_PREFIX /var/cache/happy-birthday/web)
  endif()
endif()

# Headers, libraries and package files from emscripten's own sysroot and the
# prefix only, never the host's; build tools (python, node) from the host.
# The prefix comes first: emscripten's sysroot has package files of its own
# (an SDL2 that asks for its "ports", which Debian's frozen cache cannot give).
list(PREPEND CMAKE_FIND_ROOT_PATH "${CARD_WEB_PREFIX}")
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
