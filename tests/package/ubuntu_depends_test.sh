#!/usr/bin/env bash
# The Debian package's Depends held to the packages of Ubuntu 22.04 and
# 24.04 (ubuntu_packages.txt beside this script), since Ubuntu cannot be
# installed here: in each release, every dependency (one of its
# alternatives) must name a package of that release, or a name one of its
# packages provides, in a version that meets its minimum. A build on a newer
# Debian, which raises the minimum of libc6 or libstdc++6, fails here
# instead of shipping a package that Ubuntu 22.04 refuses.
# With --depends the Depends given is checked instead of the package's; with
# --expect-unmet the check is turned round, to show that it catches a
# dependency Ubuntu cannot meet: then each given "RELEASE: DEPENDENCY" must
# be reported unmet. With --releases only the releases named are held to
# it (a package built on Debian 13 is said to install on Ubuntu 24.04 only,
# cmake/Packaging.cmake); what the others lack is shown, not counted.
# Usage: ubuntu_depends_test.sh ubuntu_packages.txt [--releases "24.04"] varnelo-qa_1.0.0_amd64.deb
#        ubuntu_depends_test.sh ubuntu_packages.txt --depends DEPENDS [--expect-unmet "22.04: libc6 (>= 2.38)"]...
set -u

table=$1
shift
deb='' depends='' wanted=() promised=''
while [ $# -gt 0 ]; do
    case $1 in
    --depends) depends=$2; shift 2 ;;
    --expect-unmet) wanted+=("$2"); shift 2 ;;
    --releases) promised=" $2 "; shift 2 ;;
    *) deb=$1; shift ;;
    esac
done

# pass, fail, finish
# shellcheck source=../support/test_lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/test_lib.sh"

if [ -n "$deb" ]; then
    [ -f "$deb" ] || { echo "FAIL: no package at $deb (tools/package.sh makes it)"; exit 1; }
    depends=$(dpkg-deb -f "$deb" Depends)
fi
[ -n "$depends" ] || { echo "FAIL: no Depends to check"; exit 1; }
echo "Depends: $depends"

releases=$(awk '$1 !~ /^#/ && NF { print $1 }' "$table" | sort -u | tr '\n' ' ')
[ "$releases" = "22.04 24.04 " ] || { echo "FAIL: the table has releases '$releases', not 22.04 and 24.04"; exit 1; }
[ -n "$promised" ] || promised=" $releases"
for release in $promised; do
    [[ " $releases" == *" $release "* ]] || { echo "FAIL: --releases names $release, which the table does not have"; exit 1; }
done

# meets RELEASE NAME [OP VERSION]: whether a package of the release is, or
# provides, NAME in a version that satisfies "OP VERSION" (any, without one).
meets() {
    local release=$1 name=$2 op=${3:-} version=${4:-} row_release package shipped provides entry candidate
    local candidates
    while read -r row_release package shipped provides; do
        [ "$row_release" = "$release" ] || continue
        candidates=()
        [ "$package" = "$name" ] && candidates+=("$shipped")
        # A provided name meets a versioned dependency only with its version ("name=version").
        for entry in ${provides//,/ }; do
            [ "${entry%%=*}" = "$name" ] && candidates+=("${entry#*=}")
        done
        for candidate in ${candidates[@]+"${candidates[@]}"}; do
            [ -z "$op" ] && return 0
            [ "$candidate" != "$name" ] && dpkg --compare-versions "$candidate" "$op" "$version" && return 0
        done
    done < <(awk '$1 !~ /^#/ && NF' "$table")
    return 1
}

unmet=()
for release in $releases; do
    count=0
    before=${#unmet[@]}
    while read -r clause; do
        [ -n "$clause" ] || continue
        count=$((count + 1))
        met=
        IFS='|' read -ra alternatives <<<"$clause"
        for alternative in "${alternatives[@]}"; do
            # "name", or "name (op version)"; an architecture qualifier (":any") is dropped.
            read -r name op version <<<"$(sed -E 's/^ *([^ (:]+)(:[a-z0-9]+)? *(\(([<>=]+) *([^)]+)\))? *$/\1 \4 \5/' <<<"$alternative")"
            if meets "$release" "$name" "$op" "$version"; then
                met=yes
                break
            fi
        done
        [ -n "$met" ] || unmet+=("$release: $(sed -E 's/^ +| +$//g' <<<"$clause")")
    done < <(tr ',' '\n' <<<"$depends")
    if [ ${#wanted[@]} = 0 ] && [[ $promised != *" $release "* ]]; then
        echo "Ubuntu $release: not said to install there (the package is built on a newer Debian); unmet there:"
        if [ ${#unmet[@]} = "$before" ]; then echo "    nothing"; else printf '    %s\n' "${unmet[@]:$before}"; fi
    elif [ ${#unmet[@]} = "$before" ]; then
        [ ${#wanted[@]} -gt 0 ] || pass "Ubuntu $release meets all $count dependencies"
    elif [ ${#wanted[@]} = 0 ]; then
        for line in "${unmet[@]:$before}"; do
            fail "Ubuntu ${line%%:*} cannot meet${line#*:}"
        done
    fi
done

if [ ${#wanted[@]} -gt 0 ]; then
    for line in "${wanted[@]}"; do
        if printf '%s\n' ${unmet[@]+"${unmet[@]}"} | grep -qxF -- "$line"; then
            pass "the check reports $line as unmet"
        else
            fail "the check does not report $line as unmet (it reports: ${unmet[*]:-nothing})"
        fi
    done
fi

finish "checks of the dependencies against Ubuntu 22.04 and 24.04"
