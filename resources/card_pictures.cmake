# card_read_pictures(IDS FILES TYPE): the card's pictures from the table in
# resources/card_pictures.h, the one place their identifiers are written:
# IDS gets the resource identifiers, FILES the file names, in the same order,
# TYPE their resource type.
# Every build step that packs the pictures (embedding here, a resource script
# elsewhere) reads them through this.
function(card_read_pictures ids_var files_var type_var)
  set(header "${CMAKE_SOURCE_DIR}/resources/card_pictures.h")
  file(STRINGS "${header}" lines REGEX "^ *\\{[0-9]+, \"[^\"]+\"\\},")
  set(ids)
  set(files)
  foreach(line IN LISTS lines)
    string(REGEX MATCH "\\{([0-9]+), \"([^\"]+)\"\\}" _ "${line}")
    list(APPEND ids ${CMAKE_MATCH_1})
    list(APPEND files ${CMAKE_MATCH_2})
  endforeach()
  file(STRINGS "${header}" type_line REGEX "kPictureType = \"[^\"]+\";")
  string(REGEX MATCH "\"([^\"]+)\"" _ "${type_line}")
  set(type "${CMAKE_MATCH_1}")
  list(LENGTH ids count)
  if(count EQUAL 0 OR type STREQUAL "")
    message(FATAL_ERROR "no pictures read from ${header}")
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${header}")
  set(${ids_var} ${ids} PARENT_SCOPE)
  set(${files_var} ${files} PARENT_SCOPE)
  set(${type_var} ${type} PARENT_SCOPE)
endfunction()
