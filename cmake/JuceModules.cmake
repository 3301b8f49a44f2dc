# JUCE, and its modules compiled once into a library of their own,
# VarneloJuceModules, that every other target of the tool links.
#
# JUCE's modules are INTERFACE targets that compile their sources into
# whatever links them: linked into two consumers they would be compiled twice
# and break the one-definition rule. So only this library links them, PRIVATE,
# and passes their include paths and definitions on through its INTERFACE
# properties instead. The definitions every target shares are set here once.

# The JUCE releases the tool is built and tested with: Debian 12's (7.0.5),
# Debian 13's (8.0.6) and Debian testing's (9.0.2), the first the oldest it
# builds with. A later release is built too, with a warning, where what the
# tool uses inside JUCE (VARNELO_JUCE_INTERNALS below) is still there; one
# where it is not, or one before the first, is refused.
set (VARNELO_JUCE_VERSIONS 7.0.5 8.0.6 9.0.2)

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

# What the tool uses inside JUCE, which JUCE does not make public, and so may
# move or drop in any release: for each, what it is, which of the tool's
# files uses it, the module files (under JUCE_MODULES_DIR) it is in, in JUCE
# 8 and later and in JUCE 7, and what those files must hold. Each entry is
# one list of its own: WHAT;USER;FILE (8 and later);FILE (7);REGEX, the
# regex with 8's form only where 8 changed it (juceDetail).
if (JUCE_VERSION VERSION_GREATER_EQUAL 8)
    # JUCE 8 moved the message loop's step into juce::detail.
    set (juceDetail "namespace detail[\r\n{ ]+")
endif()

set (VARNELO_JUCE_INTERNALS
    "the event loop's hand-over to a descriptor's handler|app/XEventCatchUp.cpp|juce_events/native/juce_EventLoopInternal_linux.h|juce_events/native/juce_linux_EventLoopInternal.h|static void invokeEventLoopCallbackForFd \\(int\\)"
    "the message loop's single step|tests/support/MessageLoop.h|juce_events/messages/juce_MessageManager.cpp|juce_events/messages/juce_MessageManager.cpp|${juceDetail}bool dispatchNextMessageOnSystemQueue \\(bool"
    "the headers of X that juce_gui_basics includes on request|app/XEventCatchUp.cpp, app/XImageFlush.cpp|juce_gui_basics/juce_gui_basics.h|juce_gui_basics/juce_gui_basics.h|#if JUCE_GUI_BASICS_INCLUDE_XHEADERS"
    "the X window system's instance|app/XEventCatchUp.cpp, app/XImageFlush.cpp|juce_gui_basics/native/juce_XWindowSystem_linux.h|juce_gui_basics/native/x11/juce_linux_XWindowSystem.h|JUCE_DECLARE_SINGLETON[A-Z_]* \\(XWindowSystem,"
    "the X window system's display|app/XEventCatchUp.cpp, app/XImageFlush.cpp|juce_gui_basics/native/juce_XWindowSystem_linux.h|juce_gui_basics/native/x11/juce_linux_XWindowSystem.h|::Display\\* getDisplay\\(\\) const"
    "the X lock|app/XEventCatchUp.cpp, app/XImageFlush.cpp|juce_gui_basics/native/juce_XWindowSystem_linux.h|juce_gui_basics/native/x11/juce_linux_XWindowSystem.h|struct ScopedXLock"
    "XEventsQueued among the X symbols|app/XEventCatchUp.cpp|juce_gui_basics/native/juce_XSymbols_linux.h|juce_gui_basics/native/x11/juce_linux_X11_Symbols.h|\\(XEventsQueued, xEventsQueued,"
    "XConnectionNumber among the X symbols|app/XEventCatchUp.cpp|juce_gui_basics/native/juce_XSymbols_linux.h|juce_gui_basics/native/x11/juce_linux_X11_Symbols.h|\\(XConnectionNumber, xConnectionNumber,"
    "XFlush among the X symbols|app/XImageFlush.cpp|juce_gui_basics/native/juce_XSymbols_linux.h|juce_gui_basics/native/x11/juce_linux_X11_Symbols.h|\\(XFlush, xFlush,")

list (JOIN VARNELO_JUCE_VERSIONS ", " tested)
list (GET VARNELO_JUCE_VERSIONS 0 oldest)

if (JUCE_VERSION VERSION_LESS oldest)
    message (FATAL_ERROR "Varnelo-QA needs JUCE ${oldest} or later (it is built and tested with JUCE ${tested}); "
                         "found JUCE ${JUCE_VERSION} at ${JUCE_DIR}. Install Debian's juce-modules-source "
                         "(Debian 12 or later), or point JUCE_DIR at one of those.")
endif()

# What is missing of it in the JUCE found, one line each.
set (missing "")

foreach (entry IN LISTS VARNELO_JUCE_INTERNALS)
    string (REPLACE "|" ";" entry "${entry}")
    list (GET entry 0 what)
    list (GET entry 1 user)

    if (JUCE_VERSION VERSION_GREATER_EQUAL 8)
        list (GET entry 2 file)
    else()
        list (GET entry 3 file)
    endif()

    list (GET entry 4 pattern)
    set (text "")

    if (EXISTS "${JUCE_MODULES_DIR}/${file}")
        file (READ "${JUCE_MODULES_DIR}/${file}" text)
    endif()

    if (NOT text MATCHES "${pattern}")
        string (APPEND missing "\n  ${what} (used by ${user}): not in ${file}")
    endif()
endforeach()

if (NOT missing STREQUAL "")
    message (FATAL_ERROR "JUCE ${JUCE_VERSION} (modules in ${JUCE_MODULES_DIR}) lacks what Varnelo-QA uses inside "
                         "JUCE:${missing}\nThe tool is built and tested with JUCE ${tested}: install one of those "
                         "(Debian's juce-modules-source), or point JUCE_DIR at one.")
elseif (NOT JUCE_VERSION IN_LIST VARNELO_JUCE_VERSIONS)
    message (WARNING "Varnelo-QA is tested with JUCE ${tested}, and JUCE ${JUCE_VERSION} (${JUCE_DIR}) is not one "
                     "of those. What the tool uses inside JUCE is there, so it is built; its tests (tools/test.sh) "
                     "tell whether it works with this JUCE.")
else()
    message (STATUS "JUCE ${JUCE_VERSION}: one of the releases Varnelo-QA is tested with (${tested})")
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
