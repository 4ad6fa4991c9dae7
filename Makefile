# Zelvo and Plimtrek: the two commands of the README, and a few helpers.
#   make run    install what is missing, build in Release and start the client from the
#               build's program folder (ARGS="--USER=... --PASSWORD=..." passes options)
#   make test   install what is missing, build once with clang, ASan + UBSan, -Werror and
#               fuzzing coverage, run every test (the build guards included), run the window
#               tests once more on a Release build (the compiler and flags of `make release`,
#               the build users run: a fault the sanitizers do not see shows there), then
#               run each libFuzzer target for FUZZ_TEST_TIME (10) seconds, JOBS at a time: 8
#               targets, at most 80 s of fuzzing, about 20 s on 4 cores
#   make release-window-tests  only the window tests on that Release build
#   make fuzz   the same build; each fuzz target runs for FUZZ_TIME (300) seconds
#   make bench  build in Release and run the benchmarks
#   make tsan   build with ThreadSanitizer and run the voice and audio backend tests
SHELL := /bin/bash
JOBS  := $(shell nproc)
TEST_DIR    ?= build/test
RELEASE_DIR ?= build/release
FUZZ_TEST_TIME ?= 10
FUZZ_TIME   ?= 300
TSAN_DIR    ?= build/tsan
RELEASE_TEST_DIR ?= $(RELEASE_DIR)

# ccache: the same sources in another checkout (a fresh clone, a second worktree) hit the
# cache. Paths below this folder are hashed relative to it, the build folder's own path is
# left out of the hash, and a freshly checked-out header (new file times) still counts.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1
export CCACHE_SLOPPINESS := include_file_mtime,include_file_ctime,time_macros,pch_defines

.PHONY: deps run test build-test release-window-tests fuzz release bench tsan clean

deps:
	scripts/install-deps

# The client with its translation pack and branding archive beside it in bin/.
run: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target Zelvo
	$(RELEASE_DIR)/bin/Zelvo $(ARGS)

# The test build is also the fuzz build: the fuzz targets link the tests' objects.
build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON -DZELVO_FUZZ=ON \
	      -DZELVO_WERROR=ON -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory release-window-tests
	scripts/run-fuzzers $(TEST_DIR) $(FUZZ_TEST_TIME) $(JOBS)

# In the Release build folder of `make run` and `make release`, so their objects serve
# here too: only what the window tests and the codec plug-in's tests need is built, and
# only those are registered with ctest there. Measured: about 15 CPU-minutes to build from nothing
# without ccache, about 3 when only the window code changed, 2 to run the tests.
release-window-tests: deps
	cmake -S . -B $(RELEASE_TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_TEST_FOLDERS=ui
	cmake --build $(RELEASE_TEST_DIR) -j $(JOBS) --target ui_tests zelvo_app_tests platform_gui_tests plugins_tests
	ctest --test-dir $(RELEASE_TEST_DIR) --output-on-failure -j $(JOBS)

# New inputs go to the build folder; the seeds in tests/*/fuzz/seeds/ stay as they are.
fuzz: build-test
	scripts/run-fuzzers $(TEST_DIR) $(FUZZ_TIME) $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

# The threaded parts under ThreadSanitizer; any report fails the run.
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_TSAN=ON
	cmake --build $(TSAN_DIR) -j $(JOBS) --target voice_tests platform_tests
	$(TSAN_DIR)/tests/voice_tests
	$(TSAN_DIR)/tests/platform_tests --gtest_filter='WaveBackend*'

bench: release
	$(RELEASE_DIR)/bench/zelvo_bench

clean:
	rm -rf build
