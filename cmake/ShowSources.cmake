# The folders whose every source is part of the show, in every build: the
# web and Windows builds compile them all (the native build's folders name the
# same files in their own CMakeLists.txt). The shell and the platform differ
# by build and keep their lists in shell/sources.cmake and
# platform/sources.cmake.
set(velmora_show_folders timeline audio rarfilelib gfx particles scenes)

# velmora_show_sources(VAR TOP): every .cpp of those folders under TOP, the
# source tree's root, into VAR.
function(velmora_show_sources var top)
  set(sources)
  foreach(folder ${velmora_show_folders})
    file(GLOB folderSources CONFIGURE_DEPENDS ${top}/${folder}/*.cpp)
    list(APPEND sources ${folderSources})
  endforeach()
  set(${var} ${sources} PARENT_SCOPE)
endfunction()
