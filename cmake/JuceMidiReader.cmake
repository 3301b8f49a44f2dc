# JUCE's Linux MIDI input (its ALSA sequencer client), patched so that the
# first message after an overflow of the client's input queue still arrives.
#
# The kernel marks the queue overflowed when it refuses an event for the
# client (the input pool full, or one event larger than the whole pool, as a
# long SysEx sent in one event is) and wakes no poll; the next read to begin
# clears the whole queue and returns -ENOSPC. JUCE's reader polls and then
# reads, so it begins that read only once the next message is queued, and
# that message is cleared with it, however late it comes. The patch reads in
# a blocking read instead (a read already waiting when a message arrives has
# passed the kernel's check, and returns it), wakes that read with an event
# of the client's own when the thread is to stop, and gives the client the
# kernel's largest input pool, so that fewer bursts overflow at all.
#
# The module's source folder is copied into the build tree, the patch for
# the version of the JUCE sources found (cmake/patches/juce-VERSION-alsa-midi-reader.patch)
# is applied to the copy, and the copy's juce_audio_devices.cpp is compiled in
# place of the installed one: the installed JUCE stays untouched. Configuring
# fails where no patch was checked against the JUCE found, or where it does
# not apply. Linux only: elsewhere JUCE reads MIDI through other interfaces.

if (NOT CMAKE_SYSTEM_NAME STREQUAL "Linux")
    return()
endif()

# One patch for each JUCE the tool knows (VARNELO_JUCE_VERSIONS, JuceModules.cmake).
set (patchFolder ${CMAKE_CURRENT_LIST_DIR}/patches)
list (JOIN VARNELO_JUCE_VERSIONS " and " knownVersions)

# The module's target (juce::juce_audio_devices is an alias of it) and its
# one compilation unit, in the module's folder.
get_target_property (audioDevices juce::juce_audio_devices ALIASED_TARGET)

if (NOT audioDevices)
    set (audioDevices juce::juce_audio_devices)
endif()

get_target_property (interfaceSources ${audioDevices} INTERFACE_SOURCES)
set (moduleSources ${interfaceSources})
list (FILTER moduleSources INCLUDE REGEX "/juce_audio_devices/juce_audio_devices\\.cpp$")
list (LENGTH moduleSources found)

if (NOT found EQUAL 1)
    message (FATAL_ERROR "The JUCE found: its juce_audio_devices does not compile one juce_audio_devices.cpp "
                         "(${moduleSources}); cmake/JuceMidiReader.cmake cannot patch its MIDI reader.")
endif()

get_filename_component (installedModule ${moduleSources} DIRECTORY)

# The version of the sources that are compiled, as juce_core beside the
# module states it: the patch is for those, whatever a package's files say
# (and JUCE fetched by FetchContent sets JUCE_VERSION in its own scope only).
get_filename_component (modulesFolder ${installedModule} DIRECTORY)
file (STRINGS ${modulesFolder}/juce_core/system/juce_StandardHeader.h versionLines
      REGEX "^#define JUCE_(MAJOR_VERSION|MINOR_VERSION|BUILDNUMBER) +[0-9]+")
string (REGEX REPLACE "[^;]*JUCE_[A-Z_]+ +([0-9]+)" "\\1" foundVersion "${versionLines}")
list (JOIN foundVersion "." foundVersion)
set (readerPatch ${patchFolder}/juce-${foundVersion}-alsa-midi-reader.patch)

if (NOT EXISTS ${readerPatch})
    message (FATAL_ERROR "JUCE's ALSA MIDI reader must be patched (cmake/JuceMidiReader.cmake), and the patch was checked "
                         "against JUCE ${knownVersions} only; found JUCE ${foundVersion} in ${modulesFolder}.")
endif()
set (patchedModule ${CMAKE_BINARY_DIR}/juce-patched/juce_audio_devices)

# The patch is applied to a fresh copy of the reader's file each time, so that
# it always meets the installed text; that file comes with CRLF line ends in
# JUCE's sources, which are made LF, as the patch is written. The copy of the
# module is only updated where it differs, so that configuring again does not
# compile the module again.
file (READ ${readerPatch} patchText LIMIT 200)
string (REGEX MATCH "--- a/([^\n]+)" patchedFile "${patchText}")
set (patchedFile ${CMAKE_MATCH_1})
set (stagingFolder ${CMAKE_BINARY_DIR}/juce-patched/staging)

if (NOT EXISTS ${installedModule}/${patchedFile})
    message (FATAL_ERROR "The patch of JUCE's ALSA MIDI reader for JUCE ${foundVersion} (${readerPatch}) does not apply: "
                         "${installedModule} has no ${patchedFile}; it was checked against JUCE ${knownVersions}.")
endif()

file (REMOVE_RECURSE ${stagingFolder})
file (READ ${installedModule}/${patchedFile} readerSource)
string (REPLACE "\r\n" "\n" readerSource "${readerSource}")
file (WRITE ${stagingFolder}/${patchedFile} "${readerSource}")

find_program (PATCH_PROGRAM patch REQUIRED)
execute_process (COMMAND ${PATCH_PROGRAM} --batch --forward --fuzz=0 -p1 -d ${stagingFolder} -i ${readerPatch}
                 RESULT_VARIABLE patchResult
                 OUTPUT_VARIABLE patchOutput
                 ERROR_VARIABLE patchOutput)

if (NOT patchResult EQUAL 0)
    message (FATAL_ERROR "The patch of JUCE's ALSA MIDI reader for JUCE ${foundVersion} (${readerPatch}) does not apply to "
                         "${installedModule}/${patchedFile}; it was checked against JUCE ${knownVersions}:\n${patchOutput}")
endif()

get_filename_component (patchedName ${patchedFile} NAME)
file (COPY ${installedModule}/ DESTINATION ${patchedModule} PATTERN ${patchedName} EXCLUDE)
file (COPY_FILE ${stagingFolder}/${patchedFile} ${patchedModule}/${patchedFile} ONLY_IF_DIFFERENT)

list (FIND interfaceSources ${moduleSources} position)
list (REMOVE_AT interfaceSources ${position})
list (INSERT interfaceSources ${position} ${patchedModule}/juce_audio_devices.cpp)
set_property (TARGET ${audioDevices} PROPERTY INTERFACE_SOURCES ${interfaceSources})
# Configured again when the patch or the file it patches changes.
set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${readerPatch} ${installedModule}/${patchedFile})
message (STATUS "JUCE ${foundVersion}: ALSA MIDI reader patched, compiled from ${patchedModule}")
