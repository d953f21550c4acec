# velmora_version: the header VelmoraVersion.h (VELMORA_VERSION, answerVersion)
# for every program that answers --version, made from the project version.
set(versionDir ${PROJECT_BINARY_DIR}/include/velmora_version)
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmoraVersion.h.in ${versionDir}/VelmoraVersion.h @ONLY)
add_library(velmora_version INTERFACE)
target_include_directories(velmora_version INTERFACE $<BUILD_INTERFACE:${versionDir}>)
