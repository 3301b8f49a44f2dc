# How much of two cores each test keeps busy, so that CTest runs tests side by
# side only where they leave each other enough: the test presets give CTest
# tests/support/cpu-shares.json, a pool of 100 slots (two cores), and each
# test takes its share in percent (RESOURCE_GROUPS "cpu:N"). A test that
# times what it receives or keeps the cores busy takes them all and runs
# alone; one that mostly waits (re-plugs, paced bursts, the kernel's USB
# enumeration) takes what it was measured to use, with room to spare, so
# that two of those share the cores while neither is short of them. Without
# the pool (a plain `ctest` in a build folder), CTest ignores the shares and
# runs one test at a time.

# What a test takes that no share names: one of the two cores.
set (VARNELO_DEFAULT_CPU_SHARE 50)

# varnelo_cpu_share (PERCENT TEST...): these tests take PERCENT of the pool.
function (varnelo_cpu_share percent)
    set_tests_properties (${ARGN} PROPERTIES RESOURCE_GROUPS "cpu:${percent}")
endfunction()

# varnelo_default_cpu_shares(): every test of this folder added with
# add_test that has no share yet takes the default; call it last in the
# folder. (The tests gtest_discover_tests finds take theirs in its PROPERTIES.)
function (varnelo_default_cpu_shares)
    get_directory_property (tests TESTS)

    foreach (test IN LISTS tests)
        get_test_property (${test} RESOURCE_GROUPS share)

        if (NOT share)
            varnelo_cpu_share (${VARNELO_DEFAULT_CPU_SHARE} ${test})
        endif()
    endforeach()
endfunction()
