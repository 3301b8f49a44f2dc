#!/usr/bin/env bash
# Makes Varnelo-QA's packages with CPack (cmake/Packaging.cmake):
#   build/release/varnelo-qa_VERSION_amd64.deb     (release build, cpack -G DEB)
#   build/windows/Varnelo-QA-VERSION-win64.exe     (the cross build, cpack -G NSIS)
#   build/windows/Varnelo-QA-VERSION-win64.zip     (the cross build, cpack -G ZIP)
# where VERSION is the project's, from the root CMakeLists.txt.
# "deb" or "windows" makes one kind only. The release build is the one
# tools/run.sh uses; its package checks run with "ctest --test-dir
# build/release", the Windows ones with the cross build's other checks.
# Installs what is missing first.
# Usage: tools/package.sh [all|deb|windows]
set -euo pipefail
cd "$(dirname "$0")/.."

what=${1:-all}
case $what in
all | deb | windows) ;;
*)
    echo "Usage: $0 [all|deb|windows]" >&2
    exit 2
    ;;
esac

tools/install-deps.sh package

if [ "$what" != windows ]; then
    cmake --preset package
    nice cmake --build --preset package --parallel "$(nproc)"
    (cd build/release && cpack -G DEB)
fi

if [ "$what" != deb ]; then
    tools/windows/cross-build.sh
    (cd build/windows && cpack -G "NSIS;ZIP")
fi
