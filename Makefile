# Front door: make build, make test, make demo. Everything else is CMake underneath.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps build test bench clean demo install deb package-test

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

# Runs the program on a scratch copy of examples/ and shows the listing before and after.
demo: build
	@bash tools/demo.sh $(BUILD)/vuk-zeda

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

# Installs the package into this machine, runs it from PATH on the sample area, removes it.
package-test: deb
	@bash tools/package-test.sh $(BUILD)
