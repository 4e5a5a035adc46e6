# SPDX-FileCopyrightText: 2026 The Halvory developers
# SPDX-License-Identifier: GPL-3.0-or-later

# make run         build the program alone and start it (in a headless desktop of its own when there is no display)
# make build       build everything: the program, the tests and the package's documents
# make test        build and run the test suite, but for the big desktops
# make test-desktops  the end-to-end tests on the big desktops (GNOME Shell, KDE Plasma), installed first
# make test-asan   the test suite under AddressSanitizer + UndefinedBehaviorSanitizer
# make test-tsan   the concurrency tests under ThreadSanitizer
# make bench       build and run the benchmarks
# make fuzz        build the fuzz targets with clang and run each for FUZZ_SECONDS (60)
# make package     build the Debian package build/halvory_<version>_<arch>.deb
# make screenshots run the end-to-end tests the README shows and copy their screenshots to docs/
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 60

.PHONY: deps configure build run test test-desktops test-asan test-tsan bench fuzz format translations package screenshots

deps:
	@scripts/install-deps.sh

# The benchmarks are compiled with everything else (not run), so that they never stop building unseen.
configure: deps
	cmake -S . -B build -G Ninja -DHALVORY_BENCH=ON $(CMAKE_FLAGS) >/dev/null

build: configure
	cmake --build build -j $(JOBS)

# Only the program: its translations and icons are compiled in, the tests wait for `make test`.
run: configure
	cmake --build build -j $(JOBS) --target halvory
	scripts/run.sh build/app/halvory

test: build
	ctest --test-dir build --output-on-failure -j $(JOBS) -LE desktops

# Whole desktop sessions, one at a time: each takes the machine for a while.
test-desktops: build
	@scripts/install-deps.sh --desktops
	ctest --test-dir build --output-on-failure -L desktops

test-asan: deps
	cmake -S . -B build-asan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVORY_SANITIZE=address,undefined >/dev/null
	cmake --build build-asan -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizers/lsan.supp \
	ctest --test-dir build-asan --output-on-failure -j $(JOBS) -LE "no-asan|desktops"

test-tsan: deps
	cmake -S . -B build-tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DHALVORY_SANITIZE=thread >/dev/null
	# Only what the concurrency tests need: the rest of the tree is not run here.
	cmake --build build-tsan -j $(JOBS) --target \
	    $$(ctest --test-dir build-tsan -N -L concurrency | sed -n 's/^ *Test *#[0-9]*: //p')
	# Some tests start a bus or a child as another user from a threaded test program.
	TSAN_OPTIONS="suppressions=$(CURDIR)/tests/sanitizers/tsan.supp halt_on_error=1 die_after_fork=0" \
	ctest --test-dir build-tsan --output-on-failure -L concurrency

bench:
	@scripts/install-deps.sh --bench
	cmake -S . -B build-bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DHALVORY_BENCH=ON >/dev/null
	cmake --build build-bench -j $(JOBS)
	bench/run-all.sh build-bench

# The libraries are instrumented too, in a tree of their own; what each target found stays in it.
fuzz: deps
	cmake -S . -B build-fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++-14 -DHALVORY_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j $(JOBS) --target halvory_fuzzers
	tests/fuzz/run.sh build-fuzz $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

# The README's pictures, taken by the end-to-end tests (GNOME and Plasma among them).
screenshots: build
	@scripts/install-deps.sh --desktops
	scripts/screenshots.sh build

package: build
	cmake --build build --target package

translations: build
	cmake --build build --target update_translations
