# JUCE's own module code warns under MinGW's GCC 12: a #warning that
# DirectWrite is not used with MinGW, and, with optimisation, false
# dangling-pointer reports on the iterators of its listener lists (each
# unlinks itself when it goes out of scope). With warnings as errors, the
# modules' compilation units keep their warnings as warnings; the tool's own
# code stays under -Werror. Source file properties hold in the directory that
# sets them: this is included where VarneloJuceModules is made.

if (VARNELO_WARNINGS_AS_ERRORS AND MINGW)
    file (GLOB moduleUnits ${JUCE_MODULES_DIR}/juce_*/juce_*.cpp)
    set_source_files_properties (${moduleUnits} PROPERTIES COMPILE_OPTIONS -Wno-error)
endif()
