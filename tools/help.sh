#!/bin/sh
# make help: the commands and the values they take.
set -eu
. "$(dirname "$0")/lib.sh"

check() { :; }

main() {
    cat <<'HELP'
Commands (README.md says more):
  make              builds everything, then says what to run next (as make build)
  make run          starts the launcher under Wine; without an X display, a demo
                    ARGS="--script FILE [--replies FILE]" runs a script of calls
  make test         builds and runs every test under Wine and Xvfb
  make test-product builds and runs the product's own tests only: the quick loop
                    TESTS="package_tests ..." runs those alone (make test too),
                    GTEST_FILTER='PackageDecryptorTest.*' picks their cases
  make bench        measures the package decryptor and the start-up, draws a plot
  make dist         makes the distribution archive and its SHA-256 file
                    SIGN_CERT=cert.pem SIGN_KEY=key.pem sign its programs
  make seal KEY=HEX IN=FILE OUT=FILE
                    seals a file into an encrypted package (KEY: 64 hex digits)
  make fuzz         fuzzes the codec for FUZZ_SECONDS (a whole number; 300)
  make build        builds everything
  make clean        removes the build folder
  make help         this list
BUILD=folder picks another build folder (default build). Ctrl-C ends any of them.
HELP
}

verb_main "$@"
