# Zelvo and Plimtrek: the two commands of the README, and a few helpers.
#   make test   install what is missing, build with ASan + UBSan, run every test
#   make bench  build in Release and run the benchmarks
SHELL := /bin/bash
JOBS  := $(shell nproc)
TEST_DIR    ?= build/test
RELEASE_DIR ?= build/release

.PHONY: deps test build-test release bench clean

deps:
	scripts/install-deps

build-test: deps
	cmake -S . -B $(TEST_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZELVO_SANITIZE=ON
	cmake --build $(TEST_DIR) -j $(JOBS)

test: build-test
	ctest --test-dir $(TEST_DIR) --output-on-failure -j $(JOBS)

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

bench: release
	$(RELEASE_DIR)/bench/zelvo_bench

clean:
	rm -rf build
