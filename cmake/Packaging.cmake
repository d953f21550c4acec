# Releases, made by CPack (`./velmora.sh package`):
#
#   build/velmora_VERSION_amd64.deb               the Debian package (component "deb")
#   build/velmora-VERSION-linux-x86_64.tar.gz     the release archive (component "release")
#
# VERSION is the project version (CMakeLists.txt), nowhere else. The files
# that are made for the releases (manual pages, the info file, the screenshot)
# are the target velmora_release_files, which the packaging builds first; it
# is not part of `all` (the screenshot runs a capture of the show).
#
# The package installs like Debian's games: the programs of the show and its
# launcher in /usr/games, the tools in /usr/bin, the data in
# /usr/share/velmora. The archive is one folder: the programs, the data beside
# them, run.sh, INFO.txt and screenshot.png.
if(NOT VELMORA_CONTENT)
  message(STATUS "Packaging needs the show's data (VELMORA_CONTENT): no packages")
  return()
endif()

find_program(HELP2MAN help2man)
find_program(GZIP gzip)
if(NOT HELP2MAN OR NOT GZIP)
  message(STATUS "Packaging needs help2man and gzip (scripts/install-deps.sh): no packages")
  return()
endif()

set(packagingSource ${PROJECT_SOURCE_DIR}/packaging)
set(packagingDir ${PROJECT_BINARY_DIR}/packaging)
set(dataDir ${PROJECT_BINARY_DIR}/data)
set(showPrograms velmora_window velmora_full32 velmora_full16)
set(toolPrograms taa velmora-play velmora-capture velmora-rehearse)
# The screenshot: the show at this second of the music (the cow and the
# greetings).
set(VELMORA_SCREENSHOT_AT 100)

# The changelog's newest entry must be this version.
file(STRINGS ${packagingSource}/changelog changelogTop LIMIT_COUNT 1)
if(NOT changelogTop MATCHES "^velmora \\(${PROJECT_VERSION}\\) ")
  message(FATAL_ERROR "packaging/changelog: the newest entry is not version ${PROJECT_VERSION}: "
                      "add one for it")
endif()

# The launcher, twice: the package's (data in ../share/velmora beside
# /usr/games) and the archive's run.sh (data beside it).
set(executable FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                WORLD_READ WORLD_EXECUTE)
set(VELMORA_LAUNCHER velmora)
set(VELMORA_DATA_FROM_LAUNCHER ../share/velmora)
set(VELMORA_TOOLS_FROM_LAUNCHER ../bin)
configure_file(${packagingSource}/velmora.in ${packagingDir}/deb/velmora @ONLY ${executable})
set(VELMORA_LAUNCHER run.sh)
set(VELMORA_DATA_FROM_LAUNCHER .)
set(VELMORA_TOOLS_FROM_LAUNCHER .)
configure_file(${packagingSource}/velmora.in ${packagingDir}/release/run.sh @ONLY ${executable})

# Manual pages: help2man from each program's --help and --version, with the
# sections that the help text lacks in packaging/NAME.h2m; gzip -9n.
set(manPages "")
function(velmora_man_page name section program)
  set(page ${packagingDir}/man/${name}.${section})
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${packagingDir}/man
    COMMAND ${HELP2MAN} --no-info --section=${section} --include=${packagingSource}/${name}.h2m
            --output=${page} ${program}
    COMMAND ${GZIP} -9nf ${page}
    DEPENDS ${program} ${packagingSource}/${name}.h2m
    COMMENT "Manual page ${name}(${section})"
    VERBATIM)
  set(manPages ${manPages} ${page}.gz PARENT_SCOPE)
endfunction()
velmora_man_page(velmora 6 ${packagingDir}/deb/velmora)
foreach(tool ${toolPrograms})
  velmora_man_page(${tool} 1 $<TARGET_FILE:${tool}>)
endforeach()
# The three builds share the launcher's page.
foreach(show ${showPrograms})
  set(page ${packagingDir}/man/${show}.6)
  file(WRITE ${page} ".so man6/velmora.6\n")
  add_custom_command(OUTPUT ${page}.gz
    COMMAND ${GZIP} -9nkf ${page}
    DEPENDS ${page}
    VERBATIM)
  list(APPEND manPages ${page}.gz)
endforeach()

# The Debian changelog, compressed as Debian wants it.
add_custom_command(OUTPUT ${packagingDir}/changelog.gz
  COMMAND ${GZIP} -9nc ${packagingSource}/changelog > ${packagingDir}/changelog.gz
  DEPENDS ${packagingSource}/changelog
  VERBATIM)

# The archive's info file, with the runtime packages that dpkg-shlibdeps
# finds for its programs.
add_custom_command(OUTPUT ${packagingDir}/release/INFO.txt
  COMMAND ${CMAKE_COMMAND}
          -DTEMPLATE=${packagingSource}/INFO.txt.in
          -DOUTPUT=${packagingDir}/release/INFO.txt
          -DLISTER=${packagingSource}/runtime-packages.sh
          -DPROJECT_VERSION=${PROJECT_VERSION}
          -DVELMORA_SCREENSHOT_AT=${VELMORA_SCREENSHOT_AT}
          "-DPROGRAMS=$<JOIN:$<TARGET_FILE:velmora_window>;$<TARGET_FILE:taa>;$<TARGET_FILE:velmora-play>;$<TARGET_FILE:velmora-capture>;$<TARGET_FILE:velmora-rehearse>,|>"
          -P ${packagingSource}/MakeInfo.cmake
  DEPENDS ${packagingSource}/INFO.txt.in ${packagingSource}/MakeInfo.cmake
          ${packagingSource}/runtime-packages.sh ${showPrograms} ${toolPrograms}
  COMMENT "Release info file"
  VERBATIM)

# The screenshot: one frame of the capture at VELMORA_SCREENSHOT_AT seconds of
# music (show time is about 5 s more: the music starts after the 300th frame).
math(EXPR screenshotTo "${VELMORA_SCREENSHOT_AT} + 6")
add_custom_command(OUTPUT ${packagingDir}/release/screenshot.png
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${packagingDir}/shot
  COMMAND $<TARGET_FILE:velmora-capture> --quiet --data ${dataDir} --frames ${packagingDir}/shot
          --at ${VELMORA_SCREENSHOT_AT} --to ${screenshotTo}
  COMMAND sh -c "mv ${packagingDir}/shot/frame_*.png ${packagingDir}/release/screenshot.png"
  COMMAND ${CMAKE_COMMAND} -E rm -rf ${packagingDir}/shot
  DEPENDS velmora-capture velmora_data
  COMMENT "Screenshot at ${VELMORA_SCREENSHOT_AT} s of music"
  VERBATIM)

add_custom_target(velmora_release_files
  DEPENDS ${manPages} ${packagingDir}/changelog.gz ${packagingDir}/release/INFO.txt
          ${packagingDir}/release/screenshot.png)

# The Debian package.
install(TARGETS ${showPrograms} RUNTIME DESTINATION games COMPONENT deb)
install(PROGRAMS ${packagingDir}/deb/velmora DESTINATION games COMPONENT deb)
install(TARGETS ${toolPrograms} RUNTIME DESTINATION bin COMPONENT deb)
install(FILES ${dataDir}/demo.taa ${dataDir}/kvor.mp3 DESTINATION share/velmora COMPONENT deb)
foreach(page ${manPages})
  string(REGEX MATCH "\\.([0-9])\\.gz$" section ${page})
  install(FILES ${page} DESTINATION share/man/man${CMAKE_MATCH_1} COMPONENT deb)
endforeach()
install(FILES ${packagingSource}/velmora.desktop DESTINATION share/applications COMPONENT deb)
install(FILES ${packagingSource}/velmora.svg DESTINATION share/icons/hicolor/scalable/apps
        COMPONENT deb)
install(FILES ${packagingSource}/copyright ${packagingDir}/changelog.gz
        DESTINATION share/doc/velmora COMPONENT deb)

# The release archive.
install(TARGETS ${showPrograms} ${toolPrograms} RUNTIME DESTINATION . COMPONENT release)
install(PROGRAMS ${packagingDir}/release/run.sh DESTINATION . COMPONENT release)
install(FILES ${dataDir}/demo.taa ${dataDir}/kvor.mp3 ${packagingDir}/release/INFO.txt
              ${packagingDir}/release/screenshot.png
        DESTINATION . COMPONENT release)

set(CPACK_PACKAGE_NAME velmora)
set(CPACK_PACKAGE_VENDOR "Taalbrix Productions")
set(CPACK_PACKAGE_CONTACT "Taalbrix Productions <velmora@taalbrix.example>")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "real-time audiovisual intro by Taalbrix Productions")
set(CPACK_GENERATOR DEB TGZ)
set(CPACK_OUTPUT_FILE_PREFIX ${PROJECT_BINARY_DIR})
set(CPACK_STRIP_FILES ON)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_ARCHIVE_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_GROUPING ALL_COMPONENTS_IN_ONE)
# Which component each generator packs, and its file name and prefix.
set(CPACK_PROJECT_CONFIG_FILE ${packagingSource}/CPackGenerators.cmake)

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION games)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS "xvfb, ffmpeg")
# The synopsis is the summary above; this is the extended description.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION "Velmora is a short intro: one piece of music and about 111 seconds of
textured OpenGL effects in time with it (star fields of particles, a tunnel
of cow pictures, a plasma mask, greetings, a title logo). Run it with
'velmora' (a window, or --full32 / --full16 for full screen); Escape ends it.
.
The package also holds taa, which lists, extracts and tests the show's RAR
archive, velmora-play, which plays music the way the show does,
velmora-capture, which renders the show to a video (with ffmpeg and Xvfb),
and velmora-rehearse ('velmora --rehearse'), which plays it with pause,
jumps by bar, beat and cue, a loop and an overlay, to rehearse its sync.")
include(CPack)
