# The build enforces the layering of the system's libraries.
#
# Layers, lowest first: platform, rarfilelib, gfx, particles, audio, scenes,
# timeline, shell. A layer may include the headers of the layers it links
# (its declared dependencies) and no others.
#
# How: no library sees the source tree's root. Each gets an include folder of
# its own, ${PROJECT_BINARY_DIR}/include/<target>, holding links to its own
# headers under their usual names (gfx/Image.h, ...), and hands that folder on
# to whoever links it. So `#include "shell/Shell.h"` in gfx/ finds no file
# ("No such file or directory"): gfx does not link velmora_shell. The links
# point at the sources, so editing a header needs nothing; adding one re-runs
# the configuration by itself (the glob below is CONFIGURE_DEPENDS).
#
# velmora_headers(TARGET [HEADERS h...] [EXCLUDE h...])
#   Gives TARGET the headers of the current folder: HEADERS, or every *.h of
#   the folder except EXCLUDE (the headers of another target in the same
#   folder).
function(velmora_headers target)
  cmake_parse_arguments(H "" "" "HEADERS;EXCLUDE" ${ARGN})
  if(NOT H_HEADERS)
    file(GLOB H_HEADERS CONFIGURE_DEPENDS RELATIVE ${CMAKE_CURRENT_SOURCE_DIR}
         ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
    if(H_EXCLUDE)
      list(REMOVE_ITEM H_HEADERS ${H_EXCLUDE})
    endif()
  endif()
  file(RELATIVE_PATH folder ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  set(root ${PROJECT_BINARY_DIR}/include/${target})
  file(REMOVE_RECURSE ${root})
  file(MAKE_DIRECTORY ${root}/${folder})
  foreach(header ${H_HEADERS})
    file(CREATE_LINK ${CMAKE_CURRENT_SOURCE_DIR}/${header} ${root}/${folder}/${header} SYMBOLIC)
  endforeach()
  get_target_property(type ${target} TYPE)
  if(type STREQUAL "INTERFACE_LIBRARY")
    target_include_directories(${target} INTERFACE $<BUILD_INTERFACE:${root}>)
  else()
    target_include_directories(${target} PUBLIC $<BUILD_INTERFACE:${root}>)
  endif()
endfunction()
