# Everything is cross-built for Windows and run under Wine; see README.md.
BUILD ?= build
XVFB := xvfb-run -a -s '-screen 0 3840x2160x24'

.PHONY: setup configure build test run bench fuzz clean

setup:
	@tools/setup.sh

configure: setup
	@cmake -S . -B $(BUILD) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake >/dev/null

build: configure
	@cmake --build $(BUILD) -j$$(nproc)

test: build
	@WINEPREFIX=$(CURDIR)/$(BUILD)/wineprefix wineserver -k 2>/dev/null || true
	@$(XVFB) ctest --test-dir $(BUILD) --output-on-failure

# Benchmarks share the tests' prefix; windows need a Wine session started
# under Xvfb, hence the wait between the two.
WINDOWS_BUILD := Z:$(subst /,\,$(CURDIR)/$(BUILD))
bench: build
	@tools/wine-run.sh --fixed-serial $(CURDIR)/$(BUILD)/wineprefix $(BUILD)/bin/package_decryptor_bench.exe
	@WINEPREFIX=$(CURDIR)/$(BUILD)/wineprefix wineserver -w
	@$(XVFB) tools/wine-run.sh --fixed-serial $(CURDIR)/$(BUILD)/wineprefix $(BUILD)/bin/startup_bench.exe \
	    '$(WINDOWS_BUILD)\bundle\vantorlex_launcher.exe' '$(WINDOWS_BUILD)\bin\empty_window.exe' 2>&1 | grep -v '^X connection'

# FUZZ_SECONDS (default 300) of fuzzing the codec; see README.md.
fuzz: configure
	@tools/fuzz-codec.sh $(BUILD)

# ARGS are passed to the launcher, for example ARGS="--script s.jsonl --replies r.jsonl".
run: build
	@tools/run-launcher.sh $(BUILD) $(ARGS)

clean:
	rm -rf $(BUILD)
