# The everyday commands. CMake does the building; this file only keeps them short.
BUILD_DIR ?= build
ASAN_BUILD_DIR ?= build-asan
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_GENERATOR ?= Ninja
export CMAKE_GENERATOR

.PHONY: all deps configure build test run run-marbrel screenshots bench format clean

all: build

deps:
	scripts/install-deps

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)

configure: deps $(BUILD_DIR)/CMakeCache.txt

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)

run: build
	scripts/run-console $(BUILD_DIR)/bin rcon

run-marbrel: build
	scripts/run-console $(BUILD_DIR)/bin marbrel

# Every screenshots-* program writes its windows as PNG files, offscreen.
screenshots: build
	mkdir -p $(BUILD_DIR)/screenshots
	for shooter in $(BUILD_DIR)/tests/screenshots-*; do \
	  [ -f "$$shooter" ] && [ -x "$$shooter" ] || continue; \
	  QT_QPA_PLATFORM=offscreen "$$shooter" $(BUILD_DIR)/screenshots || exit 1; \
	done
	ls $(BUILD_DIR)/screenshots

bench: build
	for benchmark in $(BUILD_DIR)/bench/bench_*; do \
	  [ -f "$$benchmark" ] && [ -x "$$benchmark" ] || continue; \
	  echo "== $$benchmark"; QT_QPA_PLATFORM=offscreen "$$benchmark" || exit 1; \
	done

format:
	find core console stats tests tools bench fuzz -name '*.cpp' -o -name '*.h' 2>/dev/null | xargs -r clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_BUILD_DIR)
