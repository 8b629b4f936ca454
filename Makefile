# Everything is cross-built for Windows and run under Wine; see README.md.
# Paths start from this file's folder, so `make -f path/to/Makefile` works
# from anywhere; BUILD is relative to that folder, or absolute.
ROOT := $(patsubst %/,%,$(dir $(abspath $(lastword $(MAKEFILE_LIST)))))
BUILD ?= build
B := $(abspath $(if $(filter /%,$(BUILD)),$(BUILD),$(ROOT)/$(BUILD)))
TOOLS := $(ROOT)/tools

# A new build folder is configured once; later builds re-configure by
# themselves when a CMakeLists.txt changes.
configure = @test -f $(B)/Makefile || { echo "Configuring $(B)"; cmake -S $(ROOT) -B $(B) >/dev/null; }
# Builds the given targets, or all of them.
build_targets = @cmake --build $(B) -j$$(nproc) $(if $(1),--target $(1)) -- --no-print-directory
# A path that the build keeps in its cache, for a recipe's shell: the Wine
# prefix of tests and benchmarks, TEST_WINE_PREFIX.
cached = "$$(sed -n 's/^$(1):INTERNAL=//p' $(B)/CMakeCache.txt)"

.PHONY: setup build test run dist seal bench fuzz clean

setup:
	@$(TOOLS)/setup.sh

build: setup
	$(configure)
	$(call build_targets)

test: build
	@$(TOOLS)/xvfb-session.sh $(call cached,TEST_WINE_PREFIX) env -C $(B) ctest --output-on-failure

# ARGS reach the launcher, for example ARGS="--script s.jsonl --replies r.jsonl".
run:
	@$(TOOLS)/run-launcher.sh --check $(ARGS)
	@$(TOOLS)/setup.sh run
	$(configure)
	$(call build_targets,bundle seal_package)
	@$(TOOLS)/run-launcher.sh $(B) $(ARGS)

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
seal: setup
	@test -n '$(KEY)' && test -n '$(IN)' && test -n '$(OUT)' || \
	    { echo "usage: make seal KEY=HEX IN=PLAIN_FILE OUT=PACKAGE_FILE  (KEY: 64 hex digits)" >&2; exit 2; }
	$(configure)
	$(call build_targets,seal_package)
	@$(TOOLS)/seal-package.sh $(B) '$(KEY)' '$(IN)' '$(OUT)'

bench:
	@$(TOOLS)/setup.sh bench
	$(configure)
	$(call build_targets,package_decryptor_bench startup_bench empty_window bundle)
	@prefix=$(call cached,TEST_WINE_PREFIX) && \
	    $(TOOLS)/xvfb-session.sh "$$prefix" $(TOOLS)/run-bench.sh $(B) "$$prefix"

# FUZZ_SECONDS (default 300) of fuzzing the codec; see README.md.
fuzz: setup
	$(configure)
	@$(TOOLS)/fuzz-codec.sh $(B)

# Only a folder that CMake made: BUILD=~ must not empty a home folder.
clean:
	@test ! -e $(B) || test -f $(B)/CMakeCache.txt || \
	    { echo "clean: $(B) holds no CMakeCache.txt, so it is no build folder; left alone" >&2; exit 1; }
	rm -rf $(B)
