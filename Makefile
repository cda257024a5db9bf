# Front door for building, testing and trying cheatlines; CMake does the work.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_OUT = $(BUILD)/demo-out.txt

.PHONY: all build test demo install clean

all: build

build:
	@tools/install-deps
	cmake -S . -B $(BUILD) -DCHEATLINES_WERROR=ON
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

demo: build
	@rm -f $(DEMO_OUT)
	./$(BUILD)/cheatlines examples/cheats.txt $(DEMO_OUT) Moonbase
	@echo "--- code lines appended to $(DEMO_OUT):"
	@cat $(DEMO_OUT)

install: build
	cmake --install $(BUILD)

# Figures only, never a verdict; see the README's Benchmarks section.
.PHONY: bench
BENCH_BUILD ?= build-bench
bench:
	@tools/install-deps libbenchmark-dev || echo "bench: without libbenchmark-dev the micro-benchmarks are skipped"
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DCHEATLINES_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bench/run $(BENCH_BUILD)

# Checks beyond the tests; see the README's Checking section.
.PHONY: fuzz sanitize lint
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-sanitize
LINT_BUILD ?= build-lint
FORMAT_SOURCES = $(wildcard src/*.cpp src/*.h tests/*.cpp tests/*.h fuzz/*.cpp fuzz/*.h bench/*.cpp bench/*.h)
MINGW_CXX_INCLUDE = $(wildcard /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++ \
  /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++/x86_64-w64-mingw32)
TIDY_SOURCES = $(filter-out src/platform_win32.cpp,$(wildcard src/*.cpp fuzz/*.cpp))

fuzz:
	@tools/install-deps clang libclang-rt-14-dev
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) fuzz/run

sanitize:
	@tools/install-deps
	cmake -S . -B $(SANITIZE_BUILD) -DCHEATLINES_SANITIZE=ON -DCHEATLINES_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

lint:
	@tools/install-deps clang-format clang-tidy g++-mingw-w64-x86-64-posix
	clang-format --dry-run -Werror $(FORMAT_SOURCES)
	cmake -S . -B $(LINT_BUILD) -DCHEATLINES_TESTS=OFF -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@echo "clang-tidy over $(TIDY_SOURCES)"
	@found=$$(printf '%s\n' $(TIDY_SOURCES) | xargs -P $(JOBS) -n 1 \
	  clang-tidy -p $(LINT_BUILD) --quiet 2>&1 | grep -v 'warnings generated\.$$'); \
	if [ -n "$$found" ]; then printf '%s\n' "$$found"; echo "lint: clang-tidy has findings"; exit 1; fi
	@echo "clang-tidy over src/platform_win32.cpp (MinGW-w64 headers)"
	@found=$$(clang-tidy --quiet src/platform_win32.cpp -- --target=x86_64-w64-mingw32 -std=c++20 \
	  -Isrc $(addprefix -isystem ,$(MINGW_CXX_INCLUDE)) 2>&1 | grep -v 'warnings generated\.$$'); \
	if [ -n "$$found" ]; then printf '%s\n' "$$found"; echo "lint: clang-tidy has findings"; exit 1; fi
	@echo "lint: clean"

clean:
	rm -rf $(BUILD)
