# card_python_test_cases(VAR FILE): the unittest cases that FILE defines, as
# Class.test_name in the file's order, so that a test program's cases are
# listed in one place, the program itself. A class's cases are the test_
# methods written in its own body: a class that extends another runs only
# its own here, not its parent's again. The build is configured again when
# FILE changes, so a case added there is a test at the next build.
function(card_python_test_cases var file)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file})
  # Every line that begins at the margin (a class, a function, any statement
  # that ends the class before it) and every method that begins with test_.
  file(STRINGS ${file} lines REGEX "^([^ \t#]|    def test_)")
  set(cases)
  set(class "")
  foreach(line IN LISTS lines)
    if(line MATCHES "^class ([A-Za-z_][A-Za-z0-9_]*)")
      set(class ${CMAKE_MATCH_1})
    elseif(line MATCHES "^    def (test_[A-Za-z0-9_]*)\\(")
      if(class)
        list(APPEND cases ${class}.${CMAKE_MATCH_1})
      endif()
    else()
      set(class "")
    endif()
  endforeach()
  if(NOT cases)
    message(FATAL_ERROR "${file} defines no test cases (no test_ method in a class)")
  endif()
  set(${var} ${cases} PARENT_SCOPE)
endfunction()
