# The app's packages, made by CPack from this build (tools/package.sh makes
# them all):
#   Linux:   cpack -G DEB   -> varnelo-qa_${PROJECT_VERSION}_amd64.deb
#   Windows: cpack -G NSIS  -> Varnelo-QA-${PROJECT_VERSION}-win64.exe (an installer)
#            cpack -G ZIP   -> Varnelo-QA-${PROJECT_VERSION}-win64.zip (portable)
# in the cross build of tools/windows/cross-build.sh. Nothing here is read or
# written by the tool when it runs.

set (VARNELO_SOURCE_LOCATION
     "offered from the same place as this package: the ${PROJECT_NAME} ${PROJECT_VERSION} source tree, built with CMake (see its README.md)"
     CACHE STRING "Where the packages say the tool's source code is (a URL where there is one)")
set (VARNELO_PACKAGE_MAINTAINER "Varnelo-QA developers <varnelo-qa@varnelo.invalid>"
     CACHE STRING "The maintainer the Debian package names")
set (VARNELO_PACKAGE_VENDOR "Varnelo-QA developers"
     CACHE STRING "The publisher the Windows installer names in the list of installed programs")
set (VARNELO_SCREENSHOT_URL "https://varnelo.invalid/varnelo-qa/window.png"
     CACHE STRING "The web URL of the window's screenshot (docs/window.png) for software centres")
set (VARNELO_HOMEPAGE_URL "https://varnelo.invalid/varnelo-qa/"
     CACHE STRING "The web URL of the tool's home page, which software centres link to")

set (packageResources ${PROJECT_SOURCE_DIR}/resources)
set (packageFiles ${CMAKE_BINARY_DIR}/packaging)

set (CPACK_PACKAGE_NAME "${PROJECT_NAME}")
set (CPACK_PACKAGE_VENDOR "${VARNELO_PACKAGE_VENDOR}")
set (CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set (CPACK_PACKAGE_DESCRIPTION_SUMMARY "test tool for the Varnelo MIDI controller")
# (in lines of at most 80 characters, as Debian's control files want them)
string (CONCAT CPACK_PACKAGE_DESCRIPTION
        "${PROJECT_NAME} opens one window that mirrors the Varnelo MIDI controller and\n"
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

    set (CPACK_PACKAGE_FILE_NAME "${PROJECT_NAME}-${PROJECT_VERSION}-win64")
    set (CPACK_PACKAGE_INSTALL_DIRECTORY "${PROJECT_NAME}")
    set (CPACK_PACKAGE_INSTALL_REGISTRY_KEY "${PROJECT_NAME}")

    # The licence page shows where the source is, then the GPLv3 itself.
    file (READ ${PROJECT_SOURCE_DIR}/LICENSE licenceText)
    file (WRITE ${packageFiles}/InstallerLicence.txt
          "${PROJECT_NAME} ${PROJECT_VERSION} is free software under the GNU General Public License, version 3, below.\n"
          "Source code: ${VARNELO_SOURCE_LOCATION}\n\n${licenceText}")
    set (CPACK_RESOURCE_FILE_LICENSE ${packageFiles}/InstallerLicence.txt)

    # A 64-bit installer for a 64-bit program: it sees the 64-bit Program
    # Files folder and registry as the program does (and needs no 32-bit Wine).
    # InstallerChecks.nsh: the refusals (a newer version installed, the tool
    # running), the upgrade's removal of the installed copy, which takes the
    # place of CPack's own question, and the installed size.
    set (CPACK_NSIS_UNINSTALL_NAME "Uninstall")
    configure_file (${packageResources}/windows/InstallerChecks.nsh.in ${packageFiles}/InstallerChecks.nsh @ONLY)
    set (CPACK_NSIS_DEFINES "Target amd64-unicode\n!include '${packageFiles}/InstallerChecks.nsh'")
    set (CPACK_NSIS_EXTRA_PREINSTALL_COMMANDS "Call VarneloInstallChecks\nCall VarneloRemoveInstalled")
    set (CPACK_NSIS_EXTRA_INSTALL_COMMANDS "Call VarneloWriteEstimatedSize")
    set (CPACK_NSIS_EXTRA_UNINSTALL_COMMANDS "Call un.VarneloUninstallChecks")
    set (CPACK_NSIS_INSTALL_ROOT "$PROGRAMFILES64")
    set (CPACK_NSIS_PACKAGE_NAME "${PROJECT_NAME}")
    set (CPACK_NSIS_DISPLAY_NAME "${PROJECT_NAME}")
    set (CPACK_NSIS_INSTALLED_ICON_NAME "${PROJECT_NAME}.exe")
    set (CPACK_NSIS_EXECUTABLES_DIRECTORY ".")
    set (CPACK_PACKAGE_EXECUTABLES "${PROJECT_NAME}" "${PROJECT_NAME}")
    set (CPACK_NSIS_ENABLE_UNINSTALL_BEFORE_INSTALL OFF)
    set (CPACK_NSIS_MODIFY_PATH OFF)
    if (VARNELO_SOURCE_LOCATION MATCHES "^https?://")
        set (CPACK_NSIS_URL_INFO_ABOUT "${VARNELO_SOURCE_LOCATION}")
    endif()

    set (CPACK_GENERATOR "NSIS;ZIP")
elseif (CMAKE_SYSTEM_NAME STREQUAL "Linux")
    #==========================================================================
    # Debian: the executable in /usr/bin, its desktop entry, icon, metainfo
    # (what software centres show) and manual page, and the copyright file,
    # changelog and README that Debian's policy asks for in
    # /usr/share/doc/varnelo-qa. Compressed files are made with -n, so that
    # they carry no time stamp.
    find_program (GZIP gzip REQUIRED)
    set (docDir share/doc/varnelo-qa)
    configure_file (${packageResources}/debian/copyright ${packageFiles}/copyright @ONLY)
    configure_file (${packageResources}/debian/changelog ${packageFiles}/changelog @ONLY)
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${packageResources}/debian/changelog)
    execute_process (COMMAND ${GZIP} -9nc ${packageFiles}/changelog OUTPUT_FILE ${packageFiles}/changelog.gz COMMAND_ERROR_IS_FATAL ANY)

    # The release's date is written once, in the changelog's entry for this
    # version (its first); the metainfo and the manual page take it from there.
    file (STRINGS ${packageResources}/debian/changelog changelogVersion LIMIT_COUNT 1 REGEX "^[^ ]+ \\(")
    string (REGEX REPLACE "^[^ ]+ \\(([^)]*)\\).*$" "\\1" changelogVersion "${changelogVersion}")
    if (NOT changelogVersion STREQUAL PROJECT_VERSION)
        message (FATAL_ERROR "resources/debian/changelog's first entry is for ${changelogVersion}, the project is ${PROJECT_VERSION}")
    endif()
    file (STRINGS ${packageResources}/debian/changelog changelogTrailer LIMIT_COUNT 1 REGEX "^ -- ")
    if (NOT changelogTrailer MATCHES ", ([0-9]?[0-9]) ([A-Z][a-z][a-z]) ([0-9][0-9][0-9][0-9]) ")
        message (FATAL_ERROR "resources/debian/changelog's first entry has no date in Debian's form (day, DD Mon YYYY)")
    endif()
    set (releaseDay ${CMAKE_MATCH_1})
    set (releaseMonthAbbreviation ${CMAKE_MATCH_2})
    set (releaseYear ${CMAKE_MATCH_3})
    if (releaseDay MATCHES "^[0-9]$")
        set (releaseDay 0${releaseDay})
    endif()
    set (monthAbbreviations Jan Feb Mar Apr May Jun Jul Aug Sep Oct Nov Dec)
    set (monthNames January February March April May June July August September October November December)
    list (FIND monthAbbreviations ${releaseMonthAbbreviation} releaseMonth)
    if (releaseMonth LESS 0)
        message (FATAL_ERROR "resources/debian/changelog's first entry names no month: ${releaseMonthAbbreviation}")
    endif()
    list (GET monthNames ${releaseMonth} releaseMonthName)
    math (EXPR releaseMonth "${releaseMonth} + 1" OUTPUT_FORMAT DECIMAL)
    if (releaseMonth LESS 10)
        set (releaseMonth 0${releaseMonth})
    endif()
    set (VARNELO_RELEASE_DATE ${releaseYear}-${releaseMonth}-${releaseDay})
    set (VARNELO_RELEASE_MONTH "${releaseMonthName} ${releaseYear}")

    # The files that name the tool, written with the project's name and version.
    string (TOUPPER "${PROJECT_NAME}" VARNELO_MAN_TITLE)
    configure_file (${packageResources}/Varnelo-QA.1.in ${packageFiles}/${PROJECT_NAME}.1 @ONLY)
    execute_process (COMMAND ${GZIP} -9nc ${packageFiles}/${PROJECT_NAME}.1 OUTPUT_FILE ${packageFiles}/${PROJECT_NAME}.1.gz COMMAND_ERROR_IS_FATAL ANY)
    configure_file (${packageResources}/varnelo-qa.desktop.in ${packageFiles}/varnelo-qa.desktop @ONLY)

    # AppStream wants a reverse-DNS identifier (here under the maintainer's
    # domain), a summary that starts with a capital and a dated release
    # (the date of the changelog's entry for this version, read above).
    set (VARNELO_APPSTREAM_ID invalid.varnelo.VarneloQA)
    string (SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 0 1 summaryStart)
    string (SUBSTRING "${CPACK_PACKAGE_DESCRIPTION_SUMMARY}" 1 -1 summaryRest)
    string (TOUPPER "${summaryStart}" summaryStart)
    set (VARNELO_SUMMARY "${summaryStart}${summaryRest}")
    configure_file (${packageResources}/varnelo-qa.metainfo.xml.in ${packageFiles}/${VARNELO_APPSTREAM_ID}.metainfo.xml @ONLY)

    # The README as installed: the documents it links to that the package
    # does not ship (docs/testing.md, bench/README.md and the like) are named
    # as text of the source tree instead, so that no link of the copy leads
    # nowhere. The documents it ships sit under docs/ beside the copy.
    set (shippedDocuments docs/window.png)
    file (READ ${PROJECT_SOURCE_DIR}/README.md readme)
    string (REGEX MATCHALL "\\[[^]\n]*\\]\\([^)\n]*\\)" readmeLinks "${readme}")
    list (REMOVE_DUPLICATES readmeLinks)
    foreach (link IN LISTS readmeLinks)
        string (REGEX REPLACE "^\\[([^]]*)\\]\\(([^)#]*).*$" "\\1;\\2" linkPieces "${link}")
        list (GET linkPieces 0 linkText)
        list (GET linkPieces 1 linkTarget)
        if (linkTarget STREQUAL "" OR linkTarget MATCHES "^[a-z]+:" OR linkTarget IN_LIST shippedDocuments)
            continue()
        endif()
        string (REPLACE "${link}" "${linkText} (in the source tree)" readme "${readme}")
    endforeach()
    file (WRITE ${packageFiles}/README.md "${readme}")
    set_property (DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/README.md)

    install (TARGETS VarneloQA RUNTIME DESTINATION bin)
    install (FILES ${packageFiles}/varnelo-qa.desktop DESTINATION share/applications)
    install (FILES ${packageResources}/varnelo-qa.svg DESTINATION share/icons/hicolor/scalable/apps)
    install (FILES ${packageFiles}/${VARNELO_APPSTREAM_ID}.metainfo.xml DESTINATION share/metainfo)
    install (FILES ${packageFiles}/${PROJECT_NAME}.1.gz DESTINATION share/man/man1)
    install (FILES ${packageFiles}/copyright ${packageFiles}/changelog.gz ${packageFiles}/README.md DESTINATION ${docDir})
    list (TRANSFORM shippedDocuments PREPEND ${PROJECT_SOURCE_DIR}/ OUTPUT_VARIABLE shippedFiles)
    install (FILES ${shippedFiles} DESTINATION ${docDir}/docs)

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

    # Where the package installs follows from the release it is built on:
    # dpkg-shlibdeps asks for at least that release's glibc and libstdc++,
    # and from Debian 13 on for the t64 names. The package that is published
    # is built on Debian 12, so that it installs on Debian 12 and 13 and on
    # Ubuntu 22.04 and 24.04; one built on Debian 13 installs on Debian 13
    # and Ubuntu 24.04 only. VARNELO_DEB_UBUNTU_RELEASES are the Ubuntu
    # releases the package check holds this build's package to.
    file (STRINGS /etc/os-release osRelease REGEX "^(ID|VERSION_ID)=")
    string (REGEX REPLACE ".*;ID=\"?([a-z]+)\"?;.*" "\\1" osId ";${osRelease};")
    string (REGEX REPLACE ".*;VERSION_ID=\"?([0-9.]+)\"?;.*" "\\1" osVersion ";${osRelease};")
    set (installsOnMode NOTICE)
    if (osId STREQUAL "debian" AND osVersion STREQUAL "12")
        set (installsOnMode STATUS)
        set (VARNELO_DEB_INSTALLS_ON "Debian 12 and 13, Ubuntu 22.04 and 24.04 (this is the build that is published)")
        set (VARNELO_DEB_UBUNTU_RELEASES 22.04 24.04)
    elseif (osId STREQUAL "debian" AND osVersion STREQUAL "13")
        set (VARNELO_DEB_INSTALLS_ON "Debian 13 and Ubuntu 24.04 only, not Debian 12 nor Ubuntu 22.04 (the published package is built on Debian 12)")
        set (VARNELO_DEB_UBUNTU_RELEASES 24.04)
    else()
        set (VARNELO_DEB_INSTALLS_ON "the release it is built on (${osId} ${osVersion}), and no older one: the published package is built on Debian 12")
        set (VARNELO_DEB_UBUNTU_RELEASES 22.04 24.04)
    endif()
    message (${installsOnMode} "The Debian package built here installs on ${VARNELO_DEB_INSTALLS_ON}")
    # ...and cpack says so again when it makes the package.
    file (WRITE ${packageFiles}/CPackProjectConfig.cmake
          "if (CPACK_GENERATOR STREQUAL \"DEB\")\n"
          "    message (${installsOnMode} \"varnelo-qa .deb: installs on ${VARNELO_DEB_INSTALLS_ON}\")\n"
          "endif()\n")
    set (CPACK_PROJECT_CONFIG_FILE ${packageFiles}/CPackProjectConfig.cmake)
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
