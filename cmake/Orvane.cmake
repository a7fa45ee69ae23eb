# Project-wide compile settings and the helpers that every module uses.

add_library(orvane_settings INTERFACE)
target_compile_options(orvane_settings INTERFACE
  $<$<COMPILE_LANGUAGE:CXX>:-Wall -Wextra -Wpedantic -Wno-missing-field-initializers>
  $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra>)
# Qt's lower-case keywords are macros (slots, signals, emit) that would rewrite our own names, such as
# a ring's slots() or a cancellation signal's emit(), wherever a Qt header comes first; we use none.
target_compile_definitions(orvane_settings INTERFACE QT_NO_KEYWORDS)
if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
  # GCC 12 pairs an Asio coroutine frame's operator new (Asio's recycling allocator, which may end in
  # aligned_alloc) with the operator delete it inlines only part of the way, and reports the pair as
  # mismatched in every file whose coroutines it inlines that far, at any optimisation level. The
  # address sanitizer's build (clang) checks every release against its allocation at run time.
  target_compile_options(orvane_settings INTERFACE $<$<COMPILE_LANGUAGE:CXX>:-Wno-mismatched-new-delete>)
endif()
if(ORVANE_WERROR)
  target_compile_options(orvane_settings INTERFACE -Werror)
endif()
if(ORVANE_SANITIZE)
  target_compile_options(orvane_settings INTERFACE
    -fsanitize=${ORVANE_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=all)
  target_link_options(orvane_settings INTERFACE -fsanitize=${ORVANE_SANITIZE})
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    # GCC 12's maybe-uninitialized misfires at -O1 under the sanitizers on code that -O2 without a
    # sanitizer compiles clean: it takes the address sanitizer's poisoning of locals that leave scope
    # for reads of them, and reports values moved out of std::variant and std::optional
    # (-fno-sanitize-address-use-after-scope silences it, at the price of that check). It stays on,
    # as a warning, and the sanitizers check the same faults as the tests run.
    target_compile_options(orvane_settings INTERFACE -Wno-error=maybe-uninitialized)
    if(ORVANE_SANITIZE MATCHES "thread")
      # GCC warns at every atomic_thread_fence that the thread sanitizer does not model fences;
      # Asio's executors have them, so every file that includes Asio would say so a hundred times
      # and drown the build's own warnings (which are errors there too).
      target_compile_options(orvane_settings INTERFACE -Wno-tsan)
    endif()
  endif()
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND ORVANE_SANITIZE MATCHES "undefined")
    # Clang's function-type check cannot lay out coroutine frames ("Cannot represent a
    # difference across sections"); every other undefined-behaviour check stays on.
    target_compile_options(orvane_settings INTERFACE -fno-sanitize=function)
  endif()
endif()

# Debian 12's libstdc++ offers std::expected only to a compiler that announces C++20's concepts in
# full (__cpp_concepts at least 202002). Clang 16 to 18 implement all that <expected> needs of them
# (special member functions chosen by their constraints) yet still announce 201907; clang 14 does not
# implement it, so its builds (the fuzz targets) leave out the code that uses std::expected.
if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 16
   AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 19)
  target_compile_options(orvane_settings INTERFACE "$<$<COMPILE_LANGUAGE:CXX>:-U__cpp_concepts;-D__cpp_concepts=202002L>")
endif()

# Modules and test suites may compile as unity builds: their files are joined in batches (in name
# order), so the headers and templates they share (Asio, the standard library, JSON, GoogleTest, the
# messages) are parsed, instantiated and optimised once a batch rather than once a file. A file's
# own code is small beside what it shares with its neighbours: a batch of 16 test files compiles in
# little more time than one of 8, and a module batch of 16 in a tenth less than two of 8.
#
# Two files of a batch share one scope: names a file defines at file scope (in an anonymous
# namespace too, and static functions) must not clash with another file's of the same module or
# suite. A clash fails the build with "redefinition of ...", "conflicting declaration" or an
# ambiguous call, naming both files. Fold a helper that two files repeat into a header of the
# module; give a test file's code a namespace of its own (`namespace ov::<file_name>_test`, as
# several have); or compile the file on its own (a module's file: set its source property
# SKIP_UNITY_BUILD_INCLUSION before orvane_module(); a test file: list it under SEPARATE). Inside
# namespace ov, GoogleTest's namespace is `::testing`: `ov::testing` holds our own test kit.
set(ORVANE_UNITY_BATCH 8 CACHE STRING "Test files joined into one compilation (0: no unity builds)")
# Batches stay within one folder ("folder"), so a file added in one folder moves no other folder's
# files into new company, or run on across a module's or a suite's folders ("all"): fewer, larger
# batches. The presets that CI builds cold (sanitized, tsan, fuzz) join whole modules and suites.
set(ORVANE_UNITY_SPAN folder CACHE STRING "Unity batches stay within a folder (folder) or span the module or suite (all)")
set(ORVANE_UNITY_MODULES 0 CACHE STRING "Module files joined into one compilation (0: no unity builds)")
# Options for test executables only (a list), after the build type's: the sanitized preset compiles
# tests at -O0, where they compile fastest, while the modules they exercise stay at -Og; and with
# -ffold-simple-inlines, which -O0 turns off: std::move, std::forward and their kin fold away in the
# front end instead of becoming thousands of functions to instrument and emit (a twentieth of a
# test batch's functions); and with the address sanitizer's checks made through calls into its
# runtime rather than inline, the same checks in less code (the modules keep them inline, for speed);
# and without the undefined-behaviour checks in the test code itself, which made a third of a test
# batch's compile time: the modules, tools and programs the tests run keep every check, the test
# code keeps the address sanitizer's. Benchmarks take the same options: the sanitized build compiles
# them only to check that they build (they are measured in the dev build, where the list is empty).
# The options reach a target through orvane_test_settings, which a test or benchmark links after
# everything else, so they come after orvane_settings' on the command line: a -fno-sanitize=...
# before the -fsanitize=... it narrows would be undone by it.
set(ORVANE_TEST_COMPILE_OPTIONS "" CACHE STRING "Compile options added to test and benchmark executables")
add_library(orvane_test_settings INTERFACE)
target_compile_options(orvane_test_settings INTERFACE ${ORVANE_TEST_COMPILE_OPTIONS})

# A build that compiles the modules for speed of compiling (the sanitized preset, at -O0) still
# compiles the modules whose per-pixel loops the tests run at length, the block decoder's above all,
# with these options: at -O0 its start-up probe alone outlasts the end-to-end tests' deadlines.
set(ORVANE_HOT_MODULES "" CACHE STRING "Modules compiled with ORVANE_HOT_MODULE_OPTIONS added (a list)")
set(ORVANE_HOT_MODULE_OPTIONS "" CACHE STRING "Compile options added to the modules ORVANE_HOT_MODULES names")

# A cold build is as long as its longest compile at least: the modules that ORVANE_HEAVY_MODULES
# names, whose files take longest to compile, may have each of their batches cut into
# ORVANE_HEAVY_SPLIT smaller parts (see orvane_unity_batches), which a build with many cores compiles
# side by side: a shorter longest compile, for a little more processor time. Ninja starts the compiles
# that are ready in an order of its own, so no compile may be much longer than the others.
set(ORVANE_HEAVY_MODULES "" CACHE STRING "Modules whose batches are cut into ORVANE_HEAVY_SPLIT parts (a list)")
set(ORVANE_HEAVY_SPLIT 1 CACHE STRING "Parts each batch of the heavy modules is cut into")

# orvane_unity_batches(<out-var> <target> <batch size> <span> <folder of the files> <include root> <files>...)
#   Sets <out-var> to the generated batch files for <files>. Each batch includes its files by their
#   path below <include root> (which must be on the target's include path), not by an absolute one
#   as CMake's own unity files do, so a batch reads the same in every clone and a clone in another
#   folder compiles it from the compiler cache. With <span> "folder", batches never cross a folder,
#   so a file added in one folder moves no other folder's files into new company: a clash it brings
#   shows in its own folder. With <span> "all", batches run on across folders in name order: fewer,
#   larger batches, each of which instantiates the templates its files share once.
#   A group of files that needs more than one batch is shared out evenly (105 files at 64 a batch
#   make two batches of 53 and 52, not 64 and 41), so that no batch of a module takes much longer than
#   its others and the longest compile of the build is as short as the batch size allows.
#   The batches of a module that ORVANE_HEAVY_MODULES names are each cut into ORVANE_HEAVY_SPLIT
#   parts: smaller compiles that run side by side, each of whose files shares one batch in every
#   build, so the parts bring no new company and no new name clash.
function(orvane_unity_batches out target size span base root)
  set(split 1)
  string(REGEX REPLACE "^orvane_" "" module "${target}")
  if(module IN_LIST ORVANE_HEAVY_MODULES AND ORVANE_HEAVY_SPLIT GREATER 1)
    set(split ${ORVANE_HEAVY_SPLIT})
  endif()
  # First the number of files of each group, then each file's batch.
  foreach(src IN LISTS ARGN)
    orvane_unity_group_folder(${src} ${span} ${base} folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED total_${key})
      set(total_${key} 0)
    endif()
    math(EXPR total_${key} "${total_${key}} + 1")
  endforeach()
  set(groups "")
  foreach(src IN LISTS ARGN)
    orvane_unity_group_folder(${src} ${span} ${base} folder)
    string(MAKE_C_IDENTIFIER "${folder}" key)
    if(NOT DEFINED count_${key})
      set(count_${key} 0)
      math(EXPR batches_${key} "(${total_${key}} + ${size} - 1) / ${size}")
      math(EXPR per_batch_${key} "(${total_${key}} + ${batches_${key}} - 1) / ${batches_${key}}")
    endif()
    math(EXPR batch "${count_${key}} / ${per_batch_${key}}")
    if(split GREATER 1)
      # The batch's own files, shared out evenly among its parts.
      math(EXPR first "${batch} * ${per_batch_${key}}")
      math(EXPR files "${total_${key}} - ${first}")
      if(files GREATER per_batch_${key})
        set(files ${per_batch_${key}})
      endif()
      math(EXPR per_part "(${files} + ${split} - 1) / ${split}")
      math(EXPR batch "${batch} * ${split} + (${count_${key}} - ${first}) / ${per_part}")
    endif()
    math(EXPR count_${key} "${count_${key}} + 1")
    file(RELATIVE_PATH group ${base} ${folder})
    string(MAKE_C_IDENTIFIER "f_${group}_${batch}" group)
    file(RELATIVE_PATH included ${root} ${src})
    string(APPEND text_${group} "#include \"${included}\"\n")
    list(APPEND groups ${group})
  endforeach()
  list(REMOVE_DUPLICATES groups)
  set(batches "")
  foreach(group IN LISTS groups)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_batches/${group}.cpp)
    file(CONFIGURE OUTPUT ${file} CONTENT "// Generated: one unity batch of ${target}.\n${text_${group}}")
    list(APPEND batches ${file})
  endforeach()
  set(${out} ${batches} PARENT_SCOPE)
endfunction()

# orvane_unity_group_folder(<file> <span> <folder of the files> <out-var>)
#   The folder whose files a file is batched with: its own, or with <span> "all" the whole module's
#   or suite's.
function(orvane_unity_group_folder src span base out)
  if(span STREQUAL "all")
    set(${out} ${base} PARENT_SCOPE)
  else()
    get_filename_component(folder ${src} DIRECTORY)
    set(${out} ${folder} PARENT_SCOPE)
  endif()
endfunction()

# orvane_listed_sources(<module> <sources-var>)
#   Where ORVANE_MODULE_FILES_<module> is set (paths below the module's folder, written by
#   scripts/reach), replaces the sources in <sources-var> with those files: a build whose programs
#   link only part of a module compiles only that part.
function(orvane_listed_sources module sources_var)
  if(NOT DEFINED ORVANE_MODULE_FILES_${module})
    return()
  endif()
  set(listed ${ORVANE_MODULE_FILES_${module}})
  list(TRANSFORM listed PREPEND ${CMAKE_CURRENT_SOURCE_DIR}/)
  foreach(src IN LISTS listed)
    if(NOT EXISTS ${src})
      message(FATAL_ERROR "ORVANE_MODULE_FILES_${module} names ${src}, which is not there: run scripts/reach")
    endif()
  endforeach()
  set(${sources_var} ${listed} PARENT_SCOPE)
endfunction()

# orvane_module(<name> [DEPS <targets>...])
#   One static library per module, built from every .cpp/.c below the calling
#   folder (but not below a sub-folder that has a CMakeLists.txt). Headers are included by their path
#   below ORVANE_MODULE_ROOT: src/ unless the folder sets it, so "<module>/<path>.h" for the modules
#   under src/ and "computer/<library>/<path>.h" for the libraries under computer/, which set it to
#   the repository's top.
#   Where ORVANE_MODULE_FILES_<name> is set, only the files it lists (orvane_listed_sources()); a
#   module none of whose files a build links is then an interface library.
function(orvane_module name)
  cmake_parse_arguments(M "" "" "DEPS" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
    ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  # A sub-folder with a CMakeLists.txt of its own is a module of its own: its files are not ours.
  file(GLOB_RECURSE nested CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*/CMakeLists.txt)
  foreach(list_file IN LISTS nested)
    get_filename_component(folder ${list_file} DIRECTORY)
    set(kept "")
    foreach(src IN LISTS sources)
      string(FIND "${src}" "${folder}/" at)
      if(NOT at EQUAL 0)
        list(APPEND kept ${src})
      endif()
    endforeach()
    set(sources ${kept})
  endforeach()
  orvane_listed_sources(${name} sources)
  set(root ${PROJECT_SOURCE_DIR}/src)
  if(ORVANE_MODULE_ROOT)
    set(root ${ORVANE_MODULE_ROOT})
  endif()
  if(sources)
    list(SORT sources)
    set(batched "")
    if(ORVANE_UNITY_MODULES GREATER 1)
      set(alone "")
      foreach(src IN LISTS sources)
        get_source_file_property(skip ${src} SKIP_UNITY_BUILD_INCLUSION)
        if(src MATCHES "\\.cpp$" AND NOT skip)
          list(APPEND batched ${src})
        else()
          list(APPEND alone ${src})
        endif()
      endforeach()
      orvane_unity_batches(batches orvane_${name} ${ORVANE_UNITY_MODULES} ${ORVANE_UNITY_SPAN} ${CMAKE_CURRENT_SOURCE_DIR}
        ${root} ${batched})
      set(sources ${alone} ${batches})
    endif()
    add_library(orvane_${name} STATIC ${sources})
    target_include_directories(orvane_${name} PUBLIC ${root})
    target_link_libraries(orvane_${name} PUBLIC ${M_DEPS} orvane_settings)
    if(name IN_LIST ORVANE_HOT_MODULES)
      target_compile_options(orvane_${name} PRIVATE ${ORVANE_HOT_MODULE_OPTIONS})
    endif()
    if(batched)
      # gcc takes a file's anonymous namespace, once included into a batch, for one in a header and
      # warns about every type of external linkage that uses it; the batch is still one file.
      target_compile_options(orvane_${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
    endif()
  else()
    add_library(orvane_${name} INTERFACE)
    target_include_directories(orvane_${name} INTERFACE ${root})
    target_link_libraries(orvane_${name} INTERFACE ${M_DEPS} orvane_settings)
  endif()
  add_library(orvane::${name} ALIAS orvane_${name})
  set_property(GLOBAL APPEND PROPERTY ORVANE_MODULES orvane_${name})
endfunction()

# Every unit suite, and every suite marked THREADED, can be built on its own: the sanitizer passes
# build only what they run.
add_custom_target(unit_tests)
add_custom_target(threaded_tests)

# orvane_test_suite(<name> LABEL unit|integration|e2e [THREADED] [THREADED_FILES <files>...]
#                   [DIR <folder>] [DEPS <targets>...] [SEPARATE <files relative to DIR>...]
#                   [DURATIONS <table> SHARD_SECONDS <seconds>] [TIMEOUT <seconds>])
#   One GoogleTest executable from every .cpp below DIR (default: the calling
#   folder, leaving out its integration/ and e2e/ sub-folders, which make
#   suites of their own), registered with CTest under the label. THREADED suites
#   (those whose code runs threads) also carry the label "threaded" and run under
#   the thread sanitizer in CI. A suite whose threads start in a few of its files only names
#   them (relative to DIR) in THREADED_FILES instead: it carries the label too, but its
#   thread-sanitized build compiles those files alone, as the sanitizer has nothing to check in a
#   test that runs on one thread. In every other build a check comes with such a suite: a test
#   that starts a thread (itself or through any library) fails unless its file is listed, so no
#   threaded test is left out of the race checks. Tests written in a header (a port's contract,
#   instantiated by an adapter's test file) are listed by the header as well as by that file.
#   DURATIONS splits a long suite into CTest tests <name>_1 ... <name>_n, which CTest runs side by
#   side, by the measured durations in the table (cmake/RunTestShard.cmake deals them out, longest
#   first, and writes each shard's GoogleTest report into <name>_reports in the build folder, from
#   which cmake/TestDurations.cmake re-measures the table): n is the table's total over
#   SHARD_SECONDS, and is left in <name>_SHARDS for the caller. Their tests must not share files or
#   other state across processes.
#   Under the address sanitizer only the unit suites are checked for leaks: the integration
#   and end-to-end suites load graphics drivers, the sound server's and the bus's libraries,
#   whose leaks and threads the leak checker cannot judge. Suites that wait on programs, servers
#   or screens are started first, so the short ones fill the cores around them.
function(orvane_test_suite name)
  cmake_parse_arguments(T "THREADED" "LABEL;DIR;TIMEOUT;DURATIONS;SHARD_SECONDS" "DEPS;SEPARATE;THREADED_FILES" ${ARGN})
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
  set(guarded_files "")
  if(T_THREADED_FILES)
    set(T_THREADED ON)
    set(threaded_sources "")
    foreach(file IN LISTS T_THREADED_FILES)
      if(NOT EXISTS ${T_DIR}/${file})
        message(FATAL_ERROR "orvane_test_suite(${name}): THREADED_FILES names ${file}, not in ${T_DIR}")
      endif()
      if(file MATCHES "\\.cpp$")
        list(APPEND threaded_sources ${T_DIR}/${file})
      endif()
      file(RELATIVE_PATH below_tests ${PROJECT_SOURCE_DIR}/tests ${T_DIR}/${file})
      string(APPEND guarded_files "\n    \"${below_tests}\",")
    endforeach()
    if(ORVANE_SANITIZE MATCHES "thread")
      set(sources ${threaded_sources})
      set(guarded_files "")
      set(separate_threaded "")
      foreach(file IN LISTS T_SEPARATE)
        if(file IN_LIST T_THREADED_FILES)
          list(APPEND separate_threaded ${file})
        endif()
      endforeach()
      set(T_SEPARATE ${separate_threaded})
    endif()
  endif()
  list(SORT sources)
  if(ORVANE_UNITY_BATCH GREATER 1)
    foreach(file IN LISTS T_SEPARATE)
      if(NOT EXISTS ${T_DIR}/${file})
        message(FATAL_ERROR "orvane_test_suite(${name}): SEPARATE names ${file}, not in ${T_DIR}")
      endif()
    endforeach()
    list(TRANSFORM T_SEPARATE PREPEND ${T_DIR}/)
    set(batched ${sources})
    if(T_SEPARATE)
      list(REMOVE_ITEM batched ${T_SEPARATE})
    endif()
    orvane_unity_batches(batches ${name} ${ORVANE_UNITY_BATCH} ${ORVANE_UNITY_SPAN} ${T_DIR} ${PROJECT_SOURCE_DIR}/tests ${batched})
    set(compiled ${T_SEPARATE} ${batches})
    add_executable(${name} ${compiled})
    # gcc takes a test file's anonymous namespace, once included into the batch, for one in a
    # header and warns about every type that uses it; in a test executable that warning means nothing.
    target_compile_options(${name} PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-subobject-linkage>)
  else()
    add_executable(${name} ${sources})
  endif()
  # First on the include path, so a batch's "<folder>/<file>Test.cpp" is always the test file.
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  if(guarded_files)
    file(RELATIVE_PATH listed_in ${PROJECT_SOURCE_DIR} ${CMAKE_CURRENT_LIST_FILE})
    set(guard ${CMAKE_CURRENT_BINARY_DIR}/${name}_threaded_files/ThreadedFiles.cpp)
    file(CONFIGURE OUTPUT ${guard} CONTENT "// Generated: the files of ${name} whose tests start threads.
#include \"support/ThreadStartGuard.h\"
namespace {
[[maybe_unused]] const bool guarded = ov::testing::guardThreadStarts(\"${name}\", \"${listed_in}\", {${guarded_files}
});
} // namespace
")
    target_sources(${name} PRIVATE ${guard})
    target_link_libraries(${name} PRIVATE orvane_thread_start_guard)
  endif()
  target_link_libraries(${name} PRIVATE ${T_DEPS} GTest::gmock GTest::gtest_main orvane_settings
    orvane_test_settings)
  set(labels ${T_LABEL})
  if(T_THREADED)
    list(APPEND labels threaded)
    add_dependencies(threaded_tests ${name})
  endif()
  if(T_LABEL STREQUAL "unit")
    add_dependencies(unit_tests ${name})
  endif()
  set(cost 1)
  if(NOT T_LABEL STREQUAL "unit")
    set(cost 100)
  endif()
  if(NOT T_DURATIONS)
    add_test(NAME ${name} COMMAND ${name} --gtest_brief=1)
    set_tests_properties(${name} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} COST ${cost})
    return()
  endif()
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${T_DURATIONS})
  file(STRINGS ${T_DURATIONS} rows REGEX "^[^#]")
  set(total 0)
  foreach(row IN LISTS rows)
    if(row MATCHES " ([0-9]+)$")
      math(EXPR total "${total} + ${CMAKE_MATCH_1}")
    endif()
  endforeach()
  math(EXPR shards "(${total} + ${T_SHARD_SECONDS} - 1) / ${T_SHARD_SECONDS}")
  if(shards LESS 2)
    set(shards 2)
  endif()
  set(${name}_SHARDS ${shards} PARENT_SCOPE)
  set(reports ${CMAKE_CURRENT_BINARY_DIR}/${name}_reports)
  foreach(shard RANGE 1 ${shards})
    add_test(NAME ${name}_${shard} COMMAND ${CMAKE_COMMAND} -DSUITE=$<TARGET_FILE:${name}> -DTABLE=${T_DURATIONS}
      -DSHARD=${shard} -DSHARDS=${shards} -DREPORT=${reports}/${shard}.json -P ${PROJECT_SOURCE_DIR}/cmake/RunTestShard.cmake)
    set_tests_properties(${name}_${shard} PROPERTIES LABELS "${labels}" TIMEOUT ${T_TIMEOUT} COST ${cost})
  endforeach()
endfunction()

# orvane_build_paths(<target> <NAME> <path> [<NAME> <path>]...)
#   Gives <target>'s code each path as the macro NAME, a `const char[]`, without writing the path
#   into its compile command: the paths sit in one small generated file of the target, and NAME
#   names the array there. A definition holding an absolute path would make every file of the target
#   (a whole unity batch) compile anew in each clone, as the compiler cache sees another command; now
#   only the small file does. Paths may use generator expressions ($<TARGET_FILE:...>).
function(orvane_build_paths target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_build_paths)
  set(declarations "")
  set(definitions "")
  set(names "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    string(APPEND declarations "extern \"C\" const char orvane_path_${name}[];\n")
    string(APPEND definitions "const char orvane_path_${name}[] = \"${path}\";\n")
    list(APPEND names "${name}=orvane_path_${name}")
  endwhile()
  # Every file of the target sees the declarations (the header is included ahead of each), only the
  # generated source holds the paths.
  set(header ${folder}/BuildPaths.h)
  file(CONFIGURE OUTPUT ${header} CONTENT
    "// Generated: the build's paths that ${target} uses, defined in BuildPaths.cpp.\n#pragma once\n${declarations}")
  file(GENERATE OUTPUT ${folder}/BuildPaths.cpp CONTENT
    "// Generated: the build's paths that ${target} uses.\n#include \"BuildPaths.h\"\n${definitions}")
  target_sources(${target} PRIVATE ${folder}/BuildPaths.cpp)
  target_compile_definitions(${target} PRIVATE ${names})
  target_compile_options(${target} PRIVATE "SHELL:-include ${header}")
endfunction()

# orvane_embedded_files(<target> <NAME> <file> [<NAME> <file>]...)
#   Compiles each file's bytes into <target>, so that the program reads them from itself and never
#   from the source or build tree: the macro NAME names a `const orvane_embedded_file` there, whose
#   `bytes` and `size` are the file's contents. Each file becomes one small generated source holding
#   a string literal (cheap to compile, as short as the bytes allow), made again when the file
#   changes and identical in every clone, so the compiler cache serves it until the bytes differ.
#   The declarations reach every file of the target as orvane_build_paths' do.
#   The sources are written when CMake configures the build (again when a file changes), not by a
#   build step: a build step of a target waits for every library the target links, and every compile
#   of the target and of the targets that link it waits for the target's build steps, which would
#   hold those compiles back until the libraries below were built.
set(ORVANE_EMBED_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/EmbedFile.cmake)
function(orvane_embedded_files target)
  set(folder ${CMAKE_CURRENT_BINARY_DIR}/${target}_embedded_files)
  set(declarations "")
  set(names "")
  set(sources "")
  set(pairs ${ARGN})
  while(pairs)
    list(POP_FRONT pairs name path)
    set(symbol orvane_file_${name})
    set(source ${folder}/${name}.cpp)
    set(INPUT ${path})
    set(OUTPUT ${source})
    set(SYMBOL ${symbol})
    include(${ORVANE_EMBED_SCRIPT})
    set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path} ${ORVANE_EMBED_SCRIPT})
    string(APPEND declarations "extern \"C\" const orvane_embedded_file ${symbol};\n")
    list(APPEND names "${name}=${symbol}")
    list(APPEND sources ${source})
  endwhile()
  set(header ${folder}/EmbeddedFiles.h)
  file(CONFIGURE OUTPUT ${header} CONTENT
    "// Generated: the files compiled into ${target}, defined in the sources beside this header.
#pragma once
#ifndef ORVANE_EMBEDDED_FILE
#define ORVANE_EMBEDDED_FILE
struct orvane_embedded_file {
    const unsigned char* bytes;
    unsigned long size;
};
#endif
${declarations}")
  # The literals may pass the length C++ compilers must support (65,536), which every compiler of
  # this project takes; they are never read as text.
  set_source_files_properties(${sources} PROPERTIES COMPILE_OPTIONS "$<$<CXX_COMPILER_ID:Clang>:-Wno-overlength-strings>")
  target_sources(${target} PRIVATE ${sources})
  target_compile_definitions(${target} PRIVATE ${names})
  target_compile_options(${target} PRIVATE "SHELL:-include ${header}")
endfunction()
