# Cross-compiling for Windows x64 with Debian's MinGW-w64 (the POSIX-threads
# flavour, which std::thread and std::mutex need).
# Usage: cmake -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake ...
set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (mingwTriplet x86_64-w64-mingw32)
set (CMAKE_C_COMPILER ${mingwTriplet}-gcc-posix)
set (CMAKE_CXX_COMPILER ${mingwTriplet}-g++-posix)
set (CMAKE_RC_COMPILER ${mingwTriplet}-windres)

# Headers and libraries come from the MinGW tree and from the prefixes given
# in CMAKE_PREFIX_PATH (libraries built for the target); programs from the host.
set (CMAKE_FIND_ROOT_PATH /usr/${mingwTriplet} ${CMAKE_PREFIX_PATH})
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)

# CMake packages may be the host's: Debian's JUCE package holds only module
# sources, compiled for the target, and the host's juceaide, run on the host.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)
