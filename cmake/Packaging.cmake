# The app's packages, made by CPack from this build (tools/package.sh makes
# them all):
#   Linux:   cpack -G DEB   -> varnelo-qa_1.0.0_amd64.deb
#   Windows: cpack -G NSIS  -> Varnelo-QA-1.0.0-win64.exe (an installer)
#            cpack -G ZIP   -> Varnelo-QA-1.0.0-win64.zip (portable)
# in the cross build of tools/windows/cross-build.sh. Nothing here is read or
# written by the tool when it runs.

set (VARNELO_SOURCE_LOCATION
     "offered from the same place as this package: the Varnelo-QA ${PROJECT_VERSION} source tree, built with CMake (see its README.md)"
     CACHE STRING "Where the packages say the tool's source code is (a URL where there is one)")
set (VARNELO_PACKAGE_MAINTAINER "Varnelo-QA developers <varnelo-qa@varnelo.invalid>"
     CACHE STRING "The maintainer the Debian package names")

set (packageResources ${PROJECT_SOURCE_DIR}/resources)
set (packageFiles ${CMAKE_BINARY_DIR}/packaging)

set (CPACK_PACKAGE_NAME "Varnelo-QA")
set (CPACK_PACKAGE_VENDOR "Varnelo-QA")
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "test tool for the Varnelo MIDI controller")
# (in lines of at most 80 characters, as Debian's control files want them)
string (CONCAT CPACK_PACKAGE_DESCRIPTION
        "Varnelo-QA opens one window that mirrors the Varnelo MIDI controller and\n"
        "shows, for every control, whether it has reported, so that a tester can\n"
        "check each unit by working every control on it. It finds the controller by\n"
        "its MIDI input name and follows it when it is plugged in or out. It only\n"
        "listens: it sends nothing to any device, writes no files and keeps no\n"
        "settings.")
# Directories in the packages are 0755 whatever the umask of the build.
set (CPACK_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
     OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

if (WIN32)
    #==========================================================================
    # Windows: the executable, the licence and a short README at the root of
    # the installation folder (and of the zip's folder).
    configure_file (${packageResources}/windows/README.txt.in ${packageFiles}/README.txt @ONLY NEWLINE_STYLE CRLF)
    install (TARGETS VarneloQA RUNTIME DESTINATION .)
    install (FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION . RENAME LICENSE.txt)
    install (FILES ${packageFiles}/README.txt DESTINATION .)

    set (CPACK_PACKAGE_FILE_NAME "Varnelo-QA-${PROJECT_VERSION}-win64")
    set (CPACK_PACKAGE_INSTALL_DIRECTORY "Varnelo-QA")
    set (CPACK_PACKAGE_INSTALL_REGISTRY_KEY "Varnelo-QA")

    # The licence page shows where the source is, then the GPLv3 itself.
    file (READ ${PROJECT_SOURCE_DIR}/LICENSE licenceText)
    file (WRITE ${packageFiles}/InstallerLicence.txt
          "Varnelo-QA ${PROJECT_VERSION} is free software under the GNU General Public License, version 3, below.\n"
          "Source code: ${VARNELO_SOURCE_LOCATION}\n\n${licenceText}")
    set (CPACK_RESOURCE_FILE_LICENSE ${packageFiles}/InstallerLicence.txt)

    # A 64-bit installer for a 64-bit program: it sees the 64-bit Program
    # Files folder and registry as the program does (and needs no 32-bit Wine).
    set (CPACK_NSIS_DEFINES "Target amd64-unicode")
    set (CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set (CPACK_NSIS_PACKAGE_NAME "Varnelo-QA")
    set (CPACK_NSIS_DISPLAY_NAME "Varnelo-QA")
    set (CPACK_NSIS_INSTALLED_ICON_NAME "Varnelo-QA.exe")
    set (CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
    set (CPACK_PACKAGE_EXECUTABLES "Varnelo-QA" "Varnelo-QA")
    set (CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL ON)
    set (CPACK_NSIS_MODIFY_PATH OFF)
    if (VARNELO_SOURCE_LOCATION MATCHES "^https?://")
        set (CPACK_NSIS_URL_INFO_ABOUT "${VARNELO_SOURCE_LOCATION}")
    endif()

    set (CPACK_GENERATOR "NSIS;ZIP")
elseif (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    #==========================================================================
    # Debian: the executable in /usr/bin, its desktop entry and manual page,
    # and the copyright file, changelog and README that Debian's policy asks
    # for in /usr/share/doc/varnelo-qa. Compressed files are made with -n, so
    # that they carry no time stamp.
    find_program (GZIP gzip REQUIRED)
    set (docDir share/doc/varnelo-qa)
    configure_file (${packageResources}/debian/copyright ${packageFiles}/copyright @ONLY)
    configure_file (${packageResources}/debian/changelog ${packageFiles}/changelog @ONLY)
    execute_process (COMMAND ${GZIP} -9nc ${packageFiles}/changelog OUTPUT_FILE ${packageFiles}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)
    execute_process (COMMAND ${GZIP} -9nc ${packageResources}/Varnelo-QA.1 OUTPUT_FILE ${packageFiles}/Varnelo-QA.1.gz COMMAND_ERROR_IS_FATAL ANY)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packageResources}/Varnelo-QA.1)

    install (TARGETS VarneloQA RUNTIME DESTINATION bin)
    install (FILES ${packageResources}/varnelo-qa.desktop DESTINATION share/applications)
    install (FILES ${packageFiles}/Varnelo-QA.1.gz DESTINATION share/man/man1)
    install (FILES ${packageFiles}/copyright ${packageFiles}/changelog.gz ${PROJECT_SOURCE_DIR}/README.md DESTINATION ${docDir})

    # The executable is shipped stripped, as Debian's policy asks.
    set (CPACK_STRIP_FILES ON)
    set (CPACK_DEBIAN_PACKAGE_NAME "varnelo-qa")
    set (CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
    set (CPACK_DEBIAN_PACKAGE_MAINTAINER "${VARNELO_PACKAGE_MAINTAINER}")
    set (CPACK_DEBIAN_PACKAGE_SECTION "sound")
    set (CPACK_DEBIAN_PACKAGE_PRIORITY "optional")
    set (CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
    # JUCE opens the X libraries with dlopen when the first window is made, so
    # dpkg-shlibdeps, which reads the executable's own needs, cannot see them;
    # the package's check finds every library named in the executable and
    # requires a dependency for each (but libXss, which JUCE opens only when a
    # program turns the screen saver off, as this one never does).
    set (CPACK_DEBIAN_PACKAGE_DEPENDS "libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2")
    set (CPACK_GENERATOR "DEB")
endif()

include (CPack)

# The checks of the packages: in the Windows cross build with its tests, and
# in a Linux build asked for them (tools/package.sh's release build).
option (VARNELO_PACKAGE_TESTS "Register the checks of this build's packages (Linux; the Windows cross build always has them)" OFF)
if (VARNELO_BUILD_TESTS AND WIN32 AND CMAKE_CROSSCOMPILING)
    add_subdirectory (tests/package)
elseif (VARNELO_PACKAGE_TESTS AND CMAKE_SYSTEM_NAME STREQUAL "Linux")
    enable_testing()
    add_subdirectory (tests/package)
endif()
