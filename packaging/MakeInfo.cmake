# cmake -DTEMPLATE=... -DOUTPUT=... -DLISTER=runtime-packages.sh
#       -DPROGRAMS=a|b|... -DPROJECT_VERSION=... -DVELMORA_SCREENSHOT_AT=... -P MakeInfo.cmake
#
# Writes the release archive's info file: TEMPLATE with the runtime packages
# that LISTER finds for PROGRAMS (one indented line each, and the names alone
# for an apt-get command line; of alternatives the first).
string(REPLACE "|" ";" programs "${PROGRAMS}")
execute_process(COMMAND ${LISTER} ${programs}
  OUTPUT_VARIABLE packages OUTPUT_STRIP_TRAILING_WHITESPACE RESULT_VARIABLE status)
if(NOT status EQUAL 0 OR packages STREQUAL "")
  message(FATAL_ERROR "MakeInfo: no runtime packages found (${status})")
endif()
string(REPLACE "\n" ";" packages "${packages}")
set(VELMORA_RUNTIME_PACKAGES "")
set(VELMORA_RUNTIME_PACKAGE_NAMES "")
foreach(p ${packages})
  string(APPEND VELMORA_RUNTIME_PACKAGES "    ${p}\n")
  string(REGEX MATCH "^[^ |(]+" name "${p}")
  list(APPEND VELMORA_RUNTIME_PACKAGE_NAMES ${name})
endforeach()
string(STRIP "${VELMORA_RUNTIME_PACKAGES}" VELMORA_RUNTIME_PACKAGES)
set(VELMORA_RUNTIME_PACKAGES "    ${VELMORA_RUNTIME_PACKAGES}")
list(JOIN VELMORA_RUNTIME_PACKAGE_NAMES " " VELMORA_RUNTIME_PACKAGE_NAMES)
configure_file(${TEMPLATE} ${OUTPUT} @ONLY)
