# velmora_add_test(NAME SOURCES src... [LIBS lib...] [DISPLAY] [LABELS l...]
#                  [TIMEOUT s] [SETTINGS window|full32|full16])
#
# One GoogleTest executable linked with the system library, registered with
# CTest. DISPLAY runs it inside its own Xvfb server (24-bit 640 x 480 screen);
# tests never assume a display, a sound card or a desktop. Unit tests carry the
# label "unit" (also run under the sanitizers); every test carries a label. SETTINGS links a deliverable's
# settings file (shell/builds/), for tests that start the show as that
# deliverable (startUp(..., deliverableSettings)).
include(GoogleTest)
find_package(GTest REQUIRED)

function(velmora_add_test name)
  cmake_parse_arguments(T "DISPLAY" "TIMEOUT;SETTINGS" "SOURCES;LIBS;LABELS" ${ARGN})
  if(NOT T_LABELS)
    message(FATAL_ERROR "velmora_add_test(${name}): give it LABELS (docs/tests.md lists them)")
  endif()
  add_executable(${name} ${T_SOURCES})
  if(T_SETTINGS)
    target_sources(${name} PRIVATE ${PROJECT_SOURCE_DIR}/shell/builds/velmora_${T_SETTINGS}.cpp)
  endif()
  target_link_libraries(${name} PRIVATE velmora GTest::gtest GTest::gmock GTest::gtest_main ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE
    VELMORA_SOURCE_DIR="${PROJECT_SOURCE_DIR}"
    VELMORA_BINARY_DIR="${PROJECT_BINARY_DIR}")
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  if(T_DISPLAY)
    add_test(NAME ${name}
      COMMAND ${PROJECT_SOURCE_DIR}/tests/with-xvfb.sh 24 $<TARGET_FILE:${name}>)
  else()
    add_test(NAME ${name} COMMAND ${name})
  endif()
  set_tests_properties(${name} PROPERTIES TIMEOUT ${T_TIMEOUT} LABELS "${T_LABELS}"
    WORKING_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})
endfunction()
