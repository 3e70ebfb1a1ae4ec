# The everyday commands. CMake does the building; this file only keeps them short.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
FUZZ_BUILD_DIR ?= build-fuzz
FUZZ_COVERAGE_BUILD_DIR ?= build-fuzz-coverage
FUZZ_SECONDS ?= 60
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
PREFIX ?= /usr/local
CMAKE_GENERATOR ?= Ninja
WINDOWS_BUILD_DIR ?= build-windows
WINDOWS_BUILD_TYPE ?= Release
PORT ?= 27015
export CMAKE_GENERATOR
# Every folder of the project's C++ sources, for the format target and its check.
SOURCE_DIRS = core ui console stats cli tests tools bench fuzz

.PHONY: all deps package-deps test-deps configure build windows test-windows screenshots-windows test test-asan fuzz fuzz-coverage run run-marbrel screenshots bench bench-smoke install uninstall package format format-check clean

all: build

# What building and running need; package-deps adds what turning the build into the Debian
# package needs, test-deps that and what the tests and the checks need.
deps:
	scripts/install-deps

package-deps:
	scripts/install-deps --package

test-deps:
	scripts/install-deps --test

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The tests' build takes warnings for errors (a build for running or packaging does not); a build
# folder configured without that is configured again once. After the run, every case skipped is
# named with its reason (scripts/skipped-tests).
test: test-deps configure
	grep -qsx 'KESTROW_WERROR:BOOL=ON' $(BUILD_DIR)/CMakeCache.txt || cmake -S . -B $(BUILD_DIR) -DKESTROW_WERROR=ON
	cmake --build $(BUILD_DIR) -j $(JOBS)
	status=0; (cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS) -O Testing/Temporary/ctest-output.log) || status=$$?; \
	  scripts/skipped-tests $(BUILD_DIR); exit $$status

# The programs for 64-bit Windows, cross-built with mingw-w64 against Qt built once from Debian's
# source (scripts/build-qt-windows, cached outside the tree) through Qt's own toolchain file,
# with QtKeychain built against that Qt the same way (scripts/build-qtkeychain-windows), then
# $(WINDOWS_BUILD_DIR)/kestrow-<version>-windows-x64.zip and .msi. A build folder made against
# another Qt is configured afresh; one made before is configured again only for another build type
# or another QtKeychain (the build itself reruns CMake when a CMakeLists.txt changed). Only the
# programs are built here: a new folder is configured without the tests (KESTROW_TESTS=OFF),
# which test-windows turns on once.
windows:
	scripts/install-deps --windows
	qt=$$(scripts/build-qt-windows) && qt=$$(printf '%s\n' "$$qt" | tail -n 1) && \
	  keychain=$$(scripts/build-qtkeychain-windows $$qt) && keychain=$$(printf '%s\n' "$$keychain" | tail -n 1) && \
	  toolchain=$$qt/lib/cmake/Qt6/qt.toolchain.cmake && \
	  if ! grep -qsxF "CMAKE_TOOLCHAIN_FILE:FILEPATH=$$toolchain" $(WINDOWS_BUILD_DIR)/CMakeCache.txt; then \
	    rm -rf $(WINDOWS_BUILD_DIR)/CMakeCache.txt $(WINDOWS_BUILD_DIR)/CMakeFiles && \
	    cmake -S . -B $(WINDOWS_BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(WINDOWS_BUILD_TYPE) -DKESTROW_TESTS=OFF \
	      -DCMAKE_TOOLCHAIN_FILE=$$toolchain -DQT_CHAINLOAD_TOOLCHAIN_FILE=$(CURDIR)/cmake/windows/mingw-w64-x86_64.cmake \
	      -DQt6Keychain_DIR=$$keychain/lib/cmake/Qt6Keychain; \
	  elif ! grep -qsxF "CMAKE_BUILD_TYPE:STRING=$(WINDOWS_BUILD_TYPE)" $(WINDOWS_BUILD_DIR)/CMakeCache.txt || \
	       ! grep -qsE "^Qt6Keychain_DIR:[A-Z]+=$$keychain/lib/cmake/Qt6Keychain$$" $(WINDOWS_BUILD_DIR)/CMakeCache.txt; then \
	    cmake $(WINDOWS_BUILD_DIR) -DCMAKE_BUILD_TYPE=$(WINDOWS_BUILD_TYPE) -DQt6Keychain_DIR=$$keychain/lib/cmake/Qt6Keychain; \
	  fi && \
	  cmake --build $(WINDOWS_BUILD_DIR) -j $(JOBS) --target rcon marbrel rcon-testserver rcon-cli && \
	  packaging/windows/make-packages $(WINDOWS_BUILD_DIR) $$qt $$keychain

# The Windows build's tests under Wine, in a Wine prefix of this run, then the zip and the MSI end
# to end on an Xvfb display against the Linux practice server (scripts/test-windows).
test-windows: windows build
	scripts/test-windows $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

# The portable programs' windows under Wine, named as `make screenshots` names the Linux ones.
screenshots-windows: windows build
	scripts/test-windows-e2e --screenshots $(WINDOWS_BUILD_DIR)/screenshots $(WINDOWS_BUILD_DIR) $(BUILD_DIR)

# The whole suite again, built with AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan: test-deps
	cmake -S . -B $(ASAN_BUILD_DIR) -DCMAKE_BUILD_TYPE=Debug -DKESTROW_SANITIZE=ON "-DKESTROW_PROGRAMS=console;stats"
	cmake --build $(ASAN_BUILD_DIR) -j $(JOBS)
	cd $(ASAN_BUILD_DIR) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS)

# Each libFuzzer target for FUZZ_SECONDS, with its seeds and dictionary (scripts/fuzz-targets).
fuzz: test-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_FUZZ=ON "-DKESTROW_PROGRAMS=console;stats"
	cmake --build $(FUZZ_BUILD_DIR) -j $(JOBS)
	scripts/run-fuzzers $(FUZZ_BUILD_DIR)/fuzz $(FUZZ_SECONDS)

# How much of its product files each fuzz target's corpus (from make fuzz, else its seeds) runs:
# the targets built for llvm-cov, each run once over every input.
fuzz-coverage: test-deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_COVERAGE_BUILD_DIR) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTROW_FUZZ=ON -DKESTROW_FUZZ_COVERAGE=ON "-DKESTROW_PROGRAMS=console;stats"
	cmake --build $(FUZZ_COVERAGE_BUILD_DIR) -j $(JOBS)
	scripts/fuzz-coverage $(FUZZ_COVERAGE_BUILD_DIR)/fuzz $(FUZZ_BUILD_DIR)/fuzz/corpus

# The practice server listens on 127.0.0.1, port PORT (make run PORT=27016; PORT=0 lets the
# system pick one); PRACTICE="--style xash --bots 4" gives it further options. While the window
# has no address stored in $(BUILD_DIR)/bin/rcon.ini, or the one the last `make run` stored there,
# the server's is stored for it; an address saved in the window stays. Only what they run is
# built, not the tests and the benchmarks.
RUN_TARGETS = rcon marbrel rcon-testserver rcon-cli kestrow-store-address shipped_files
run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	PORT="$(PORT)" PRACTICE="$(PRACTICE)" scripts/run-console $(BUILD_DIR)/bin rcon

run-marbrel: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	PORT="$(PORT)" PRACTICE="$(PRACTICE)" scripts/run-console $(BUILD_DIR)/bin marbrel

# Every screenshots-* program writes its windows as PNG files, offscreen.
screenshots: build
	mkdir -p $(BUILD_DIR)/screenshots
	for shooter in $(BUILD_DIR)/tests/screenshots-*; do \
	  [ -f "$$shooter" ] && [ -x "$$shooter" ] || continue; \
	  QT_QPA_PLATFORM=offscreen "$$shooter" $(BUILD_DIR)/screenshots || exit 1; \
	done
	ls $(BUILD_DIR)/screenshots

# Every benchmark in bench/, offscreen, to its end without a person: one that meets a window
# asking for something fails with what it said, and one that runs past its time limit fails too.
# bench-smoke runs each in its smallest case (--smoke), every figure once, in well under a minute.
bench: build
	for benchmark in $(BUILD_DIR)/bench/bench_*; do \
	  [ -f "$$benchmark" ] && [ -x "$$benchmark" ] || continue; \
	  echo "== $$benchmark"; QT_QPA_PLATFORM=offscreen timeout 1800 "$$benchmark" || exit 1; \
	done

bench-smoke: build
	ran=0; for benchmark in $(BUILD_DIR)/bench/bench_*; do \
	  [ -f "$$benchmark" ] && [ -x "$$benchmark" ] || continue; \
	  echo "== $$benchmark --smoke"; QT_QPA_PLATFORM=offscreen timeout 120 "$$benchmark" --smoke || exit 1; \
	  ran=$$((ran + 1)); \
	done; [ $$ran -gt 0 ] || { echo "no benchmark in $(BUILD_DIR)/bench" >&2; exit 1; }

install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# Removes what the last `make install` put in place, as its manifest lists it.
uninstall:
	cmake -D MANIFEST=$(abspath $(BUILD_DIR))/install_manifest.txt -P packaging/uninstall.cmake

# build/kestrow_<version>_<architecture>.deb; scripts/check-package checks it.
package: package-deps build
	cmake --build $(BUILD_DIR) --target package

format: test-deps
	find $(SOURCE_DIRS) -name '*.cpp' -o -name '*.h' | xargs -r clang-format -i

# Fails, naming each file and line, where a source file is not as `make format` leaves it.
format-check: test-deps
	find $(SOURCE_DIRS) -name '*.cpp' -o -name '*.h' | xargs -r clang-format --dry-run --Werror

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR) $(FUZZ_BUILD_DIR) $(FUZZ_COVERAGE_BUILD_DIR)
