# shellcheck shell=bash
# The shared libraries an executable needs, one a line, for the checks of the
# Debian package (sourced): those it links, and those JUCE opens itself with
# dlopen (the X libraries, when the first window is made), whose names stand
# in the executable as strings and which neither ldd nor dpkg-shlibdeps sees.
# libXss is left out: JUCE opens it only to turn the screen saver off, which
# the tool never asks for.

linked_libraries() { objdump -p "$1" | awk '$1 == "NEEDED" { print $2 }' | sort -u; }
opened_libraries() {
    strings -a "$1" | grep -xE 'lib[A-Za-z0-9_+-]+\.so\.[0-9]+' | sort -u | comm -23 - <(linked_libraries "$1") | grep -vxF libXss.so.1
}
