#!/usr/bin/env bash
# Makes the installer of a build numbered 1.0.1 for the upgrade check, from
# this build's CPack configuration: the same files, with an executable that
# differs from this build's (a marker appended after its image, which
# Windows ignores), so that the check can tell which one is in place.
# Usage: make_upgrade_installer.sh BUILD_DIR OUT_DIR   (makes OUT_DIR/Varnelo-QA-1.0.1-win64.exe)
set -euo pipefail

build=$1 out=$2
rm -rf "$out"
mkdir -p "$out"
cmake --install "$build" --prefix "$out/stage" >"$out/install.log"
printf 'Varnelo-QA 1.0.1 stand-in' >>"$out/stage/Varnelo-QA.exe"
cat >"$out/CPackConfig.cmake" <<CONFIG
include ("$build/CPackConfig.cmake")
set (CPACK_PACKAGE_VERSION 1.0.1)
set (CPACK_PACKAGE_FILE_NAME Varnelo-QA-1.0.1-win64)
set (CPACK_INSTALL_CMAKE_PROJECTS "")
set (CPACK_INSTALLED_DIRECTORIES "$out/stage;.")
set (CPACK_PACKAGE_DIRECTORY "$out")
CONFIG
(cd "$out" && cpack -G NSIS --config "$out/CPackConfig.cmake")
