# Everything is cross-built for Windows and run under Wine; see README.md.
# Paths start from this file's folder, so `make -f path/to/Makefile` works
# from anywhere; BUILD is relative to that folder, or absolute.
ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
BUILD ?= build
# Taken as typed, as the values below are: a `$` in it is refused, not run.
build_text := $(value BUILD)
B := $(abspath $(if $(filter /%,$(build_text)),$(build_text),$(ROOT)/$(build_text)))
TOOLS := $(ROOT)/tools

# The build folder's path goes into recipes as it stands, so it may hold no
# character that a shell reads as more than a name.
comma := ,
dollar := $$
unsafe_characters := ' " ` ; & | < > ( ) [ ] { } * ? ! \ $(dollar) $(comma) \#
build_error := $(strip \
    $(if $(strip $(build_text)),,BUILD is empty: name a build folder (the default is build)))
build_error := $(or $(build_error),$(strip \
    $(if $(filter-out 1,$(words $(B)))$(strip $(foreach c,$(unsafe_characters),$(findstring $(c),$(B)))), \
        the build folder $(build_text) holds a space or a character that a shell reads: name another one)))
build_error := $(or $(build_error),$(strip \
    $(if $(filter $(ROOT),$(B)),BUILD names the source folder: name a build folder of its own)))
export VANTORLEX_BUILD_ERROR := $(build_error)
check_build = $(if $(build_error),@printf '%s: %s\n' $@ "$$VANTORLEX_BUILD_ERROR" >&2; exit 2)

# A new build folder is configured once; later builds re-configure by
# themselves when a CMakeLists.txt changes. A folder that CMake did not make
# is left alone unless it is empty: BUILD=~ must not fill a home folder.
# CMake makes CMakeFiles first and its cache last, so a first configuration
# that was interrupted leaves a folder of CMake's without a cache.
cmake_made = test -f '$(B)/CMakeCache.txt' || test -d '$(B)/CMakeFiles'
define configure
$(check_build)
@test -f '$(B)/Makefile' -a -f '$(B)/CMakeCache.txt' || { \
    test ! -d '$(B)' || $(cmake_made) || test -z "$$(ls -A '$(B)')" || \
        { printf '%s: %s\n' $@ '$(B) holds no CMakeCache.txt, so it is no build folder, and it is not empty; left alone' >&2; exit 2; }; \
    printf 'Configuring %s\n' '$(B)'; cmake -S '$(ROOT)' -B '$(B)' >/dev/null; }
endef
# Builds the given targets, or all of them; a build that changes nothing
# prints nothing.
build_targets = @$(TOOLS)/build-targets.sh '$(B)' $(1)
# A path that the build keeps in its cache, for a recipe's shell: the Wine
# prefix of tests and benchmarks, TEST_WINE_PREFIX.
cached = "$$(sed -n 's/^$(1):INTERNAL=//p' $(B)/CMakeCache.txt)"

# What users give on the command line reaches the recipes' shells only as
# environment variables, taken as typed: a quote, `;` or `$` in a file name
# is data, never a command (make itself would expand a `$` in what it exports).
# Nor do they reach the make that cmake --build starts, which would expand them.
unexport KEY IN OUT ARGS SIGN_CERT SIGN_KEY SIGN_TIMESTAMP_URL FUZZ_SECONDS BUILD
MAKEOVERRIDES :=
run: export VANTORLEX_ARGS = $(value ARGS)
seal: export VANTORLEX_KEY = $(value KEY)
seal: export VANTORLEX_IN = $(value IN)
seal: export VANTORLEX_OUT = $(value OUT)

.PHONY: all help setup build test test-product run dist seal bench fuzz clean

# A bare make builds everything, as make does, and says what comes next.
all: build
	@printf '%s\n' 'Built in $(B). Next: make run starts the launcher (a demo without a display), make test runs the tests; make help lists every command.'

define help_text
Commands (README.md says more):
  make              builds everything, then says what to run next
  make run          starts the launcher under Wine; without an X display, a demo
                    ARGS="--script FILE [--replies FILE]" runs a script of calls
  make test         builds and runs every test under Wine and Xvfb
  make test-product builds and runs the product's own tests only: the quick loop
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
endef
help: export VANTORLEX_HELP = $(help_text)
help:
	@printf '%s\n' "$$VANTORLEX_HELP"

# A command that does not exist.
.DEFAULT:
	@printf '%s\n' 'make: there is no command called $(subst ','\'',$@); make help lists them' >&2; exit 2

setup:
	@$(TOOLS)/setup.sh

build: setup
	$(configure)
	$(call build_targets)

# The tests run make run too, so its packages come first, not midway.
# tools/run-tests.sh shows a long test's steps as they happen.
test: build
	@$(TOOLS)/setup.sh run
	@exec $(TOOLS)/xvfb-session.sh --name test $(call cached,TEST_WINE_PREFIX) $(TOOLS)/run-tests.sh $(B)

# The product's own tests, unit and launcher end to end, and only what they
# need built: a developer's quick loop (see README.md).
test-product: setup
	$(configure)
	$(call build_targets,product_tests)
	@exec $(TOOLS)/xvfb-session.sh --name test $(call cached,TEST_WINE_PREFIX) $(TOOLS)/run-tests.sh $(B) -L '^product$$'

# ARGS reach the launcher, for example ARGS="--script s.jsonl --replies r.jsonl";
# they are split into words as a shell splits them, but nothing in them is run.
run:
	$(check_build)
	@$(TOOLS)/run-launcher.sh --check --args-text "$$VANTORLEX_ARGS"
	@$(TOOLS)/setup.sh run
	$(configure)
	$(call build_targets,bundle seal_package)
	@exec $(TOOLS)/run-launcher.sh '$(B)' --args-text "$$VANTORLEX_ARGS"

# SIGN_CERT and SIGN_KEY, PEM files, sign the programs in the archive, and
# SIGN_TIMESTAMP_URL has the signatures time-stamped; see README.md. They
# reach tools/make-dist.sh through the environment, byte for byte.
dist: export VANTORLEX_SIGN_CERT := $(value SIGN_CERT)
dist: export VANTORLEX_SIGN_KEY := $(value SIGN_KEY)
dist: export VANTORLEX_SIGN_TIMESTAMP_URL := $(value SIGN_TIMESTAMP_URL)
dist: setup
	@$(TOOLS)/make-dist.sh --check
	$(configure)
	@$(TOOLS)/make-dist.sh $(B)

# A demonstration tool for making test packages.
seal:
	@test -n "$$VANTORLEX_KEY" && test -n "$$VANTORLEX_IN" && test -n "$$VANTORLEX_OUT" || \
	    { echo "usage: make seal KEY=HEX IN=PLAIN_FILE OUT=PACKAGE_FILE  (KEY: 64 hex digits)" >&2; exit 2; }
	@$(TOOLS)/check-value.sh seal KEY key "$$VANTORLEX_KEY"
	@$(TOOLS)/setup.sh
	$(configure)
	$(call build_targets,seal_package)
	@$(TOOLS)/seal-package.sh '$(B)' "$$VANTORLEX_KEY" "$$VANTORLEX_IN" "$$VANTORLEX_OUT"

bench:
	@$(TOOLS)/setup.sh bench
	$(configure)
	$(call build_targets,package_decryptor_bench startup_bench empty_window bundle)
	@prefix=$(call cached,TEST_WINE_PREFIX) && \
	    exec $(TOOLS)/xvfb-session.sh --name bench "$$prefix" $(TOOLS)/run-bench.sh $(B) "$$prefix"

# FUZZ_SECONDS (default 300) of fuzzing the codec; see README.md.
fuzz: export VANTORLEX_FUZZ_SECONDS = $(value FUZZ_SECONDS)
fuzz:
	@$(TOOLS)/check-value.sh fuzz FUZZ_SECONDS seconds "$$VANTORLEX_FUZZ_SECONDS"
	@$(TOOLS)/setup.sh
	$(configure)
	@$(TOOLS)/fuzz-codec.sh $(B)

# Only a folder that CMake made: BUILD=~ must not empty a home folder. A
# test that was interrupted may have left its small disk mounted inside.
clean:
	$(check_build)
	@test ! -e '$(B)' || $(cmake_made) || \
	    { echo "clean: $(B) holds no CMakeCache.txt, so it is no build folder; left alone" >&2; exit 1; }
	@findmnt -rno TARGET | while read -r mount; do \
	    case $$mount in '$(B)'/*) umount -l "$$mount" ;; esac; done
	rm -rf '$(B)'
