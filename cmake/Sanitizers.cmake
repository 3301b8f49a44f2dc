# The sanitizer and fuzzing builds (the tsan and asan presets) are options of
# this one build rather than build systems of their own: the instrumentation
# is added to every target, the JUCE modules included, so a report points
# into whichever code met the fault.

if (VARNELO_SANITIZE)
    add_compile_options (-fsanitize=${VARNELO_SANITIZE} -fno-omit-frame-pointer -g)
    add_link_options (-fsanitize=${VARNELO_SANITIZE})

    # Undefined behaviour ends the process that meets it, so a report fails
    # the test or the fuzz run instead of scrolling past in its output.
    if (VARNELO_SANITIZE MATCHES "undefined")
        add_compile_options (-fno-sanitize-recover=undefined)
    endif()
endif()

# Coverage instrumentation for libFuzzer everywhere, so the fuzzer is guided
# through the tool's code and the JUCE code it calls; only the fuzz target
# links libFuzzer itself, so the same build also runs every other test.
if (VARNELO_FUZZ)
    if (NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
        message (FATAL_ERROR "VARNELO_FUZZ needs clang (libFuzzer); configure with CXX=clang++")
    endif()

    add_compile_options (-fsanitize=fuzzer-no-link)
endif()
