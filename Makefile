# Front door: make build, make test. Everything else is CMake underneath.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: deps build test bench clean

deps:
	@bash tools/deps.sh

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Whole-process benchmarks with their own data; QUICK=1 uses small sizes (CI keeps the
# script working with it). Not part of test: the figures are ratios, not pass or fail.
bench: build
	QUICK='$(QUICK)' bash bench/run.sh $(BUILD)/vuk-zeda

clean:
	rm -rf $(BUILD)
