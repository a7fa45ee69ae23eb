# Runs one shard of a GoogleTest suite whose tests are shared out by how long each took when last
# measured, not by their count: a few tests that start the program many times take as long as
# dozens of short ones, and counting them alike left one shard past its limit while others idled.
#
#   cmake -DSUITE=<executable> -DTABLE=<durations> -DSHARD=<1..n> -DSHARDS=<n> [-DREPORT=<file.json>]
#         -P RunTestShard.cmake
#
# TABLE holds one line a test, "Suite.Name seconds" (lines starting with # are comments). Every
# shard lists the suite's tests (GTEST_FILTER in the environment still leaves some out) and deals
# them out alike: longest first, each to the shard with the least so far. A test the table does not
# name (one written since it was measured) counts as the longest one it does, so that new tests
# never crowd one shard. The suite then runs this shard's tests by name; REPORT keeps GoogleTest's
# JSON report of them, whose times re-measure the table (scripts/e2e-durations).

cmake_policy(SET CMP0007 NEW)
cmake_policy(SET CMP0057 NEW)

foreach(required SUITE TABLE SHARD SHARDS)
  if(NOT DEFINED ${required})
    message(FATAL_ERROR "RunTestShard.cmake needs -D${required}=...")
  endif()
endforeach()

file(STRINGS ${TABLE} rows REGEX "^[^#]")
set(longest 1)
foreach(row IN LISTS rows)
  if(row MATCHES "^([^ ]+) +([0-9]+)$")
    set("seconds_${CMAKE_MATCH_1}" ${CMAKE_MATCH_2})
    if(CMAKE_MATCH_2 GREATER longest)
      set(longest ${CMAKE_MATCH_2})
    endif()
  endif()
endforeach()

execute_process(COMMAND ${SUITE} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "${SUITE} could not list its tests (exit ${listed})")
endif()
# "Suite." lines, then its tests indented; a parameterised test's line ends in "  # GetParam() = ...".
string(REGEX REPLACE "  #[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REGEX MATCHALL "[^\n]+" lines "${listing}")
set(keys "")
set(unmeasured 0)
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ]+\\.)$")
    set(suite ${CMAKE_MATCH_1})
  elseif(line MATCHES "^ +([^ ]+)$")
    set(test ${suite}${CMAKE_MATCH_1})
    if(DEFINED "seconds_${test}")
      set(seconds ${seconds_${test}})
    else()
      set(seconds ${longest})
      math(EXPR unmeasured "${unmeasured} + 1")
    endif()
    # Zero-padded, so that sorting the keys as text sorts them by time.
    string(LENGTH "${seconds}" digits)
    math(EXPR padding "6 - ${digits}")
    string(REPEAT "0" ${padding} zeros)
    list(APPEND keys "${zeros}${seconds} ${test}")
  endif()
endforeach()
list(SORT keys ORDER DESCENDING)

math(EXPR last "${SHARDS} - 1")
foreach(index RANGE ${last})
  set(load_${index} 0)
  set(tests_${index} "")
endforeach()
foreach(key IN LISTS keys)
  string(REGEX MATCH "^0*([0-9]+) (.+)$" parts "${key}")
  set(seconds ${CMAKE_MATCH_1})
  set(test ${CMAKE_MATCH_2})
  if(seconds STREQUAL "")
    set(seconds 0)
  endif()
  set(lightest 0)
  foreach(index RANGE ${last})
    if(load_${index} LESS load_${lightest})
      set(lightest ${index})
    endif()
  endforeach()
  math(EXPR load_${lightest} "${load_${lightest}} + ${seconds}")
  list(APPEND tests_${lightest} ${test})
endforeach()

math(EXPR mine "${SHARD} - 1")
list(LENGTH tests_${mine} count)
list(LENGTH keys total)
message("shard ${SHARD} of ${SHARDS}: ${count} of ${total} tests, ${load_${mine}} s as measured; "
        "${unmeasured} of the suite's tests not measured yet, each counted as ${longest} s")
set(report "")
if(DEFINED REPORT)
  file(REMOVE ${REPORT})
  set(report "--gtest_output=json:${REPORT}")
endif()
if(count EQUAL 0)
  return()
endif()
list(JOIN tests_${mine} ":" filter)
execute_process(COMMAND ${SUITE} --gtest_brief=1 --gtest_filter=${filter} ${report} RESULT_VARIABLE result)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "shard ${SHARD} of ${SHARDS} failed (exit ${result})")
endif()
