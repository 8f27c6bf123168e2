# scanlet_add_test(NAME SOURCES... [LIBS ...] [LABELS ...] [TIMEOUT s])
# One Qt Test executable, registered with ctest, run on the offscreen platform.
function(scanlet_add_test name)
  cmake_parse_arguments(T "" "TIMEOUT" "SOURCES;LIBS;LABELS" ${ARGN})
  add_executable(${name} ${T_SOURCES} ${T_UNPARSED_ARGUMENTS})
  target_link_libraries(${name} PRIVATE Qt6::Test scanlet_common ${T_LIBS})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests/support)
  add_test(NAME ${name} COMMAND ${name})
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 120)
  endif()
  set_tests_properties(${name} PROPERTIES
    TIMEOUT ${T_TIMEOUT}
    LABELS "${T_LABELS}"
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;SCANLET_SOURCE_DIR=${PROJECT_SOURCE_DIR};SCANLET_BINARY_DIR=${PROJECT_BINARY_DIR}")
endfunction()
