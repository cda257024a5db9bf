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

clean:
	rm -rf $(BUILD)
