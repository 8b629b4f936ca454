# Everything is cross-built for Windows and run under Wine; see README.md.
# Each command is the script of its name in tools/, which checks every goal
# and value given before it does any work; make only dispatches to them.
verbs := build run test test-product bench dist seal fuzz clean help
# The values the commands take. Each reaches the scripts as typed, through
# the environment, as VANTORLEX_NAME: make expands nothing in it and no
# shell parses it. BUILD is relative to this file's folder, or absolute.
values := BUILD ARGS KEY IN OUT SIGN_CERT SIGN_KEY SIGN_TIMESTAMP_URL SOURCE_DATE_EPOCH \
          FUZZ_SECONDS TESTS GTEST_FILTER
BUILD ?= build

.DEFAULT_GOAL := build
.NOTPARALLEL:
.PHONY: all $(verbs)
all: build
$(verbs):
	@exec "$$VANTORLEX_ROOT/tools/$@.sh"
# A goal that is no command, alone: the goal check says so.
.DEFAULT:
	@exec "$$VANTORLEX_ROOT/tools/goals.sh"

export VANTORLEX_ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
export VANTORLEX_VERBS := all $(verbs)
export VANTORLEX_VALUES := $(values)
export VANTORLEX_GOALS = $(value MAKECMDGOALS)
$(foreach name,$(values),$(eval export VANTORLEX_$(name) = $$(value $(name))))
# make would export a value given on the command line after expanding it, a
# `$(shell ...)` in it included, and hand it to any make below in MAKEFLAGS.
given := $(strip $(foreach name,$(.VARIABLES),$(if $(filter command line,$(origin $(name))),$(name))))
unexport $(given)
export VANTORLEX_GIVEN := $(given)
MAKEOVERRIDES :=
