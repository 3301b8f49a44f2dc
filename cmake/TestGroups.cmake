# Groups of GoogleTest tests that run as one CTest test each (one process, one
# VM boot), named by the files that hold their tests, so that a group follows
# its tests when a suite or a test is renamed. Each group's --gtest_filter is
# the list of the full names of its tests, read from the files at configure
# time (CMake configures again when one of them changes). A test that no
# group takes, or two take, stops the configuration, naming the test: none
# can drop silently into another group, or out of every group.

# varnelo_tests_in (OUT FILE...): the full names (Suite.Test) of the tests that
# TEST and TEST_F define in these files, in order.
function (varnelo_tests_in out)
    set (names)

    foreach (file IN LISTS ARGN)
        get_filename_component (path ${file} ABSOLUTE)
        set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${path})
        file (STRINGS ${path} lines REGEX "^[A-Z_]*TEST[A-Z_]* *\\(")

        foreach (line IN LISTS lines)
            if (NOT line MATCHES "^TEST(_F)? *\\( *([A-Za-z0-9_]+) *, *([A-Za-z0-9_]+) *\\)")
                message (FATAL_ERROR "${file}: a test that the groups cannot name (TEST or TEST_F, suite and name on one line): ${line}")
            endif()

            list (APPEND names "${CMAKE_MATCH_2}.${CMAKE_MATCH_3}")
        endforeach()
    endforeach()

    set (${out} ${names} PARENT_SCOPE)
endfunction()

# varnelo_test_group (NAME FILE... [SUITES SUITE...]): the group NAME takes the
# tests in these files (with SUITES, only those of these suites); sets
# NAME_FILTER in the caller to its --gtest_filter value.
function (varnelo_test_group name)
    cmake_parse_arguments (PARSE_ARGV 1 group "" "" "SUITES")
    varnelo_tests_in (tests ${group_UNPARSED_ARGUMENTS})

    if (group_SUITES)
        list (JOIN group_SUITES "|" suites)
        list (FILTER tests INCLUDE REGEX "^(${suites})\\.")
    endif()

    if (NOT tests)
        message (FATAL_ERROR "the test group ${name} takes no test (${ARGN})")
    endif()

    set_property (GLOBAL APPEND PROPERTY VARNELO_GROUPED_TESTS ${tests})
    list (JOIN tests ":" filter)
    set (${name}_FILTER ${filter} PARENT_SCOPE)
endfunction()

# varnelo_check_test_groups (OUTFILE FILE...): every test in these files is in
# exactly one group; writes every grouped name to OUTFILE, one a line, for
# the check that the executable lists no other test.
function (varnelo_check_test_groups outFile)
    varnelo_tests_in (all ${ARGN})
    get_property (grouped GLOBAL PROPERTY VARNELO_GROUPED_TESTS)

    foreach (test IN LISTS all)
        list (FIND grouped ${test} first)

        if (first EQUAL -1)
            message (FATAL_ERROR "the test ${test} is in no test group: name its file (or suite) in a varnelo_test_group")
        endif()

        list (REMOVE_AT grouped ${first})
        list (FIND grouped ${test} second)

        if (NOT second EQUAL -1)
            message (FATAL_ERROR "the test ${test} is in two test groups")
        endif()
    endforeach()

    if (grouped)
        message (FATAL_ERROR "test groups take tests of files outside the executable: ${grouped}")
    endif()

    list (SORT all)
    list (JOIN all "\n" lines)
    file (WRITE ${outFile} "${lines}\n")
endfunction()
