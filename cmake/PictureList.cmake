# The list of the show's pictures (assets/pictures.list), as the build reads
# it. The same rules hold in the other two readers (tests/support/ShowPictures.cpp
# and scripts/make-docs.sh):
#   - a line that is empty, only blanks, or whose first word starts with '#'
#     is skipped (also when indented);
#   - every other line is "member WxH role drawing [key=value...]": W and H
#     whole numbers from 1, the member a plain file name ending in ".tga"
#     (letters, digits, '_', '-', '.'; no folder, so nothing is written
#     outside the build's own folders).
#
# velmora_read_picture_list(PATH OUT) sets OUT to the lines that list a
# picture (stripped), in order; a malformed line stops with a message naming
# the file and the line. Run as a script (cmake -DPICTURE_LIST=PATH -P this
# file) it checks PATH and prints each member: the tests read it that way.

set(VELMORA_PICTURE_MEMBER_REGEX "^[A-Za-z0-9_][A-Za-z0-9_.-]*\\.tga$")

function(velmora_read_picture_list path out)
  file(STRINGS ${path} lines)
  set(pictures "")
  set(number 0)
  foreach(line IN LISTS lines)
    math(EXPR number "${number} + 1")
    string(STRIP "${line}" line)
    if(line STREQUAL "" OR line MATCHES "^#")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]+" ";" fields "${line}")
    list(LENGTH fields fieldCount)
    set(member "")
    set(size "")
    if(fieldCount GREATER_EQUAL 4)
      list(GET fields 0 member)
      list(GET fields 1 size)
    endif()
    if(NOT size MATCHES "^[1-9][0-9]*x[1-9][0-9]*$")
      message(FATAL_ERROR "${path}:${number}: want \"member WxH role drawing [key=value...]\", got \"${line}\"")
    endif()
    if(NOT member MATCHES "${VELMORA_PICTURE_MEMBER_REGEX}")
      message(FATAL_ERROR "${path}:${number}: member \"${member}\" is not a plain file name ending in .tga")
    endif()
    list(APPEND pictures "${line}")
  endforeach()
  if(NOT pictures)
    message(FATAL_ERROR "${path} lists no pictures")
  endif()
  set(${out} "${pictures}" PARENT_SCOPE)
endfunction()

if(CMAKE_SCRIPT_MODE_FILE STREQUAL CMAKE_CURRENT_LIST_FILE)
  velmora_read_picture_list("${PICTURE_LIST}" pictures)
  foreach(line IN LISTS pictures)
    string(REGEX REPLACE "[ \t].*" "" member "${line}")
    message("${member}")
  endforeach()
endif()
