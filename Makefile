# Front door: make build, make test, make demo. Everything else is CMake underneath.
BUILD ?= build
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local

.PHONY: deps build program test bench clean demo install uninstall deb package-test test-asan \
	test-tsan fuzz

# Whether the test suite can be built here: make demo and make install need no test library.
TESTING = $(shell dpkg-query -W -f='$${Status}' libgtest-dev 2>/dev/null | \
	grep -q 'install ok installed' && echo ON || echo OFF)
CONFIGURE = cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

# The packages of tools/packages.txt that building and testing need.
deps:
	@bash tools/deps.sh build test

build: deps
	$(CONFIGURE) -DBUILD_TESTING=ON >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# The program and its manual page alone, quietly: the build's output is shown only when it
# fails.
program:
	@bash tools/deps.sh build
	@mkdir -p $(BUILD)
	@{ $(CONFIGURE) -DBUILD_TESTING=$(TESTING) && \
	  cmake --build $(BUILD) -j $(JOBS) --target vuk-zeda man_page; } >$(BUILD)/program.log 2>&1 || \
	  { cat $(BUILD)/program.log; echo "The build failed; its output is above." >&2; exit 1; }

# Every test; then how many were skipped and why.
test: build
	@status=0; (cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	  bash tools/test-summary.sh $(BUILD); exit $$status

# Whole-process benchmarks with their own data; QUICK=1 uses small sizes (CI keeps the
# script working with it). Not part of test: the figures are ratios, not pass or fail.
bench: build
	@bash tools/deps.sh bench
	QUICK='$(QUICK)' bash bench/run.sh $(BUILD)/vuk-zeda

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD)

# The whole suite again under AddressSanitizer and UndefinedBehaviorSanitizer, in a build
# directory of its own so the plain build stays as it is; the tests labelled slow (the
# two-minute extractor time limit) already ran once in `make test`.
ASAN_BUILD ?= build-asan
test-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVZ_SANITIZE=ON >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 ctest --output-on-failure -j $(JOBS) -LE slow

# The suite again under ThreadSanitizer, in a build directory of its own, without the slow
# label: the extraction workers, their queue and the tools they start.
TSAN_BUILD ?= build-tsan
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVZ_TSAN=ON >/dev/null
	cmake --build $(TSAN_BUILD) -j $(JOBS)
	cd $(TSAN_BUILD) && TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 \
	  ctest --output-on-failure -j $(JOBS) -LE slow

# Each libFuzzer target under tests/fuzz for FUZZ_SECONDS, from the seeds in tests/fuzz/seeds.
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60
fuzz:
	@bash tools/deps.sh build fuzz
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DVZ_FUZZ=ON -DBUILD_TESTING=OFF >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target vz_fuzzers
	bash tools/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

# Runs the program on a scratch copy of examples/ and shows the listing before and after,
# plainly and with --tidy --diz.
demo: program
	@bash tools/demo.sh $(BUILD)/vuk-zeda

# The stripped program, its manual page and the licence; nothing else.
install: program
	cmake --install $(BUILD) --prefix $(PREFIX) --strip --component program
	cmake --install $(BUILD) --prefix $(PREFIX) --component licence

uninstall:
	rm -f $(PREFIX)/bin/vuk-zeda $(PREFIX)/share/man/man1/vuk-zeda.1.gz \
	  $(PREFIX)/share/doc/vuk-zeda/LICENSE
	rmdir $(PREFIX)/share/doc/vuk-zeda 2>/dev/null || true

deb: build
	@bash tools/deps.sh deb
	cd $(BUILD) && rm -f vuk-zeda_*_amd64.deb && cpack -G DEB

# Installs the package into this machine, runs it from PATH on the sample area, removes it.
package-test: deb
	@bash tools/package-test.sh $(BUILD)
