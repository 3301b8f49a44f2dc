# The Windows executable carries exactly the version resource and manifest in
# resources/, not the ones JUCE would generate for it, and needs no MinGW
# runtime DLL (libstdc++, libgcc, winpthread) beside it.

if (WIN32)
    get_target_property (appSources VarneloQA SOURCES)
    list (FILTER appSources EXCLUDE REGEX "resources\\.rc$")
    set_target_properties (VarneloQA PROPERTIES SOURCES "${appSources}")
    target_sources (VarneloQA PRIVATE resources/VarneloQA.rc)

    if (MSVC)
        target_link_options (VarneloQA PRIVATE /MANIFEST:NO)
    elseif (MINGW)
        target_link_options (VarneloQA PRIVATE -static)
    endif()
endif()
