# Front door for building, testing and trying cheatlines; CMake does the work.
BUILD ?= build
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
DEMO_BUILD ?= build-demo
DEMO_OUT = $(DEMO_BUILD)/demo-out.txt
# Warnings fail the build only where asked: CI sets WERROR=ON, and the
# checking targets below always do. A first build with a newer compiler that
# warns about something new still goes through.
WERROR ?= OFF

.PHONY: all build test demo install uninstall clean

all: build

build:
	@tools/install-deps
	cmake -S . -B $(BUILD) -DCHEATLINES_WERROR=$(WERROR) -DBUILD_TESTING=ON
	cmake --build $(BUILD) -j $(JOBS)

# The completion tests drive bash with bash-completion, also interactive on
# a tmux terminal (fish and zsh too, where installed: CI installs them).
# A skipped test says why in its output, which ctest keeps in its log; the
# reasons are shown after the run.
test: build
	@tools/install-deps bash-completion tmux || echo "test: without bash-completion or tmux their tests are skipped"
	@echo "cd $(BUILD) && ctest --output-on-failure -j $(JOBS)"; status=0; \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS)) || status=$$?; \
	grep -h '^skipped: ' $(BUILD)/Testing/Temporary/LastTest.log 2>/dev/null | sort -u | sed 's/^/test: /'; \
	exit $$status

# The tool alone, in a build of its own: no tests, so no GoogleTest. It
# shows the build's progress and the demo, no more: the configuration's
# report goes to a log (shown when it fails), and make's sub-makes keep
# their folders to themselves.
QUIET_BUILD = MAKEFLAGS=--no-print-directory cmake --build
demo:
	@tools/install-deps --without-tests
	@mkdir -p $(DEMO_BUILD); echo "configuring $(DEMO_BUILD)/ (its log: $(DEMO_BUILD)/configure.log)"; \
	cmake -S . -B $(DEMO_BUILD) -DCHEATLINES_WERROR=$(WERROR) -DBUILD_TESTING=OFF \
	  >$(DEMO_BUILD)/configure.log 2>&1 || { cat $(DEMO_BUILD)/configure.log; exit 1; }
	@$(QUIET_BUILD) $(DEMO_BUILD) -j $(JOBS) --target cheatlines
	@rm -f $(DEMO_OUT)
	./$(DEMO_BUILD)/cheatlines examples/cheats.txt $(DEMO_OUT) Moonbase
	@echo "--- code lines appended to $(DEMO_OUT):"
	@cat $(DEMO_OUT)

# Both programs, their manual pages and the completions (and the README, the
# licence, the changelog and the example) into $(DESTDIR)$(PREFIX), from a
# release build of their own, without the tests. Each prefix has its own
# build folder (build-install-usr-local for /usr/local), so that a build
# made through sudo stands in no other install's way. What was installed
# is listed in that folder, one list per DESTDIR, for `make uninstall`;
# tools/install-note then tells what a shell needs to find it there.
PREFIX ?= /usr/local
INSTALL_BUILD ?= build-install$(subst /,-,$(abspath $(PREFIX)))
INSTALLED = $(INSTALL_BUILD)/installed$(subst /,-,$(if $(DESTDIR),$(abspath $(DESTDIR)))).txt
install:
	@tools/install-deps --without-tests
	@mkdir -p $(INSTALL_BUILD); echo "configuring $(INSTALL_BUILD)/ (its log: $(INSTALL_BUILD)/configure.log)"; \
	cmake -S . -B $(INSTALL_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCHEATLINES_WERROR=$(WERROR) >$(INSTALL_BUILD)/configure.log 2>&1 || \
	  { cat $(INSTALL_BUILD)/configure.log; exit 1; }
	@$(QUIET_BUILD) $(INSTALL_BUILD) -j $(JOBS) --target package-files
	@tools/installed folders "$(DESTDIR)$(PREFIX)" >$(INSTALL_BUILD)/folders-before.txt
	DESTDIR="$(DESTDIR)" cmake --install $(INSTALL_BUILD) --prefix "$(PREFIX)" --strip
	@tools/installed record $(INSTALL_BUILD)/install_manifest.txt "$(DESTDIR)" "$(PREFIX)" \
	  $(INSTALL_BUILD)/folders-before.txt $(INSTALLED)
	@tools/install-note "$(PREFIX)"

# Removes the files that `make install` with the same PREFIX and DESTDIR
# installed, as its list names them, and the folders that it made for them
# once they are empty; nothing else.
uninstall:
	@[ -f $(INSTALLED) ] || { echo "uninstall: no list of what make install put into $(DESTDIR)$(PREFIX) ($(INSTALLED))"; exit 1; }
	@tools/installed remove "$(DESTDIR)" $(INSTALLED)

# Figures only, never a verdict; see bench/README.md and CONTRIBUTING.md's
# Benchmarks section.
.PHONY: bench
BENCH_BUILD ?= build-bench
bench:
	@tools/install-deps --without-tests libbenchmark-dev || echo "bench: without libbenchmark-dev the micro-benchmarks are skipped"
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	cmake -S . -B $(BENCH_BUILD)/portable -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	  -DCHEATLINES_SIMD=OFF
	cmake --build $(BENCH_BUILD)/portable -j $(JOBS) --target cheatlines
	@set -e; if [ "$$(uname -m)" = x86_64 ]; then \
	  cmake -S . -B $(BENCH_BUILD)/sse2 -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
	    -DCHEATLINES_KERNEL=sse2; \
	  cmake --build $(BENCH_BUILD)/sse2 -j $(JOBS) --target cheatlines; fi
	PORTABLE_BUILD=$(BENCH_BUILD)/portable \
	  SSE2_BUILD=$$([ "$$(uname -m)" = x86_64 ] && echo $(BENCH_BUILD)/sse2) bench/run $(BENCH_BUILD)

# The portable kernel on this machine: the whole suite, the unit tests and
# the corpus replay among it, of a build without the CPU's vector kernel.
.PHONY: portable-test
PORTABLE_BUILD ?= build-portable
portable-test:
	@tools/install-deps
	cmake -S . -B $(PORTABLE_BUILD) -DCHEATLINES_SIMD=OFF -DCHEATLINES_WERROR=ON
	cmake --build $(PORTABLE_BUILD) -j $(JOBS)
	cd $(PORTABLE_BUILD) && ctest --output-on-failure -j $(JOBS)

# The SSE2 kernel on this machine, which picks AVX2 where it has it: the
# whole suite of a build whose programs use SSE2 whatever the CPU has.
.PHONY: sse2-test
SSE2_BUILD ?= build-sse2
sse2-test:
	@tools/install-deps
	cmake -S . -B $(SSE2_BUILD) -DCHEATLINES_KERNEL=sse2 -DCHEATLINES_WERROR=ON
	cmake --build $(SSE2_BUILD) -j $(JOBS)
	cd $(SSE2_BUILD) && ctest --output-on-failure -j $(JOBS)

# Checks beyond the tests; see CONTRIBUTING.md's Checks section.
.PHONY: fuzz sanitize lint
FUZZ_SECONDS ?= 60
SANITIZE_BUILD ?= build-sanitize
LINT_BUILD ?= build-lint
FORMAT_SOURCES = $(wildcard src/*/*.cpp src/*/*.h src/kernels/scan/*.h tests/*.cpp tests/*.h fuzz/*.cpp \
  fuzz/*.h bench/*.cpp bench/*.h)
TIDY_SOURCES = $(filter-out %_win32.cpp,$(wildcard src/*/*.cpp fuzz/*.cpp))
# The Windows sides, checked with the compile commands of a MinGW-w64 build
# and its C++ headers.
TIDY_WINDOWS_SOURCES = $(wildcard src/*/*_win32.cpp) fuzz/fuzz_support.cpp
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
	cd $(SANITIZE_BUILD) && \
	ASAN_OPTIONS=detect_leaks=1:detect_stack_use_after_return=1:strict_string_checks=1 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	ctest --output-on-failure -j $(JOBS)

lint:
	@tools/install-deps --without-tests clang-format clang-tidy $(MINGW)
	clang-format --dry-run -Werror $(FORMAT_SOURCES)
	cmake -S . -B $(LINT_BUILD) -DBUILD_TESTING=OFF -DCHEATLINES_WERROR=ON \
	  -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@# The header that the build writes with the version.
	@cmake --build $(LINT_BUILD) --target cheatlines-version >/dev/null
	cmake -S . -B $(LINT_WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) \
	  -DBUILD_TESTING=OFF -DCHEATLINES_WERROR=ON -DCMAKE_EXPORT_COMPILE_COMMANDS=ON >/dev/null
	@echo "clang-tidy over $(TIDY_SOURCES), and as for Windows over $(TIDY_WINDOWS_SOURCES)"
	@cxx=$$(echo | $(MINGW_CXX) -x c++ -E -v - 2>&1 | sed -n 's|^ *\(/.*/include/c++\)$$|\1|p'); \
	found=$$({ printf '%s\n' $(TIDY_SOURCES) | xargs -P $(JOBS) -n 1 \
	    clang-tidy -p $(LINT_BUILD) --quiet; \
	  printf '%s\n' $(TIDY_WINDOWS_SOURCES) | xargs -P $(JOBS) -n 1 \
	    clang-tidy -p $(LINT_WINDOWS_BUILD) --quiet --extra-arg=--target=x86_64-w64-mingw32 \
	    --extra-arg=-isystem$$cxx --extra-arg=-isystem$$cxx/x86_64-w64-mingw32 \
	    --extra-arg=-isystem$$cxx/backward; } 2>&1 | grep -v 'warnings generated\.$$'); \
	if [ -n "$$found" ]; then printf '%s\n' "$$found"; echo "lint: clang-tidy has findings"; exit 1; fi
	@set -e; if [ "$$(uname -m)" = x86_64 ]; then for type in Debug Release; do \
	  echo "lint: the AVX2 kernel's symbols, $$type build"; b=$(LINT_BUILD)-$$type; \
	  cmake -S . -B $$b -DCMAKE_BUILD_TYPE=$$type -DBUILD_TESTING=OFF -DCHEATLINES_WERROR=ON >/dev/null; \
	  cmake --build $$b -j $(JOBS) --target cheatlines cheatlines-games >/dev/null; \
	  objects=$$(find $$b/src -name '*.o' | tr '\n' '|'); \
	  cmake -DNm=nm "-DObjects=$$objects" -P cmake/check-kernel-isolation.cmake; done; fi
	@# The layers as each build has them (its layers.cmake), the Windows
	@# sides in the MinGW-w64 build; every header alone against its layer.
	cmake -DGraph=$(LINT_BUILD)/layers.cmake -P cmake/check-layers.cmake
	cmake -DGraph=$(LINT_WINDOWS_BUILD)/layers.cmake -P cmake/check-layers.cmake
	cmake --build $(LINT_BUILD) -j $(JOBS) --target layer_headers >/dev/null
	@echo "lint: clean"

# Windows: cheatlines.exe cross-built with MinGW-w64, and the tests run under
# Wine; see CONTRIBUTING.md's Windows section.
.PHONY: windows windows-test
WINDOWS_BUILD ?= build-windows
MINGW = g++-mingw-w64-x86-64-posix googletest
MINGW_CXX = x86_64-w64-mingw32-g++-posix
MINGW_TOOLCHAIN = $(CURDIR)/cmake/mingw-w64-x86_64.cmake
WINE = wine wine64
# WINDOWS_KERNEL=sse2 (with a WINDOWS_BUILD of its own) builds the exe with
# the SSE2 kernel in place of the CPU's best.
WINDOWS_KERNEL ?=
WINDOWS_CONFIGURE = cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN) \
  -DCHEATLINES_WERROR=ON -DCHEATLINES_KERNEL=$(WINDOWS_KERNEL)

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
	status=0; cd $(WINDOWS_BUILD) && ctest --output-on-failure -j $(JOBS) || status=$$?; \
	wineserver -k >/dev/null 2>&1 || true; exit $$status

# Linux on other CPUs: static builds with Debian's cross compilers, 64-bit
# ARM, 32-bit ARM and big-endian s390x, each with the whole suite run under
# qemu-user; see CONTRIBUTING.md. cross-test-armhf (and so on) does one CPU.
.PHONY: cross-test
CROSS = g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-s390x-linux-gnu qemu-user-static \
  googletest
CROSS_CPUS = aarch64 armhf s390x
CROSS_TOOLCHAIN_aarch64 = $(CURDIR)/cmake/aarch64-linux-gnu.cmake
CROSS_TOOLCHAIN_armhf = $(CURDIR)/cmake/arm-linux-gnueabihf.cmake
CROSS_TOOLCHAIN_s390x = $(CURDIR)/cmake/s390x-linux-gnu.cmake

cross-test: $(addprefix cross-test-,$(CROSS_CPUS))

cross-test-%:
	@tools/install-deps $(CROSS)
	@start=$$(date +%s); set -e; set -x; \
	cmake -S . -B build-$* -DCMAKE_TOOLCHAIN_FILE=$(CROSS_TOOLCHAIN_$*) -DCHEATLINES_WERROR=ON; \
	cmake --build build-$* -j $(JOBS); \
	cd build-$* && ctest --output-on-failure -j $(JOBS); \
	{ set +x; } 2>/dev/null; echo "cross-test-$*: $$(( $$(date +%s) - start )) s"

# Release archives of the version that the builds find (the tag's, or how
# far the commit is from it; see CONTRIBUTING.md), all in $(PACKAGE_BUILD)/
# with their SHA256SUMS; see CONTRIBUTING.md. For each CPU one static,
# hardened build makes both the tar.gz and the .deb, which must pass lintian
# without an error or a warning; the zip is the Windows build, and the source
# archive is `git archive` of the commit with its version written in
# (tools/pack-source, right with any git). Both programs of each build convert
# and list the example before they are packed (through qemu for the other
# CPUs, Wine for Windows), and must give what the first build gave.
# tools/pack packs the same bytes for the same commit. The builds drop a
# cross toolchain's own link flags (its static link): the options say how to
# link.
.PHONY: package
PACKAGE_BUILD ?= build-package
PACKAGE_CPUS ?= x86_64 aarch64 armhf
PACKAGE_CONFIGURE = cmake -S . -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF \
  -DCHEATLINES_WERROR=$(WERROR) -DCHEATLINES_HARDEN=ON
LINTIAN = lintian --fail-on error,warning --info

package:
	@tools/install-deps --without-tests dpkg-dev lintian qemu-user-static zip $(WINE) \
	  g++-aarch64-linux-gnu g++-arm-linux-gnueabihf g++-mingw-w64-x86-64-posix
	rm -rf $(PACKAGE_BUILD)
	@set -e; out=$(PACKAGE_BUILD); mkdir -p $$out; \
	export WINEPREFIX="$(abspath $(PACKAGE_BUILD))/wine"; \
	trap 'wineserver -k >/dev/null 2>&1 || true' EXIT; \
	example() { \
	  b=$$1; exe=$$2; shift 2; rm -f $$b/example-out.txt; \
	  "$$@" $$b/cheatlines$$exe examples/cheats.txt $$b/example-out.txt Moonbase >/dev/null; \
	  "$$@" $$b/cheatlines-games$$exe examples/cheats.txt | tr -d '\r' >$$b/example-games.txt; \
	  for f in example-out.txt example-games.txt; do \
	    [ -f $$out/$$f ] || cp $$b/$$f $$out/$$f; cmp $$b/$$f $$out/$$f; done; \
	}; \
	for cpu in $(PACKAGE_CPUS); do \
	  case $$cpu in \
	    x86_64) toolchain=; qemu=;; \
	    aarch64) toolchain=-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/aarch64-linux-gnu.cmake; \
	      qemu="qemu-aarch64-static -L /usr/aarch64-linux-gnu";; \
	    armhf) toolchain=-DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/arm-linux-gnueabihf.cmake; \
	      qemu="qemu-arm-static -L /usr/arm-linux-gnueabihf";; \
	  esac; \
	  echo "=== $$cpu: tar.gz and deb"; \
	  $(PACKAGE_CONFIGURE) -B $$out/$$cpu $$toolchain -DCMAKE_EXE_LINKER_FLAGS= -DCHEATLINES_STATIC=ON; \
	  cmake --build $$out/$$cpu -j $(JOBS) --target package-files; \
	  example $$out/$$cpu "" $$qemu; \
	  tools/pack $$out/$$cpu $$out; \
	done; \
	echo "=== win64: zip"; \
	$(PACKAGE_CONFIGURE) -B $$out/windows -DCMAKE_TOOLCHAIN_FILE=$(MINGW_TOOLCHAIN); \
	cmake --build $$out/windows -j $(JOBS) --target package-files; \
	example $$out/windows .exe tools/wine-run "$$WINEPREFIX"; \
	tools/pack $$out/windows $$out; \
	. $$out/windows/package-info; \
	if [ "$$(git rev-parse --show-toplevel 2>/dev/null)" = "$(CURDIR)" ]; then \
	  echo "=== source: the commit $$(git rev-parse --short HEAD)"; \
	  tools/pack-source $$out/cheatlines-$$version.tar.gz cheatlines-$$version; \
	else echo "=== source: not a git clone, so no source archive"; fi
	@set -e; for deb in $(PACKAGE_BUILD)/*.deb; do \
	  echo "=== lintian $$deb"; $(LINTIAN) $$deb; done
	@cd $(PACKAGE_BUILD) && LC_ALL=C sha256sum *.tar.gz *.deb *.zip >SHA256SUMS
	@echo "--- release archives in $(PACKAGE_BUILD)/, with their SHA256SUMS:"
	@cat $(PACKAGE_BUILD)/SHA256SUMS

# The archives as users get them, in Debian 11, 12 and 13 roots, and built
# again elsewhere to the same bytes; after `make package`, as root (through
# sudo otherwise). See CONTRIBUTING.md's Making a release.
.PHONY: package-test
PACKAGE_TEST_BUILD ?= build-package-test
package-test:
	@tools/install-deps --without-tests debootstrap
	JOBS=$(JOBS) tools/package-test $(PACKAGE_BUILD) $(PACKAGE_TEST_BUILD)

clean:
	rm -rf $(BUILD)
