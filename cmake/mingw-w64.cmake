# Cross-compiling for 64-bit Windows with Debian's MinGW-w64 (the POSIX-threads
# flavour, so std::thread and std::mutex work).
#
#   cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake -DCARD_MINGW_PREFIX=DIR ...
#
# CARD_MINGW_PREFIX is where scripts/windows-libs installed the static Windows
# builds of libpng, libjpeg-turbo, libtiff, SDL2 and GoogleTest; zlib comes from
# Debian's own MinGW package. Programs built for Windows run on this machine
# under Wine (CMAKE_CROSSCOMPILING_EMULATOR), which is how ctest runs them.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(CARD_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${CARD_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${CARD_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${CARD_MINGW_TRIPLE}-windres)
set(CMAKE_AR ${CARD_MINGW_TRIPLE}-gcc-ar-posix CACHE FILEPATH "")
set(CMAKE_RANLIB ${CARD_MINGW_TRIPLE}-gcc-ranlib-posix CACHE FILEPATH "")

# The toolchain file is read again for every try_compile; these pass through.
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES CARD_MINGW_PREFIX)
if(NOT CARD_MINGW_PREFIX)
  if(DEFINED ENV{CARD_MINGW_PREFIX})
    set(CARD_MINGW_PREFIX "$ENV{CARD_MINGW_PREFIX}")
  else()
    set(CARD_MINGW_PREFIX /var/cache/happy-birthday/mingw)
  endif()
endif()

# Headers, libraries and package files only from the Windows side; build tools
# (windres, nasm, python) from the host.
set(CMAKE_FIND_ROOT_PATH /usr/${CARD_MINGW_TRIPLE} ${CARD_MINGW_PREFIX})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# Static zlib (libz.a), never the import library of zlib1.dll.
set(ZLIB_USE_STATIC_LIBS ON)

if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR wine)
endif()
