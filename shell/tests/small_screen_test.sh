#!/bin/sh
# The launcher's window on a laptop's screen: shell_tests' SmallScreenTest on
# a 1366x768 Xvfb screen of its own, in a Wine prefix of its own, since a
# prefix's windows go to the screen of the program that started its server
# and the tests' prefix has their large one. It ends its Wine session and its
# screen; when the tests are interrupted, their session ends both (each
# carries the run's mark).
# Usage: small_screen_test.sh SOURCE_DIR SHELL_TESTS PREFIX
set -eu

tools=$1/tools
tests=$2
prefix=$3

end_server() { [ ! -d "$prefix" ] || WINEPREFIX=$prefix wineserver -k 2>/dev/null || true; }

# shellcheck source=tools/xvfb.sh
. "$tools/xvfb.sh"
# A server left by an earlier run would still hold that run's screen.
end_server
xvfb_screen=1366x768x24
start_xvfb
status=0
VANTORLEX_SMALL_SCREEN=1 "$tools/wine-run.sh" "$prefix" "$tests" \
    --gtest_filter='SmallScreenTest.*' --gtest_color=no || status=$?
end_server
stop_xvfb
exit "$status"
