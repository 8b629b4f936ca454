#!/bin/sh
# make test, and make test-product (as VANTORLEX_VERB): builds and runs the
# tests by the presets of CMakePresets.json, all of them (all) or the
# product's own (product), as a session that Ctrl-C ends whole (a test's
# small disk unmounted); run-tests.sh keeps the screen alive. CTest runs
# three tests at once for each core (CTEST_PARALLEL_LEVEL, when set, says how
# many), each Wine test in a prefix and on a screen of its own
# (wine-test.sh). TESTS names CTest entries to run alone, for test-product
# the targets to build too when each is a program; GTEST_FILTER picks test
# cases of the GoogleTest programs that TESTS names.
# Usage: test.sh [--check]
set -eu
. "$(dirname "$0")/lib.sh"
tests=${VANTORLEX_TESTS-}
filter=${VANTORLEX_GTEST_FILTER-}
preset=all
[ "$verb" != test-product ] || preset=product

check() {
    check_build
    case $tests in
        *[!A-Za-z0-9_\ ]*) refuse "TESTS=$tests is no list of test names, such as TESTS=package_tests or TESTS=\"package_tests security_tests\"" ;;
    esac
    # Given to every entry, a filter would fail each program that has no such
    # case, and mean nothing to the scripts.
    [ -z "$filter" ] || [ -n "$tests" ] ||
        refuse "GTEST_FILTER=$filter picks test cases of the GoogleTest programs that TESTS names: add TESTS, such as TESTS=package_tests"
}

# The entries that the preset runs, or those of it with LABEL, without the
# fixtures that come with them.
entries() { # [LABEL]
    (cd "$root" && ctest --preset "$preset" --test-dir "$build" -N -FA '.*' ${1:+-L "$1"}) |
        sed -n 's/^ *Test *#[0-9]*: //p'
}

# Each name is a test of the preset, and one of its GoogleTest programs if a
# filter is given.
check_tests() {
    among=""
    [ "$preset" = all ] || among=" among the product's tests"
    known=$(entries)
    for name in $tests; do
        printf '%s\n' "$known" | grep -qx "$name" ||
            refuse "there is no test called $name$among; the tests: $(printf '%s' "$known" | tr '\n' ' ')"
    done
    [ -n "$filter" ] || return 0
    known=$(entries '^googletest$')
    for name in $tests; do
        printf '%s\n' "$known" | grep -qx "$name" ||
            refuse "GTEST_FILTER picks test cases of GoogleTest programs, and $name is none; they are: $(printf '%s' "$known" | tr '\n' ' ')"
    done
}

# What to build: what the preset's build preset builds, or for test-product
# the named tests' programs when each is one.
targets() {
    if [ "$preset" = product ] && [ -n "$tests" ]; then
        all_targets=$(cd "$build" && ninja -t targets all)
        for name in $tests; do
            printf '%s\n' "$all_targets" | grep -q "^$name: " || { preset_targets "$preset"; return; }
        done
        echo "$tests"
        return
    fi
    preset_targets "$preset"
}
preset_targets() { cmake -DPRESET="$1" -P "$root/cmake/preset_targets.cmake"; }

main() {
    # The tests run make run too, so its packages come first, not midway.
    "$tools/setup.sh" run test
    # Room for the prefixes that the tests keep: the tests of make run name
    # theirs (tests/e2e/), and its demo makes its own; and for each test's own
    # copy while it runs, one of which Wine updates and so owns all of its
    # files (wine_prefixes). make test's copy of the sources builds too.
    if [ "$verb" = test-product ]; then
        configure 512
    else
        configure 1536 "$build/demo/wineprefix" "$build/run_command_test/wineprefix" \
            "$build/run_interrupt_test/wineprefix"
    fi
    # The list of tests as the sources have it now: CMake configures anew
    # first when they changed.
    "$tools/build-targets.sh" --quiet "$build" build.ninja
    check_tests
    # shellcheck disable=SC2046 # target names hold no spaces
    "$tools/build-targets.sh" --quiet "$build" $(targets)
    [ -z "$filter" ] || export GTEST_FILTER="$filter"
    # The tests wait on Wine more than they compute: on two cores six at once
    # finish sooner than two.
    CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(($(nproc) * 3))}
    export CTEST_PARALLEL_LEVEL
    template=$(cached WINE_TEMPLATE)
    set -- --preset "$preset"
    # shellcheck disable=SC2086 # names of letters, digits and _ alone
    [ -z "$tests" ] || set -- "$@" -R "^($(echo $tests | tr ' ' '|'))\$"
    # CTest finds the presets in the current folder.
    cd "$root"
    # wine-test.sh keeps each test's copy of the prefix in runs/.
    exec "$tools/session.sh" --template "$template" --mounts-in "$build" \
        --leftovers-in "$(dirname "$template")/runs" \
        --interrupted "$verb: interrupted; its tests, their Wine programs and Xvfb screens were ended, the small disk unmounted" \
        "$tools/run-tests.sh" "$build" "$@"
}

verb_main "$@"
