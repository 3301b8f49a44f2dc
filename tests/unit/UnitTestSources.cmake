# The unit tests' sources, for the Linux unit tests (tests/CMakeLists.txt) and
# for the same tests built for Windows and run under Wine
# (tests/windows/CMakeLists.txt): a new file of unit tests is added here once.

# Built for both.
set (varneloUnitTestSources
    LayoutTests.cpp
    ControlTableTests.cpp
    MidiHandlingTests.cpp
    EncoderTests.cpp
    FloodTests.cpp
    PostedUpdateTests.cpp
    UpdateQueueTests.cpp
    ControllerWatchTests.cpp
    DeliveryClockTests.cpp
    ControllerMappingTests.cpp
    TeardownTests.cpp)

# Linux only: the restart and the child processes of the tests, through POSIX
# processes (the restart is tested on Windows through the Win32 path
# instead), the connection with its threads as /proc shows them, and the
# README's lists, which one run holds well enough; and the decoder of the
# sequencer's events, which only Linux has.
set (varneloLinuxUnitTestSources
    ChildProcessTests.cpp
    RestartTests.cpp
    RestartOrderTests.cpp
    ControllerConnectionTests.cpp
    SequencerDecoderTests.cpp
    ReadmeMappingTests.cpp
    ReadmeCommandsTests.cpp)

list (TRANSFORM varneloUnitTestSources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
list (TRANSFORM varneloLinuxUnitTestSources PREPEND ${CMAKE_CURRENT_LIST_DIR}/)
