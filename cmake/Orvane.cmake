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
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # Two of GCC 12's warnings misfire at -O1 under the sanitizers on code that -O2 without a
    # sanitizer compiles clean; they stay on, as warnings, and the sanitizers check the same faults
    # as the tests run:
    # - maybe-uninitialized: it takes the address sanitizer's poisoning of locals that leave scope
    #   for reads of them, and reports values moved out of std::variant and std::optional
    #   (-fno-sanitize-address-use-after-scope silences it, at the price of that check);
    # - mismatched-new-delete: at -O1 an Asio coroutine frame's operator delete is not inlined down
    #   to the free() that matches Asio's aligned_alloc(), so the pair looks mismatched (the address
    #   sanitizer checks every allocation's release at run time).
    target_compile_options(orvane_settings INTERFACE
      -Wno-error=maybe-uninitialized -Wno-error=mismatched-new-delete)
  endif()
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

# Every unit suite, and every suite marked THREADED, can be built on its own: the sanitizer passes
# build only what they run.
add_custom_target(unit_tests)
add_custom_target(threaded_tests)

# Test suites compile as unity builds: the files of one folder are joined in batches of this many
# (in name order), so the GoogleTest, JSON and message templates they share are compiled once a batch rather
# than once a file. Two files of a batch then share one scope: names a test file defines at file
# scope (in an anonymous namespace too) must not clash with another file's. A clash fails the build
# with "redefinition of ..." and both files named; rename the helper, or list the file under
# SEPARATE to compile it on its own.
set(ORVANE_UNITY_BATCH 8 CACHE STRING "Test files joined into one compilation (0: no unity builds)")

# orvane_test_suite(<name> LABEL unit|integration|e2e [THREADED] [DIR <folder>] [DEPS <targets>...]
#                   [SEPARATE <files relative to DIR>...])
#   One GoogleTest executable from every .cpp below DIR (default: the calling
#   folder, leaving out its integration/ and e2e/ sub-folders, which make
#   suites of their own), registered with CTest under the label. THREADED suites
#   (those whose code runs threads) also carry the label "threaded" and run under
#   the thread sanitizer in CI.
function(orvane_test_suite name)
  cmake_parse_arguments(T "THREADED" "LABEL;DIR;TIMEOUT" "DEPS;SEPARATE" ${ARGN})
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
  list(SORT sources)
  if(ORVANE_UNITY_BATCH GREATER 1)
    foreach(file IN LISTS T_SEPARATE)
      if(NOT EXISTS ${T_DIR}/${file})
        message(FATAL_ERROR "orvane_test_suite(${name}): SEPARATE names ${file}, not in ${T_DIR}")
      endif()
    endforeach()
    list(TRANSFORM T_SEPARATE PREPEND ${T_DIR}/)
    # Each batch is a generated file that includes its test files by their path below tests/, not by
    # an absolute one (as CMake's own unity files do), so the batch reads the same in every clone
    # and a clone in another folder compiles it from the compiler cache.
    set(compiled "")
    set(groups "")
    foreach(src IN LISTS sources)
      if(src IN_LIST T_SEPARATE)
        list(APPEND compiled ${src})  # compiled on its own
        continue()
      endif()
      # Batches never cross a folder, so a file added in one folder moves no other folder's files
      # into new company: a clash it brings shows in its own folder.
      get_filename_component(folder ${src} DIRECTORY)
      string(MAKE_C_IDENTIFIER "${folder}" key)
      if(NOT DEFINED count_${key})
        set(count_${key} 0)
      endif()
      math(EXPR batch "${count_${key}} / ${ORVANE_UNITY_BATCH}")
      math(EXPR count_${key} "${count_${key}} + 1")
      file(RELATIVE_PATH group ${T_DIR} ${folder})
      string(MAKE_C_IDENTIFIER "f_${group}_${batch}" group)
      file(RELATIVE_PATH included ${PROJECT_SOURCE_DIR}/tests ${src})
      string(APPEND text_${group} "#include \"${included}\"\n")
      list(APPEND groups ${group})
    endforeach()
    list(REMOVE_DUPLICATES groups)
    foreach(group IN LISTS groups)
      set(out ${CMAKE_CURRENT_BINARY_DIR}/${name}_batches/${group}.cpp)
      file(CONFIGURE OUTPUT ${out} CONTENT "// Generated: one unity batch of ${name}.\n${text_${group}}")
      list(APPEND compiled ${out})
    endforeach()
    add_executable(${name} ${compiled})
    # gcc takes a test file's anonymous namespace, once included into the batch, for one in a
    # header and warns about every type that uses it; in a test executable that warning means nothing.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  else()
    add_executable(${name} ${sources})
  endif()
  # First on the include path, so a batch's "<folder>/<file>Test.cpp" is always the test file.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main orvane_settings)
  set(labels ${T_LABEL})
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(threaded_tests ${name})
  endif()
  if(T_LABEL STREQUAL "unit")
    add_dependencies(unit_tests ${name})
  endif()
  add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
  set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT})
endfunction()
