# The two commands of the README: `make run` and `make test`.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)
# What the program needs: the desktop program, with the page built into it, and the worker
# program beside it. Tests and benchmarks are built by `make test` alone.
RUN_TARGETS = trevamorix-desktop kerfwork
CONFIGURE = cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
# `make run` installs no test framework, so a build directory it configures first leaves the
# tests out; one that `make test` has configured keeps them.
RUN_TESTING = $(if $(wildcard $(BUILD_DIR)/CMakeCache.txt),,-DBUILD_TESTING=OFF)

.PHONY: run test setup setup-run configure configure-run build clean

# What building and running the program needs.
setup-run:
	bash scripts/setup run

# That, and what the tests need.
setup:
	bash scripts/setup test

configure-run: setup-run
	$(CONFIGURE) $(RUN_TESTING)

configure: setup
	$(CONFIGURE) -DBUILD_TESTING=ON

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: configure-run
	cmake --build $(BUILD_DIR) -j $(JOBS) --target $(RUN_TARGETS)
	$(BUILD_DIR)/bin/trevamorix-desktop

test: build
	scripts/with-node bash scripts/run-tests $(BUILD_DIR)

clean:
	rm -rf $(BUILD_DIR)
