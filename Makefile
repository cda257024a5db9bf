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

clean:
	rm -rf $(BUILD)
