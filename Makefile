# Entry points for people and CI. Each target configures its build folder when needed.
#   make run       build only what it runs (no tests, benchmarks or fuzz targets), then start
#                  the simulated REAPER with the extension and the sample algorithms pack, and
#                  press a fixed sequence of keys in the sample project; then the community client,
#                  opened by the extension's command, signs in to the test community service and
#                  plays chess with a second user's client (sim/run/qev-client-run)
#   make try-client  the test community service and the simulated REAPER with the community
#                  client open in a window of this display, signed in to that service, for
#                  trying the client by hand (scripts/try-client.sh; TRY_MINUTES, default 60)
#   make test      every test, built with clang under AddressSanitizer and UndefinedBehaviorSanitizer
#                  (the build folder holds the fuzz targets too); `make sanitize` is the same
#   make release-test  every test of the optimised GCC build that `make run` uses
#   make release-run-test  of that build, only what `make run` builds, its transcripts' tests
#                  (e2e_run_tests, headless and on a display) and the benchmark programs (built,
#                  not run): what CI checks of the build a newcomer's first command makes
#   make tsan      the tests that start threads, under ThreadSanitizer (clang)
#   make fuzz      every fuzz target for FUZZ_SECONDS each (clang, libFuzzer), or for
#                  FUZZ_TOTAL_SECONDS in all, shared among the targets over the processors
#   make bench     every benchmark program
#   make windows   both libraries and qev-sim cross-built for 32-bit Windows (MinGW-w64), then
#                  their tests under Wine (scripts/install-windows-deps.sh installs the tools);
#                  where Wine cannot run 32-bit programs, the tests run from a 64-bit build
#   make windows64 every test of the Windows build cross-built for 64-bit Windows, under Wine
BUILD        ?= build
ASAN_BUILD   ?= build-asan
TSAN_BUILD   ?= build-tsan
WIN_BUILD    ?= build-win
WIN64_BUILD  ?= build-win64
FUZZ_SECONDS ?= 20
JOBS         ?= $(shell nproc)
# The tests wait on their displays, screen readers, services and children a quarter of their
# time: one test more than processors keeps them busy (on two otherwise idle processors the whole
# suite ran in 289 s instead of 312 s).
CTEST_JOBS   ?= $(shell echo $$(( $(JOBS) + 1 )))
QEV_WERROR   ?= OFF
CMAKE_FLAGS  ?=

.PHONY: all build run try-client test release-test release-run-test sanitize tsan fuzz bench windows windows64 clean

all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DQEV_WERROR=$(QEV_WERROR) $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

# The extension in the simulated REAPER with the sample algorithms pack of examples/pack and the
# sample project examples/sample.RPP. qev-sim installs the pack into a scratch resource folder in
# the build folder (examples/ is only read), merges its keymap into REAPER's key bindings, compiles
# the pack from its sources as an author's pack is compiled, and presses RUN_KEYS: each key is a
# "key" line followed by what the extension said ("speech:" lines, heard too where
# speech-dispatcher runs). A second start runs the compiled program with the sources removed.
EXAMPLES      = examples
RUN_RESOURCES = $(BUILD)/run-resources
RUN_KEYS      = pause:1000 Down Down Up Up Right Right Left Space pause:2000 Space Ctrl+Right \
                Ctrl+Right Ctrl+Left F5 Up pause:150 Enter F6 Tab Up pause:150 Escape pause:150 F6 \
                Tab pause:150 Escape
RUN_AGAIN_KEYS = pause:500 Down Right F5 Up F5 Escape
QEV_SIM_RUN   = $(BUILD)/sim/reaper/qev-sim --plugin $(BUILD)/extension/libreaper_qev.so \
                --exe-path $(BUILD)/extension/tolk_speechd --resource-path $(RUN_RESOURCES) \
                --project $(EXAMPLES)/sample.RPP --run-ms 100
#
# Then the client: qev-client-run starts the test community service; the extension's command
# opens the client in the simulated REAPER (a window of this display where there is one), Alice
# signs in with the code the service sent and opens a chess room, and Bob, a second client
# process (the client driver), joins it; they play the four-move mate. Every line a user is told
# is printed with the user's name ("Alice: White to move"), and "- " lines say what they do.
#
# Only the programs and libraries the run starts are built: the simulated REAPER, the extension,
# the screen-reader libraries (the extension's and the client's), the client library, the test
# service, the client driver and qev-client-run; the client's window module where a display is.
RUN_TARGETS = qev-sim reaper_qev Tolk Tolk32 qev-x86 qev-service qev-client-driver qev-client-run \
              $(if $(DISPLAY),qev_ui_qt)
run: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	rm -rf $(RUN_RESOURCES)
	mkdir -p $(RUN_RESOURCES)/Qev/languages
	cp extension/resources/languages/en.lng $(RUN_RESOURCES)/Qev/languages/
	$(QEV_SIM_RUN) --pack $(EXAMPLES)/pack --keys "$(RUN_KEYS)"
	$(QEV_SIM_RUN) --without-sources --keys "$(RUN_AGAIN_KEYS)"
	$(BUILD)/sim/run/qev-client-run $(if $(DISPLAY),--display) $(BUILD)/client-run

TRY_MINUTES ?= 60
try-client: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target qev-service qev-sim reaper_qev qev-x86 Tolk qev_ui_qt
	scripts/try-client.sh $(BUILD) $(TRY_MINUTES)

release-test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

release-run-test: $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS) qev_ui_qt e2e_run_tests qev_benchmarks
	cd $(BUILD) && ctest --output-on-failure -j $(CTEST_JOBS) -R '^e2e_run_tests'

$(ASAN_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQEV_WERROR=$(QEV_WERROR) -DQEV_SANITIZE=address,undefined -DQEV_BUILD_FUZZ=ON \
	  -DQEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

# The sanitizers find what a plain run of the same tests would miss, so the tests run once, here.
# The leak checker's own bookkeeping of dynamic TLS misreads a block that happens to sit 16 bytes
# into a page (the TLS of libraries loaded with libcurl) and crashes at exit, about one run in
# sixty under load; without it the blocks are still scanned as the heap they live in.
test: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:intercept_tls_get_addr=0 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan.supp ctest --output-on-failure -j $(CTEST_JOBS)

sanitize: test

$(TSAN_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug \
	  -DQEV_WERROR=$(QEV_WERROR) -DQEV_SANITIZE=thread -DQEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

# Only the tests labelled "threads" run here: they are the ones that start threads. Only their
# programs are built.
tsan: $(TSAN_BUILD)/build.ninja
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target qev_threads_tests
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(CTEST_JOBS) -L threads

fuzz: $(ASAN_BUILD)/build.ninja
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	scripts/run-fuzz.sh $(ASAN_BUILD) $(FUZZ_SECONDS)

bench: build
	scripts/run-bench.sh $(BUILD)

$(WIN_BUILD)/build.ninja:
	cmake -S . -B $(WIN_BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/i686-w64-mingw32-posix.cmake \
	  -DQEV_WERROR=$(QEV_WERROR) -DQEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

# Where the kernel runs no 32-bit programs, Wine cannot run the 32-bit build: its DLLs' imports are
# checked, and every test of the Windows build (the layers' test programs and tests/windows) runs
# from a 64-bit build of the same sources instead.
# Where Wine runs no 32-bit programs the 32-bit build makes the libraries and the programs whose
# imports are checked, not the test programs: they could not run, and the 64-bit build makes them.
WIN_PE_TARGETS = reaper_qev qev-x86 qev-sim qev_hook_probe standin_nvda qev_client_games
windows: $(WIN_BUILD)/build.ninja
	if /usr/lib/wine/wine --version >/dev/null 2>&1; then cmake --build $(WIN_BUILD) -j $(JOBS); \
	else cmake --build $(WIN_BUILD) -j $(JOBS) --target $(WIN_PE_TARGETS); fi
	JOBS=$(JOBS) scripts/run-windows-tests.sh $(WIN_BUILD)
	if ! /usr/lib/wine/wine --version >/dev/null 2>&1; then $(MAKE) windows64; fi
	@if /usr/lib/wine/wine --version >/dev/null 2>&1; then \
	  echo "make windows: every Windows test ran from the 32-bit build ($(WIN_BUILD)) under 32-bit Wine"; \
	else \
	  echo "make windows: this machine runs no 32-bit programs: the 32-bit DLLs were built and their" \
	       "imports checked, and every Windows test ran from the 64-bit fall-back build ($(WIN64_BUILD))"; \
	fi

# Every test of the Windows build from a 64-bit build, under 64-bit Wine.
$(WIN64_BUILD)/build.ninja:
	QEV_MINGW_TRIPLET=x86_64-w64-mingw32 scripts/build-windows-libs.sh
	cmake -S . -B $(WIN64_BUILD) -G Ninja \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/x86_64-w64-mingw32-posix.cmake \
	  -DQEV_WERROR=$(QEV_WERROR) -DQEV_BUILD_BENCH=OFF $(CMAKE_FLAGS)

windows64: $(WIN64_BUILD)/build.ninja
	cmake --build $(WIN64_BUILD) -j $(JOBS)
	JOBS=$(JOBS) scripts/run-windows-tests.sh $(WIN64_BUILD)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(WIN_BUILD) $(WIN64_BUILD)
