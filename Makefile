# make test   installs what is missing, builds and runs every test, then
#             builds the demo build's program and runs the tests it changes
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

# The demo build differs only in its build info: only the program and the
# developer-mode tests are built and run there.
DEMO_TARGETS = zephlow devmodes_tests devmodes_desktop_tests

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DZEPHLOW_DEMO=ON -DZEPHLOW_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	ctest --test-dir $(DEMO_BUILD) -L devmodes --output-on-failure -j $(JOBS) --timeout 300

bench: build
	$(BUILD)/bench/core_bench
	$(BUILD)/bench/sync/sync_bench
	$(BUILD)/bench/store/store_bench
	$(BUILD)/bench/ui/ui_bench
	$(BUILD)/bench/share/share_bench
	$(BUILD)/bench/screens/overview_bench
	$(BUILD)/bench/screens/activity_bench

run: deps
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DZEPHLOW_DEMO=ON -DZEPHLOW_BUILD_BENCH=OFF $(CMAKE_ARGS)
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target zephlow
	exec $(DEMO_BUILD)/app/shell/zephlow

clean:
	rm -rf $(BUILD) $(DEMO_BUILD)
