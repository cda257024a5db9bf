# Front door for building, testing and trying cheatlines; CMake does the work.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_OUT = $(BUILD)/demo-out.txt
# Warnings fail the build only where asked: CI sets WERROR=ON, and the
# checking targets below always do. A first build with a newer compiler that
# warns about something new still goes through.
WERROR ?= OFF

.PHONY: all build test demo install clean

all: build

build:
	@tools/install-deps
	cmake -S . -B $(BUILD) -DCHEATLINES_WERROR=$(WERROR)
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
	cmake -S . -B $(BENCH_BUILD)/portable -DCMAKE_BUILD_TYPE=Release -DCHEATLINES_TESTS=OFF \
	  -DCHEATLINES_SIMD=OFF
	cmake --build $(BENCH_BUILD)/portable -j $(JOBS) --target cheatlines
	PORTABLE_BUILD=$(BENCH_BUILD)/portable bench/run $(BENCH_BUILD)

# The portable kernel on this machine: the whole suite, the unit tests and
# the corpus replay among it, of a build without the CPU's vector kernel.
.PHONY: portable-test
PORTABLE_BUILD ?= build-portable
portable-test:
	@tools/install-deps
	cmake -S . -B $(PORTABLE_BUILD) -DCHEATLINES_SIMD=OFF -DCHEATLINES_WERROR=ON
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	ctest --test-dir $(PORTABLE_BUILD) --output-on-failure -j $(JOBS)

# Checks beyond the tests; see the README's Checking section.
.PHONY: fuzz sanitize lint
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-sanitize
LINT_BUILD ?= build-lint
FORMAT_SOURCES = $(wildcard src/*.cpp src/*.h src/scan/*.h tests/*.cpp tests/*.h fuzz/*.cpp fuzz/*.h bench/*.cpp bench/*.h)
TIDY_SOURCES = $(filter-out src/platform_win32.cpp,$(wildcard src/*.cpp fuzz/*.cpp))
# The Windows sides, checked with the compile commands of a MinGW-w64 build
# and its C++ headers.
TIDY_WINDOWS_SOURCES = src/platform_win32.cpp fuzz/fuzz_support.cpp
LINT_WINDOWS_BUILD ?= build-lint-windows

fuzz:
	@tools/install-deps clang libclang-rt-14-dev
	FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) fuzz/run

# The same with the portable kernel in place of the CPU's own.
.PHONY: fuzz-portable
fuzz-portable:
	@tools/install-deps clang libclang-rt-14-dev
	FUZZ_SIMD=OFF FUZZ_SECONDS=$(FUZZ_SECONDS) JOBS=$(JOBS) fuzz/run

sanitize:
	@tools/install-deps
	cmake -S . -B $(SANITIZE_BUILD) -DCHEATLINES_SANITIZE=ON -DCHEATLINES_WERROR=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

lint:
	@tools/install-deps clang-format clang-tidy $(MINGW)
	clang-format --dry-run -Werror $(FORMAT_SOURCES)
	cmake -S . -B $(LINT_BUILD) -DCHEATLINES_TESTS=OFF -DCHEATLINES_WERROR=ON \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	cmake -S . -B $(LINT_WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) \
	  -DCHEATLINES_TESTS=OFF -DCHEATLINES_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@echo "clang-tidy over $(TIDY_SOURCES), and as for Windows over $(TIDY_WINDOWS_SOURCES)"
	@cxx=$$(echo | $(MINGW_CXX) -x c++ -E -v - 2>&1 | sed -n 's|^ *\(/.*/include/c++\)$$|\1|p'); \
	found=$$({ printf '%s\n' $(TIDY_SOURCES) | xargs -P $(JOBS) -n 1 \
	    clang-tidy -p $(LINT_BUILD) --quiet; \
	  printf '%s\n' $(TIDY_WINDOWS_SOURCES) | xargs -P $(JOBS) -n 1 \
	    clang-tidy -p $(LINT_WINDOWS_BUILD) --quiet --extra-arg=--target=x86_64-w64-mingw32 \
	    --extra-arg=-isystem$$cxx --extra-arg=-isystem$$cxx/x86_64-w64-mingw32 \
	    --extra-arg=-isystem$$cxx/backward; } 2>&1 | grep -v 'warnings generated\.$$'); \
	if [ -n "$$found" ]; then printf '%s\n' "$$found"; echo "lint: clang-tidy has findings"; exit 1; fi
	@echo "lint: clean"

# Windows: cheatlines.exe cross-built with MinGW-w64, and the tests run under
# Wine; see the README's Windows section.
.PHONY: windows windows-test
WINDOWS_BUILD ?= build-windows
MINGW = g++-mingw-w64-x86-64-posix googletest
MINGW_CXX = x86_64-w64-mingw32-g++-posix
MINGW_TOOLCHAIN = $(CURDIR)/cmake/mingw-w64-x86_64.cmake
WINE = wine wine64
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) \
  -DCHEATLINES_WERROR=ON

windows:
	@tools/install-deps $(MINGW)
	$(WINDOWS_CONFIGURE)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS) --target cheatlines
	@x86_64-w64-mingw32-objdump -p $(WINDOWS_BUILD)/cheatlines.exe | grep 'DLL Name'

# Wine's server and its background programs outlive the programs they serve;
# started by a test, they would hold ctest's pipes open (see tools/wine-run).
# One server, detached from them, runs for the whole test run and goes at its
# end; the Wine prefix is the build's own.
windows-test:
	@tools/install-deps $(MINGW) $(WINE)
	$(WINDOWS_CONFIGURE)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)
	@export WINEPREFIX="$(abspath $(WINDOWS_BUILD))/wine"; mkdir -p "$$WINEPREFIX"; \
	wineserver -p </dev/null >/dev/null 2>&1 || true; \
	tools/wine-run "$$WINEPREFIX" cmd.exe /c exit </dev/null >/dev/null 2>&1 || true; \
	trap 'wineserver -k >/dev/null 2>&1; exit 130' INT TERM; \
	status=0; ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS) || status=$$?; \
	wineserver -k >/dev/null 2>&1 || true; exit $$status

# Release archives of the version in CMakeLists.txt, all in $(PACKAGE_BUILD)/;
# see the README's Release archives section.
.PHONY: package
PACKAGE_BUILD ?= build-package
package:
	@tools/install-deps dpkg-dev $(MINGW)
	cmake -S . -B $(PACKAGE_BUILD)/linux -DCMAKE_BUILD_TYPE=Release -DCHEATLINES_TESTS=OFF \
	  -DCHEATLINES_WERROR=$(WERROR)
	cmake --build $(PACKAGE_BUILD)/linux -j $(JOBS)
	cpack --config $(PACKAGE_BUILD)/linux/CPackConfig.cmake -B $(abspath $(PACKAGE_BUILD))
	cmake -S . -B $(PACKAGE_BUILD)/windows -DCMAKE_BUILD_TYPE=Release -DCHEATLINES_TESTS=OFF \
	  -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) -DCHEATLINES_WERROR=$(WERROR)
	cmake --build $(PACKAGE_BUILD)/windows -j $(JOBS)
	cpack --config $(PACKAGE_BUILD)/windows/CPackConfig.cmake -B $(abspath $(PACKAGE_BUILD))
	@echo "--- release archives in $(PACKAGE_BUILD)/:"
	@ls -l $(PACKAGE_BUILD)/*.tar.gz $(PACKAGE_BUILD)/*.deb $(PACKAGE_BUILD)/*.zip

clean:
	rm -rf $(BUILD)
