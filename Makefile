# make test   installs what is missing, builds and runs every test
# make run    builds the demo build and starts it
# make bench  builds and runs the benchmarks
BUILD      ?= build
DEMO_BUILD ?= build-demo
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=

.PHONY: deps configure build test bench run clean

deps:
	scripts/deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300

bench: build
	$(BUILD)/bench/core_bench
	$(BUILD)/bench/sync/sync_bench
	$(BUILD)/bench/store/store_bench

run: deps
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DZEPHLOW_DEMO=ON -DZEPHLOW_BUILD_TESTS=OFF -DZEPHLOW_BUILD_BENCH=OFF
	cmake --build $(DEMO_BUILD) -j $(JOBS)
	@if [ -x $(DEMO_BUILD)/app/zephlow ]; then exec $(DEMO_BUILD)/app/zephlow; \
	else echo "The application itself is not built yet: only the core library exists so far."; fi

clean:
	rm -rf $(BUILD) $(DEMO_BUILD)
