# make test   installs what is missing, builds and runs every test, then
#             builds the demo build's program and runs the tests it changes,
#             then runs the checked builds (make sanitize)
# make sanitize  every test program but the screenshot mode's, with their
#             desktop variants and the program they run, built with
#             AddressSanitizer and UndefinedBehaviorSanitizer (leaks
#             included), and the parallel readers' tests with
#             ThreadSanitizer, each in a folder of its own
# make run    installs the packages building needs (as make install does:
#             no test or benchmark tools), builds the demo build and starts it
# make bench  builds and runs the benchmarks
# make install   installs the packages building needs, builds the program
#             in build-install/ and installs it, stripped, with its desktop
#             entry and icon under PREFIX (default ~/.local)
# make uninstall removes what make install put under PREFIX
BUILD      ?= build
DEMO_BUILD ?= build-demo
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
INSTALL_BUILD ?= build-install
JOBS       ?= $(shell nproc)
CMAKE_ARGS ?=
# The prefix reaches the install recipes through the environment, taken as
# given ($(value) keeps a "$" in it from being read by make): a quote, a
# backtick or a dollar in it stays a plain character of the path.
ifeq ($(origin PREFIX),undefined)
export ZEPHLOW_PREFIX := $(HOME)/.local
else
export ZEPHLOW_PREFIX := $(value PREFIX)
endif
# Exported as given, a PREFIX from the command line would be expanded by make
# for each recipe's environment, running any $(shell ...) in it.
unexport PREFIX
# The demo build compiles the same units as the main build: with paths made
# relative and the build folder left out of the hash, ccache serves them.
export CCACHE_BASEDIR   ?= $(CURDIR)
export CCACHE_NOHASHDIR ?= 1
# CI builds carry line tables only, still enough for a report's file and
# line: full debug info costs about a quarter of the compile time.
# They also compile each target's files as one unit (a unity build): the Qt
# and GoogleTest headers, over half of a unit's time, are then read once a
# target. Developer builds keep a unit per file, which rebuilds one edit
# quickly and still fails a file that misses an include.
ifeq ($(CI),true)
UNITY_ARGS = -DCMAKE_UNITY_BUILD=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=0
MAIN_ARGS = "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG" $(UNITY_ARGS)
else
UNITY_ARGS = -DCMAKE_UNITY_BUILD=OFF
MAIN_ARGS = "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g -DNDEBUG" $(UNITY_ARGS)
endif

.PHONY: deps configure build test sanitize bench run install uninstall clean

deps:
	scripts/deps

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(MAIN_ARGS) $(CMAKE_ARGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# The demo build differs only in its build info: only the program and the
# developer-mode tests are built and run there. The screenshot mode's program
# test runs once, in the main build: it draws every picture twice.
DEMO_TARGETS = zephlow devmodes_tests devmodes_desktop_tests devmodes_walk_tests

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) --timeout 300
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DZEPHLOW_DEMO=ON -DZEPHLOW_BUILD_TESTS=ON -DZEPHLOW_BUILD_BENCH=OFF $(MAIN_ARGS) $(CMAKE_ARGS)
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target $(DEMO_TARGETS)
	ctest --test-dir $(DEMO_BUILD) -L devmodes -E devmodes_program_tests --output-on-failure -j $(JOBS) --timeout 300
	$(MAKE) sanitize

# Only what the checked runs need is built there. A finding fails its test:
# leaks are looked for at every test's exit, the program's runs included, and
# the first report ends it. The screenshot mode's program test is left out:
# it draws every picture twice, and the devmodes tests run that mode checked.
ASAN_TARGETS = core_tests sync_tests store_tests ui_tests share_tests screens_tests screens_desktop_tests \
	shell_tests shell_desktop_tests shell_wm_tests devmodes_tests devmodes_desktop_tests devmodes_walk_tests
ASAN_LABELS = core|sync|store|ui|share|screens|shell|devmodes
TSAN_TARGETS = parallel_tests
# Light optimisation and line tables only: the checked builds compile in about
# half the time of the normal ones and still report file and line.
SANITIZE_FLAGS = -DZEPHLOW_BUILD_BENCH=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	"-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1" $(UNITY_ARGS)
# ASan's own suppressions (asan.supp) answer its false reports in libraries
# that are not ours; lsan.supp names the leaks that are not ours to mend.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1:suppressions=$(CURDIR)/tests/support/asan.supp \
	LSAN_OPTIONS=suppressions=$(CURDIR)/tests/support/lsan.supp:print_suppressions=0 \
	UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# The screens' checked program runs whole, one process, and takes about nine
# minutes beside the other checked runs: its bound leaves room for a slower
# machine while still ending a hang.
ASAN_TIMEOUT = 1500
TSAN_ENV = TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1

sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DZEPHLOW_SANITIZE=address,undefined $(SANITIZE_FLAGS) $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS) --target $(ASAN_TARGETS)
	env $(ASAN_ENV) ctest --test-dir $(ASAN_BUILD) -L '^($(ASAN_LABELS))$$' -E '^devmodes_program_tests$$' \
		--output-on-failure -j $(JOBS) --timeout $(ASAN_TIMEOUT)
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DZEPHLOW_SANITIZE=thread $(SANITIZE_FLAGS) $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target $(TSAN_TARGETS)
	env $(TSAN_ENV) ctest --test-dir $(TSAN_BUILD) -L '^parallel$$' --output-on-failure -j $(JOBS) --timeout 600

bench: build
	$(BUILD)/bench/core_bench
	$(BUILD)/bench/sync/sync_bench
	$(BUILD)/bench/store/store_bench
	$(BUILD)/bench/ui/ui_bench
	$(BUILD)/bench/share/share_bench
	$(BUILD)/bench/share/video_bench
	$(BUILD)/bench/screens/overview_bench
	$(BUILD)/bench/screens/activity_bench

# Trying the demo needs only what building it needs: the tests are left out
# of its folder here (make test turns them on again there).
run:
	scripts/deps --build
	cmake -S . -B $(DEMO_BUILD) -G Ninja -DZEPHLOW_DEMO=ON -DZEPHLOW_BUILD_TESTS=OFF -DZEPHLOW_BUILD_BENCH=OFF $(MAIN_ARGS) $(CMAKE_ARGS)
	cmake --build $(DEMO_BUILD) -j $(JOBS) --target zephlow
	exec $(DEMO_BUILD)/app/main/zephlow

# The icon cache, where the desktop keeps one for the prefix. (The entry
# names no file types, so the desktop database needs no refresh.)
REFRESH_ICONS = if [ -f "$$ZEPHLOW_PREFIX/share/icons/hicolor/index.theme" ] && command -v gtk-update-icon-cache >/dev/null; \
	then gtk-update-icon-cache -q -t "$$ZEPHLOW_PREFIX/share/icons/hicolor" || true; fi

# A build folder of its own with neither tests nor benchmarks, so installing
# needs none of their packages.
install:
	scripts/check-prefix
	scripts/deps --build
	cmake -S . -B $(INSTALL_BUILD) -G Ninja -DZEPHLOW_BUILD_TESTS=OFF -DZEPHLOW_BUILD_BENCH=OFF $(MAIN_ARGS) $(CMAKE_ARGS)
	cmake --build $(INSTALL_BUILD) -j $(JOBS) --target zephlow
	cmake --install $(INSTALL_BUILD) --prefix "$$ZEPHLOW_PREFIX" --strip
	$(REFRESH_ICONS)

# What install puts in place, named here so that it works without the build
# folder; the user's settings, caches and keys stay (see the README).
INSTALLED = bin/zephlow share/applications/zephlow.desktop share/icons/hicolor/scalable/apps/zephlow.svg

uninstall:
	scripts/check-prefix
	for f in $(INSTALLED); do rm -f -- "$$ZEPHLOW_PREFIX/$$f"; done
	$(REFRESH_ICONS)

clean:
	rm -rf $(BUILD) $(DEMO_BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(INSTALL_BUILD)
