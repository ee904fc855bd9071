# Runs one benchmark in its short mode for ctest (see pos_bench_test in
# bench/CMakeLists.txt): passes when the program ends well and printed as
# many goal lines ("goal <name>: ... met" or "... missed") as a full run
# does. No figure is judged, so a slow machine passes; a benchmark whose wait
# no longer sees what it measures ends without its goals and fails.
#
#   cmake -DPROGRAM=<path> -DGOALS=<n> [-DARGS=<a;b>] [-DNEEDS=<tool;...>]
#         [-DLIMIT=<seconds>] -P run_short.cmake
#
# A program named in NEEDS that is not installed skips the entry: the line
# "benchmark skipped: ..." is what ctest's SKIP_REGULAR_EXPRESSION matches.

foreach(tool IN LISTS NEEDS)
    find_program(tool_path_${tool} ${tool})
    if(NOT tool_path_${tool})
        message("benchmark skipped: ${tool} is not installed")
        return()
    endif()
endforeach()
if(NOT LIMIT)
    set(LIMIT 600)
endif()

execute_process(COMMAND "${PROGRAM}" ${ARGS}
                RESULT_VARIABLE status
                OUTPUT_VARIABLE output
                ECHO_OUTPUT_VARIABLE
                TIMEOUT ${LIMIT})

# (A semicolon would split a goal line into two list items.)
string(REPLACE ";" "," lines "${output}")
string(REGEX MATCHALL "(^|\n)goal [^\n]*: [^\n]* (met|missed)" goals "${lines}")
list(LENGTH goals printed)
if(NOT status STREQUAL "0")
    message(FATAL_ERROR "${PROGRAM} ended with ${status} after ${printed} of its ${GOALS} goal lines")
endif()
if(NOT printed EQUAL GOALS)
    message(FATAL_ERROR "${PROGRAM} printed ${printed} goal lines; a full run prints ${GOALS}")
endif()
message("${printed} goal lines, as a full run prints")
