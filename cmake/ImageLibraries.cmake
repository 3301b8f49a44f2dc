# Which zlib, libpng and libjpeg the JUCE modules link. Debian's JUCE uses the
# system's copies in place of its own, which raises a problem on each
# platform; this file holds the two fixes. The tool decodes no image.

if (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    # Debian's JUCE links the system's libpng and libjpeg into every app (its
    # juce_add_gui_app adds this target). libjpeg is linked from the static
    # archive of Debian's libjpeg-dev, as the Windows build links its own:
    # the shared libjpeg.so.62 is in libjpeg62-turbo, a package Ubuntu does
    # not have, so an executable that needs it gives its package a dependency
    # Ubuntu cannot meet. libpng stays shared: libpng16-16 has that name, or a
    # successor that provides it, across the Debian family.
    get_target_property (imageLibraries pkgconfig_JUCE_IMG_LINUX_DEPS INTERFACE_LINK_LIBRARIES)
    list (FILTER imageLibraries EXCLUDE REGEX "libjpeg\\.so$")
    find_library (VARNELO_JPEG_ARCHIVE NAMES libjpeg.a REQUIRED)
    set_target_properties (pkgconfig_JUCE_IMG_LINUX_DEPS PROPERTIES
        INTERFACE_LINK_LIBRARIES "${imageLibraries};${VARNELO_JPEG_ARCHIVE}")
elseif (WIN32 AND JUCE_FOUND)
    # Debian's modules, compiled for Windows, still expect the system's zlib,
    # libpng and libjpeg, which Windows does not have. They are static
    # libraries built for the target (tools/windows/build-image-libs.sh),
    # found through CMAKE_PREFIX_PATH.
    set (ZLIB_USE_STATIC_LIBS ON)
    find_package (PNG REQUIRED)
    find_package (JPEG REQUIRED)
    target_link_libraries (VarneloJuceModules PUBLIC PNG::PNG JPEG::JPEG)
endif()
