# The card's pictures: which file is which resource. The one place their
# identifiers are written: the build embeds each file under its number (on
# Linux a generated table, on Windows a resource script) and the C++ side
# reads the same list from a header generated here
# (resources/card_picture_table.h, included by resources/card_pictures.h).
#
# The border first, then the pages in reading order: identifier, file name in
# the pictures folder.
set(CARD_PICTURE_TYPE "PNG")
set(CARD_PICTURES
  112 border.png
  113 page1.png
  114 page2.png
  115 page3.png
  110 page4.png
  111 page5.png)

# card_read_pictures(IDS FILES TYPE): IDS gets the resource identifiers, FILES
# the file names, in the same order, TYPE their resource type.
function(card_read_pictures ids_var files_var type_var)
  set(ids)
  set(files)
  set(rest ${CARD_PICTURES})
  while(rest)
    list(POP_FRONT rest id file)
    if(NOT id MATCHES "^[0-9]+$" OR file STREQUAL "")
      message(FATAL_ERROR "CARD_PICTURES: \"${id} ${file}\" is not an identifier and a file name")
    endif()
    list(APPEND ids ${id})
    list(APPEND files ${file})
  endwhile()
  set(${ids_var} ${ids} PARENT_SCOPE)
  set(${files_var} ${files} PARENT_SCOPE)
  set(${type_var} ${CARD_PICTURE_TYPE} PARENT_SCOPE)
endfunction()

# card_write_picture_table(HEADER): the list as C++ initialisers, one
# {id, "file"} entry a line, and the type, for resources/card_pictures.h.
# Written only when it changes, so nothing is rebuilt for nothing.
function(card_write_picture_table header)
  card_read_pictures(ids files type)
  set(text "// Generated from resources/card_pictures.cmake: do not edit.\n")
  string(APPEND text "#define CARD_PICTURE_TYPE \"${type}\"\n")
  string(APPEND text "#define CARD_PICTURE_ENTRIES \\\n")
  foreach(id file IN ZIP_LISTS ids files)
    string(APPEND text "    {${id}, \"${file}\"}, \\\n")
  endforeach()
  string(APPEND text "\n")
  file(WRITE "${header}.new" "${text}")
  file(COPY_FILE "${header}.new" "${header}" ONLY_IF_DIFFERENT)
  file(REMOVE "${header}.new")
endfunction()
