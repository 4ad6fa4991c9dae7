# Zelvo and Plimtrek: the two commands of the README, and a few helpers.
#   make run    install what is missing, build in Release and start the client from the
#               build's program folder (ARGS="--USER=... --PASSWORD=..." passes options)
#   make test   install what is missing, build with ASan + UBSan, run every test,
#               then fuzz the TRANS parser for a bounded time
#   make fuzz   build the parser fuzzer with clang and run it for FUZZ_TIME seconds
#   make bench  build in Release and run the benchmarks
#   make tsan   build with ThreadSanitizer and run the voice and audio backend tests
SHELL := /bin/bash
JOBS  := $(shell nproc)
TEST_DIR    ?= build/test
RELEASE_DIR ?= build/release
FUZZ_DIR    ?= build/fuzz
TSAN_DIR    ?= build/tsan
FUZZ_TIME   ?= 30

.PHONY: deps run test build-test fuzz release bench tsan clean

deps:
	scripts/install-deps

# The client with its translation pack and branding archive beside it in bin/.
run: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target Zelvo
	$(RELEASE_DIR)/bin/Zelvo $(ARGS)

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)
	$(MAKE) fuzz

# New inputs go to the build folder; the seeds in tests/core/fuzz_corpus/ stay as they are.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_FUZZ=ON \
	      -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target transparser_fuzz
	mkdir -p $(FUZZ_DIR)/corpus
	$(FUZZ_DIR)/tests/transparser_fuzz -max_total_time=$(FUZZ_TIME) -timeout=10 \
	      -dict=tests/core/fuzz/trans.dict $(FUZZ_DIR)/corpus tests/core/fuzz_corpus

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
