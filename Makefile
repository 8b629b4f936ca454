# Everything is cross-built for Windows and run under Wine; see README.md.
# The makefiles read so far, this one last: where the scripts are (command).
makefiles := $(MAKEFILE_LIST)

# The commands: the one list of them. make help prints the #: lines above
# each, and the goal check takes the names from here (tools/lib.sh). Each is
# the script of its name in tools/, which checks every goal and value given
# before it does any work; make only dispatches to it.
#: builds everything, then says what to run next (a bare make too)
build: FORCE ; $(command)
#: starts the launcher under Wine; without an X display, a demo
#: ARGS="--script FILE [--replies FILE]" runs a script of calls
run: FORCE ; $(command)
#: builds and runs every test under Wine and Xvfb
test: FORCE ; $(command)
#: builds and runs the product's own tests only: the quick loop
#: TESTS="package_tests ..." runs those alone (make test too),
#: GTEST_FILTER='PackageDecryptorTest.*' picks their cases
test-product: FORCE ; $(command)
#: measures the package decryptor and the start-up, draws a plot
bench: FORCE ; $(command)
#: makes the distribution archive and its SHA-256 file
#: SIGN_CERT=cert.pem SIGN_KEY=key.pem sign its programs
dist: FORCE ; $(command)
#: seals a file into an encrypted package, to make test packages:
#: KEY=HEX (64 hex digits) IN=FILE OUT=FILE
seal: FORCE ; $(command)
#: fuzzes the codec for FUZZ_SECONDS (a whole number; 300)
fuzz: FORCE ; $(command)
#: removes the build folder
clean: FORCE ; $(command)
#: this list
help: FORCE ; $(command)

# The values the commands take. Each reaches the scripts as typed, through
# the environment, as VANTORLEX_NAME: make expands nothing in it and no
# shell parses it. BUILD is relative to this file's folder, or absolute.
values := BUILD ARGS KEY IN OUT SIGN_CERT SIGN_KEY SIGN_TIMESTAMP_URL SOURCE_DATE_EPOCH \
          FUZZ_SECONDS TESTS GTEST_FILTER
BUILD ?= build

.DEFAULT_GOAL := build
.NOTPARALLEL:
.PHONY: FORCE all
FORCE:
all: build
# A goal that is no command, alone: the goal check says so.
.DEFAULT: ; $(call command,goals)

# The script of the command (or NAME) from the folder of this file, which
# the names of the makefiles read show: they are one text, in which a space
# separates names and may be part of one, so this file is the longest tail
# of it that names a file. No shell parses that text, nor the folder.
command = @makefile=$$VANTORLEX_MAKEFILES; \
    while [ ! -f "$$makefile" ] && [ "$${makefile\#* }" != "$$makefile" ]; do makefile=$${makefile\#* }; done; \
    case $$makefile in /*) ;; *) makefile=./$$makefile ;; esac; \
    VANTORLEX_ROOT=$$(cd "$${makefile%/*}" && pwd) || exit; export VANTORLEX_ROOT; \
    exec "$$VANTORLEX_ROOT/tools/$(or $1,$@).sh"
export VANTORLEX_MAKEFILES := $(makefiles)
export VANTORLEX_GOALS = $(value MAKECMDGOALS)
export VANTORLEX_VALUES := $(values)
$(foreach name,$(values),$(eval export VANTORLEX_$(name) = $$(value $(name))))
# make would export a value given on the command line after expanding it, a
# `$(shell ...)` in it included, and hand it to any make below in MAKEFLAGS.
given := $(strip $(foreach name,$(.VARIABLES),$(if $(filter command line,$(origin $(name))),$(name))))
unexport $(given)
export VANTORLEX_GIVEN := $(given)
MAKEOVERRIDES :=
