# What `cmake --install` puts where, and the Debian package made from it by
# CPack (scripts/build deb: build/deb/happy-birthday_VERSION_amd64.deb).
#
# The card needs nothing else at run time: its pictures are inside the
# program. On Linux an installation also holds what a desktop and a Debian
# system expect of a program: a menu entry and an icon, a manual page,
# AppStream metadata for software centres, and the copyright and changelog.
#
# The version has one home, the newest entry of desktop/changelog (Debian's
# format: "happy-birthday (UPSTREAM-REVISION) ..."), and so has the maintainer
# (that entry's signature). The metadata's newest release must name the same
# version: configuring fails when it does not. The manual page's title names
# it too (tests/deb checks that one in the package).
include(GNUInstallDirs)

if(TARGET happy-birthday)
  install(TARGETS happy-birthday RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
  # A stripped installation (`cmake --install --strip`, and the Debian
  # package) also loses the compilers' identification strings, as Debian's
  # own packaging tools strip: a plain `strip` keeps the .comment section.
  if(NOT WIN32 AND NOT EMSCRIPTEN AND CMAKE_OBJCOPY)
    install(CODE "
      if(CMAKE_INSTALL_DO_STRIP)
        set(card_program \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}/${CMAKE_INSTALL_BINDIR}/happy-birthday\")
        execute_process(COMMAND \"${CMAKE_OBJCOPY}\" --remove-section=.comment --remove-section=.note
                                \"\${card_program}\" RESULT_VARIABLE card_objcopy)
        if(NOT card_objcopy EQUAL 0)
          message(FATAL_ERROR \"objcopy could not take the .comment section out of \${card_program}\")
        endif()
      endif()")
  endif()
endif()
if(WIN32 OR EMSCRIPTEN)
  return()
endif()

set(card_desktop ${CMAKE_SOURCE_DIR}/desktop)
set_property(DIRECTORY ${CMAKE_SOURCE_DIR} APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             ${card_desktop}/changelog ${card_desktop}/happy-birthday.metainfo.xml)

file(STRINGS ${card_desktop}/changelog card_changelog_top LIMIT_COUNT 1)
if(NOT card_changelog_top MATCHES "^happy-birthday \\(([0-9][0-9A-Za-z.+~]*)-([0-9A-Za-z.+~]+)\\) ")
  message(FATAL_ERROR "desktop/changelog: the first line is not \"happy-birthday (VERSION-REVISION) ...\": ${card_changelog_top}")
endif()
set(card_version ${CMAKE_MATCH_1})
set(card_revision ${CMAKE_MATCH_2})
file(STRINGS ${card_desktop}/changelog card_signature REGEX "^ -- " LIMIT_COUNT 1)
if(NOT card_signature MATCHES "^ -- (.+ <[^>]+>)  ")
  message(FATAL_ERROR "desktop/changelog: the newest entry has no \" -- NAME <EMAIL>  DATE\" line")
endif()
set(card_maintainer ${CMAKE_MATCH_1})

file(READ ${card_desktop}/happy-birthday.metainfo.xml card_metainfo)
if(NOT card_metainfo MATCHES "<id>([^<]+)</id>")
  message(FATAL_ERROR "desktop/happy-birthday.metainfo.xml has no <id>")
endif()
set(card_metainfo_id ${CMAKE_MATCH_1})
if(NOT card_metainfo MATCHES "<release version=\"([^\"]+)\"" OR NOT CMAKE_MATCH_1 STREQUAL card_version)
  message(FATAL_ERROR "desktop/happy-birthday.metainfo.xml: the newest <release> is \"${CMAKE_MATCH_1}\", "
                      "desktop/changelog says ${card_version}")
endif()
if(NOT card_metainfo MATCHES "<url type=\"homepage\">([^<]+)</url>")
  message(FATAL_ERROR "desktop/happy-birthday.metainfo.xml has no homepage <url>")
endif()
set(card_homepage ${CMAKE_MATCH_1})

# The manual page and the changelog are installed compressed as Debian has
# them: gzip -9, with no name or time stamp in the header, so the same text
# always gives the same bytes.
find_program(CARD_GZIP gzip REQUIRED)
file(MAKE_DIRECTORY ${CMAKE_BINARY_DIR}/desktop)
set(card_man_gz ${CMAKE_BINARY_DIR}/desktop/happy-birthday.6.gz)
set(card_changelog_gz ${CMAKE_BINARY_DIR}/desktop/changelog.Debian.gz)
foreach(pair "happy-birthday.6;${card_man_gz}" "changelog;${card_changelog_gz}")
  list(GET pair 0 source)
  list(GET pair 1 compressed)
  add_custom_command(OUTPUT ${compressed}
    COMMAND sh -c "\"$1\" -9n <\"$2\" >\"$3.part\" && mv \"$3.part\" \"$3\"" gzip-file
            ${CARD_GZIP} ${card_desktop}/${source} ${compressed}
    DEPENDS ${card_desktop}/${source}
    COMMENT "Compressing desktop/${source}"
    VERBATIM)
endforeach()
add_custom_target(card_documents ALL DEPENDS ${card_man_gz} ${card_changelog_gz})

# Directories made by an installation are 0755 whatever the umask.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
# The menu entry starts the program by name, so it works for any prefix on the
# PATH (/usr/local, ~/.local).
install(FILES ${card_desktop}/happy-birthday.desktop DESTINATION ${CMAKE_INSTALL_DATADIR}/applications)
install(FILES ${card_desktop}/happy-birthday.png DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/256x256/apps)
install(FILES ${card_desktop}/happy-birthday.metainfo.xml DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
        RENAME ${card_metainfo_id}.metainfo.xml)
install(FILES ${card_man_gz} DESTINATION ${CMAKE_INSTALL_MANDIR}/man6)
install(FILES ${card_desktop}/copyright ${card_changelog_gz} DESTINATION ${CMAKE_INSTALL_DATADIR}/doc/happy-birthday)
# lintian's verdict on the package, with the one tag that does not apply to it
# and why (docs/install.md names the information-level ones left).
install(FILES ${card_desktop}/lintian-overrides DESTINATION ${CMAKE_INSTALL_DATADIR}/lintian/overrides
        RENAME happy-birthday)

# The Debian package: `cpack` in the build folder (scripts/build deb builds
# the card with Debian's compiler flags first).
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGE_NAME happy-birthday)
set(CPACK_PACKAGE_VERSION ${card_version})
set(CPACK_DEBIAN_PACKAGE_RELEASE ${card_revision})
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_PACKAGE_VENDOR "The Happy Birthday card developers")
set(CPACK_DEBIAN_PACKAGE_MAINTAINER ${card_maintainer})
set(CPACK_PACKAGE_HOMEPAGE_URL ${card_homepage})
set(CPACK_DEBIAN_PACKAGE_SECTION graphics)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "picture book that turns its pages: a birthday card")
set(CPACK_PACKAGE_DESCRIPTION [=[
A greeting card that is a picture book. One window: a festive border
fills it and a two-page spread of pictures lies on it. The pages turn
forward and backward with a one-second animation in which the leaf
swings about the spine while it bends into part of a cylinder.

The arrow keys and left clicks turn the pages, a right click tilts the
book, Alt+Enter switches to fullscreen and Escape quits. Every picture
travels inside the program: it reads no files and writes none.]=])
# The libraries the program is linked with are found by dpkg-shlibdeps. SDL
# opens the OpenGL window system library (libGL.so.1) itself when the window
# is made, so no link names it: it is named here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_DEPENDS libgl1)
set(CPACK_STRIP_FILES ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS ${CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS})
set(CPACK_DEBIAN_COMPRESSION_TYPE xz)
include(CPack)
