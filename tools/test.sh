#!/bin/sh
# make test, and make test-product (as VANTORLEX_VERB): builds and runs the
# tests under an Xvfb screen, in the tests' Wine prefix, as a session that
# Ctrl-C ends whole (a test's small disk unmounted); run-tests.sh keeps the
# screen alive. make test builds everything and runs every test;
# test-product builds what the product's own tests need and runs those.
# TESTS names CTest entries to run alone, for test-product the targets to
# build too when each is a program; GTEST_FILTER picks test cases.
# Usage: test.sh [--check]
set -eu
. "$(dirname "$0")/lib.sh"
tests=${VANTORLEX_TESTS-}

check() {
    check_build
    case $tests in
        *[!A-Za-z0-9_\ ]*) refuse "TESTS=$tests is no list of test names, such as TESTS=package_tests or TESTS=\"package_tests security_tests\"" ;;
    esac
}

# Each name is a test of the set that LABEL picks.
check_tests() { # LABEL
    among=""
    [ -z "$1" ] || among=" among the product's tests"
    known=$(cd "$build" && ctest -N ${1:+-L "$1"} | sed -n 's/^ *Test *#[0-9]*: //p')
    for name in $tests; do
        printf '%s\n' "$known" | grep -qx "$name" ||
            refuse "there is no test called $name$among; the tests: $(printf '%s' "$known" | tr '\n' ' ')"
    done
}

# What to build: everything for make test; for test-product the named tests'
# programs when each is one, or all that the product's tests need.
targets() {
    if [ "$verb" != test-product ]; then
        echo all dist
        return
    fi
    [ -n "$tests" ] || { echo product_tests; return; }
    all_targets=$(cd "$build" && ninja -t targets all)
    for name in $tests; do
        printf '%s\n' "$all_targets" | grep -q "^$name: " || { echo product_tests; return; }
    done
    echo "$tests"
}

main() {
    # The tests run make run too, so its packages come first, not midway.
    "$tools/setup.sh" run test
    # The tests' prefix, the small screen's (shell/tests/small_screen_test.sh)
    # and those of the tests of make run (their scripts in tests/e2e/ name
    # them); make test's copy of the sources builds too.
    if [ "$verb" = test-product ]; then
        configure 0 "$build/wineprefix" "$build/small_screen_test/wineprefix"
    else
        configure 256 "$build/wineprefix" "$build/small_screen_test/wineprefix" \
            "$build/run_command_test/wineprefix" "$build/run_interrupt_test/wineprefix"
    fi
    label=""
    [ "$verb" != test-product ] || label='^product$'
    # The list of tests as the sources have it now: CMake configures anew
    # first when they changed.
    "$tools/build-targets.sh" --quiet "$build" build.ninja
    check_tests "$label"
    # shellcheck disable=SC2046 # target names hold no spaces
    "$tools/build-targets.sh" --quiet "$build" $(targets)
    [ -z "${VANTORLEX_GTEST_FILTER-}" ] || export GTEST_FILTER="$VANTORLEX_GTEST_FILTER"
    set --
    [ -z "$label" ] || set -- -L "$label"
    # shellcheck disable=SC2086 # names of letters, digits and _ alone
    [ -z "$tests" ] || set -- "$@" -R "^($(echo $tests | tr ' ' '|'))\$"
    exec "$tools/session.sh" --xvfb --prefix "$(cached TEST_WINE_PREFIX)" --mounts-in "$build" \
        --interrupted "$verb: interrupted; its Wine programs, their Xvfb screen and its small disk were ended" \
        "$tools/run-tests.sh" "$build" "$@"
}

verb_main "$@"
