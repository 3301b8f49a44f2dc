# JUCE, and its modules compiled once into a library of their own,
# VarneloJuceModules, that every other target of the tool links.
#
# JUCE's modules are INTERFACE targets that compile their sources into
# whatever links them: linked into two consumers they would be compiled twice
# and break the one-definition rule. So only this library links them, PRIVATE,
# and passes their include paths and definitions on through its INTERFACE
# properties instead. The definitions every target shares are set here once.

# The JUCE releases the tool is built and tested with: Debian 12's (7.0.5)
# and Debian 13's (8.0.6). The few places that reach inside JUCE (the X event
# catch-up, the message loop's single step) were checked against exactly
# these, so any other is refused.
set (VARNELO_JUCE_VERSIONS 7.0.5 8.0.6)

# Debian's juce-modules-source where it is installed; elsewhere (Windows,
# macOS) the first of those releases fetched from upstream. Debian's package
# file only accepts an exact version, so none is asked for here and it is
# checked below.
find_package (JUCE CONFIG QUIET)

# On a Linux host JUCE is Debian's package only: nothing is fetched from
# elsewhere. The MinGW build needs a JUCE before 8, which refuses MinGW;
# tools/windows/cross-build.sh names Debian's 7.0.5 in JUCE_DIR.
if (NOT JUCE_FOUND AND CMAKE_HOST_SYSTEM_NAME STREQUAL "Linux")
    message (FATAL_ERROR "No JUCE CMake package at JUCE_DIR (${JUCE_DIR}); install Debian's juce-modules-source "
                         "(tools/install-deps.sh), or for the Windows build run tools/windows/cross-build.sh")
elseif (JUCE_FOUND AND MINGW AND JUCE_VERSION VERSION_GREATER_EQUAL 8)
    message (FATAL_ERROR "JUCE ${JUCE_VERSION} (${JUCE_DIR}) does not build with MinGW; "
                         "tools/windows/cross-build.sh takes JUCE 7.0.5 from Debian 12's juce-modules-source")
endif()

if (NOT JUCE_FOUND)
    list (GET VARNELO_JUCE_VERSIONS 0 VARNELO_FETCHED_JUCE)
    include (FetchContent)
    FetchContent_Declare (JUCE
                          GIT_REPOSITORY https://github.com/juce-framework/JUCE.git
                          GIT_TAG ${VARNELO_FETCHED_JUCE}
                          GIT_SHALLOW ON)
    FetchContent_MakeAvailable (JUCE)
    set (JUCE_VERSION ${VARNELO_FETCHED_JUCE})
endif()

if (NOT JUCE_VERSION IN_LIST VARNELO_JUCE_VERSIONS)
    list (JOIN VARNELO_JUCE_VERSIONS " and " known)
    message (FATAL_ERROR "Varnelo-QA is built and tested with JUCE ${known} only; found JUCE ${JUCE_VERSION}"
                         " at ${JUCE_DIR}. Install one of those (Debian's juce-modules-source), or point JUCE_DIR at one.")
endif()

# A static library of the tool, built as the modules and the app JUCE makes
# are: position-independent, with hidden symbols.
function (varnelo_add_library name)
    add_library (${name} STATIC ${ARGN})
    set_target_properties (${name} PROPERTIES
        POSITION_INDEPENDENT_CODE TRUE
        VISIBILITY_INLINES_HIDDEN TRUE
        C_VISIBILITY_PRESET hidden
        CXX_VISIBILITY_PRESET hidden)
endfunction()

# The modules' compilation units, and nothing of the tool's own.
varnelo_add_library (VarneloJuceModules)

target_compile_definitions (VarneloJuceModules
    PUBLIC
        JUCE_WEB_BROWSER=0
        JUCE_USE_CURL=0
        JUCE_DISPLAY_SPLASH_SCREEN=0
        JUCE_REPORT_APP_USAGE=0
        JUCE_STANDALONE_APPLICATION=1
        JUCE_APPLICATION_NAME_STRING="${PROJECT_NAME}"
        JUCE_APPLICATION_VERSION_STRING="${PROJECT_VERSION}"
    INTERFACE
        $<TARGET_PROPERTY:VarneloJuceModules,COMPILE_DEFINITIONS>)

target_include_directories (VarneloJuceModules INTERFACE $<TARGET_PROPERTY:VarneloJuceModules,INCLUDE_DIRECTORIES>)

target_link_libraries (VarneloJuceModules
    PRIVATE
        juce::juce_core
        juce::juce_events
        juce::juce_data_structures
        juce::juce_graphics
        juce::juce_gui_basics
        juce::juce_audio_basics
        juce::juce_audio_devices
    PUBLIC
        juce::juce_recommended_config_flags
        juce::juce_recommended_warning_flags)

# The modules' system libraries (X11 headers, ALSA, fonts, the system image
# libraries of Debian's JUCE) come with the modules; consumers link them too.
if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    target_link_libraries (VarneloJuceModules INTERFACE juce::pkgconfig_JUCE_IMG_LINUX_DEPS)
endif()

if (VARNELO_WARNINGS_AS_ERRORS)
    target_compile_options (VarneloJuceModules PUBLIC $<IF:$<CXX_COMPILER_ID:MSVC>,/WX,-Werror>)
endif()

# Warnings of JUCE's own sources, silenced on this library alone (PRIVATE: its
# compilation units are JUCE's and nothing else; the tool's own code, which
# includes the same headers, keeps every warning).
# -Wdangling-pointer: GCC 12 and later, optimising, report the iterator that
# juce_ListenerList.h's call loops link into the list while they run as a
# pointer to a local that outlives it; each iterator unlinks itself in its
# destructor, so nothing dangles. A release build met it 66 times here.
target_compile_options (VarneloJuceModules PRIVATE $<$<CXX_COMPILER_ID:GNU>:-Wno-dangling-pointer>)
