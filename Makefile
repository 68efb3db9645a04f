# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# What the program needs: the desktop program, with the page built into it, and the worker
# program beside it. Tests and benchmarks are built by `make test` alone.
RUN_TARGETS = trevamorix-desktop kerfwork

.PHONY: run test setup configure build clean

setup:
	bash scripts/setup

configure: setup
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	$(BUILD_DIR)/bin/trevamorix-desktop

test: build
	scripts/with-node bash scripts/run-tests $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
