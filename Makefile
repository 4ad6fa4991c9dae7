# Zelvo and Plimtrek: the two commands of the README, and a few helpers.
#   make run    install what is missing, build in Release and start the client from the
#               build's program folder (ARGS="--USER=... --PASSWORD=..." passes options)
#   make test   install what is missing, build with ASan + UBSan, run every test,
#               then fuzz the TRANS parser for a bounded time
#   make fuzz   build the TRANS and vCard parser fuzzers with clang and run each for
#               FUZZ_TIME seconds
#   make bench  build in Release and run the benchmarks
SHELL := /bin/bash
JOBS  := $(shell nproc)
TEST_DIR    ?= build/test
RELEASE_DIR ?= build/release
FUZZ_DIR    ?= build/fuzz
FUZZ_TIME   ?= 30

.PHONY: deps run test build-test fuzz release bench clean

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
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target transparser_fuzz vcard_fuzz
	mkdir -p $(FUZZ_DIR)/corpus $(FUZZ_DIR)/vcard_corpus
	$(FUZZ_DIR)/tests/transparser_fuzz -max_total_time=$(FUZZ_TIME) -timeout=10 \
	      -dict=tests/core/fuzz/trans.dict $(FUZZ_DIR)/corpus tests/core/fuzz_corpus
	$(FUZZ_DIR)/tests/vcard_fuzz -max_total_time=$(FUZZ_TIME) -timeout=10 \
	      $(FUZZ_DIR)/vcard_corpus tests/contacts/fuzz_corpus

release: deps
	cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release -DZELVO_BENCH=ON
	cmake --build $(RELEASE_DIR) -j $(JOBS)

bench: release
	$(RELEASE_DIR)/bench/zelvo_bench

clean:
	rm -rf build
