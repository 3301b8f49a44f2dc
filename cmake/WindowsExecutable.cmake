# The Windows executable carries exactly the version resource and manifest in
# resources/, not the ones JUCE would generate for it, and needs no MinGW
# runtime DLL (libstdc++, libgcc, winpthread) beside it. The resource script
# is written from its template with the project's name and version, and
# finds the manifest beside the template.

if (WIN32)
    get_target_property (appSources VarneloQA SOURCES)
    list (FILTER appSources EXCLUDE REGEX "resources\\.rc$")
    set_target_properties (VarneloQA PROPERTIES SOURCES "${appSources}")
    set (VARNELO_RESOURCE_SCRIPT ${PROJECT_BINARY_DIR}/resources/VarneloQA.rc)
    configure_file (${PROJECT_SOURCE_DIR}/resources/VarneloQA.rc.in ${VARNELO_RESOURCE_SCRIPT} @ONLY)
    set_property (SOURCE ${VARNELO_RESOURCE_SCRIPT} PROPERTY INCLUDE_DIRECTORIES ${PROJECT_SOURCE_DIR}/resources)
    target_sources (VarneloQA PRIVATE ${VARNELO_RESOURCE_SCRIPT})

    if (MSVC)
        target_link_options (VarneloQA PRIVATE /MANIFEST:NO)
    elseif (MINGW)
        target_link_options (VarneloQA PRIVATE -static)
    endif()
endif()
