# Project-wide compile settings and the helpers that every module uses.

add_library(orvane_settings INTERFACE)
target_compile_options(orvane_settings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
if(ORVANE_WERROR)
  target_compile_options(orvane_settings INTERFACE -Werror)
endif()
if(ORVANE_SANITIZE)
  target_compile_options(orvane_settings INTERFACE
    -fsanitize=${ORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(orvane_settings INTERFACE -fsanitize=${ORVANE_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND ORVANE_SANITIZE MATCHES "undefined")
    # Clang 14's function-type check cannot lay out coroutine frames ("Cannot represent a
    # difference across sections"); every other undefined-behaviour check stays on.
    target_compile_options(orvane_settings INTERFACE -fno-sanitize=function)
  endif()
endif()

# orvane_module(<name> [DEPS <targets>...])
#   One static library per module, built from every .cpp/.c below the calling
#   folder. Headers are included as "<module>/<path>.h" from src/.
function(orvane_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(sources)
    add_library(orvane_${name} STATIC ${sources})
    target_include_directories(orvane_${name} PUBLIC ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(orvane_${name} PUBLIC ${M_DEPS} orvane_settings)
  else()
    add_library(orvane_${name} INTERFACE)
    target_include_directories(orvane_${name} INTERFACE ${PROJECT_SOURCE_DIR}/src)
    target_link_libraries(orvane_${name} INTERFACE ${M_DEPS} orvane_settings)
  endif()
  add_library(orvane::${name} ALIAS orvane_${name})
  set_property(GLOBAL APPEND PROPERTY ORVANE_MODULES orvane_${name})
endfunction()

# orvane_test_suite(<name> LABEL unit|integration|e2e [DIR <folder>] [DEPS <targets>...])
#   One GoogleTest executable from every .cpp below DIR (default: the calling
#   folder, leaving out its integration/ and e2e/ sub-folders, which make
#   suites of their own), registered with CTest under the label.
function(orvane_test_suite name)
  cmake_parse_arguments(T "" "LABEL;DIR;TIMEOUT" "DEPS" ${ARGN})
  if(NOT T_DIR)
    set(T_DIR ${CMAKE_CURRENT_SOURCE_DIR})
  endif()
  if(NOT T_TIMEOUT)
    set(T_TIMEOUT 300)
  endif()
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS ${T_DIR}/*.cpp)
  if(T_DIR STREQUAL CMAKE_CURRENT_SOURCE_DIR)
    list(FILTER sources EXCLUDE REGEX "/(integration|e2e)/")
  endif()
  if(NOT sources)
    return()  # a module whose tests are not written yet
  endif()
  add_executable(${name} ${sources})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main orvane_settings)
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${T_LABEL}" TIMEOUT ${T_TIMEOUT})
endfunction()
