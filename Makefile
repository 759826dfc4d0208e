# The two commands a newcomer needs: `make run` and `make test`. Both install what is missing first.
BUILD_DIR ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test bench install clean asan tsan fuzz

all: build

deps:
	@scripts/install-deps

# In CI (CI=true) every compiler warning is an error.
ifeq ($(CI),true)
CMAKE_FLAGS += -DVELVANE_WERROR=ON
endif

$(BUILD_DIR)/build.ninja:
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD_DIR)/build.ninja

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

run: build
	$(BUILD_DIR)/src/app/velvane

# Unit tests run once: one that fails now and then is a fault to mend. The end-to-end tests drive
# a real X server, tray and session bus; under a loaded machine one of their timing-bound steps can
# miss, so a failed end-to-end test gets one more run before it counts.
CTEST = ctest --output-on-failure --timeout 600 -j $(JOBS)
define run_tests
	cd $(1) && $(CTEST) -LE e2e $(2) && $(CTEST) -L e2e --repeat until-pass:2 $(2)
endef

test: build
	$(call run_tests,$(BUILD_DIR))

# The whole suite under AddressSanitizer with UndefinedBehaviorSanitizer, and under
# ThreadSanitizer, each in its own build folder. Any report fails the test that caused it.
# LeakSanitizer runs with the address checker; tests/lsan.supp lists the libraries' own caches.
export ASAN_OPTIONS = detect_stack_use_after_return=1:detect_leaks=1
export LSAN_OPTIONS = suppressions=$(CURDIR)/tests/lsan.supp
export UBSAN_OPTIONS = print_stacktrace=1:halt_on_error=1
export TSAN_OPTIONS = halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/tests/tsan.supp
# Qt starts a helper process (QProcess) in a way the thread checker cannot follow: from then on it
# misses the calling thread's locking and reports races that are none. The sampler tests on a
# private session bus start dbus-daemon that way and then use a queue, so they are left out there.
TSAN_EXCLUDE = -E SamplerOnASessionBus

build-asan/build.ninja build-tsan/build.ninja: build-%/build.ninja:
	cmake -S . -B build-$* -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVANE_BUILD_BENCHMARKS=OFF \
	  -DVELVANE_SANITIZE=$(if $(filter asan,$*),address,thread) $(CMAKE_FLAGS)

asan tsan: %: deps build-%/build.ninja
	cmake --build build-$* -j $(JOBS)
	$(call run_tests,build-$*,$(if $(filter tsan,$*),$(TSAN_EXCLUDE)))

# Installs under PREFIX (default /usr/local): the program, its desktop entry and its icons.
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD_DIR) --prefix $(PREFIX)

# libFuzzer over the machine readers, built with clang into build-fuzz/ and run for FUZZ_SECONDS
# from a seed corpus of the fixture machines' files (a path, a NUL byte, the contents). What it
# finds lands in build-fuzz/findings/; the corpus it grows is kept for the next run.
FUZZ_SECONDS ?= 60
FUZZ_SEEDS = tests/fixtures/desktop

build-fuzz/build.ninja:
	CXX=clang++ cmake -S . -B build-fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DVELVANE_FUZZ=ON \
	  -DVELVANE_SANITIZE=address -DVELVANE_BUILD_TESTS=OFF -DVELVANE_BUILD_BENCHMARKS=OFF

fuzz:
	@scripts/install-deps fuzz
	$(MAKE) build-fuzz/build.ninja
	cmake --build build-fuzz -j $(JOBS) --target velvane_machine_files_fuzz
	@rm -rf build-fuzz/seeds && mkdir -p build-fuzz/seeds build-fuzz/corpus build-fuzz/findings
	@cd $(FUZZ_SEEDS) && find . -type f | sed 's|^\.||' | while read -r file; do \
	  { printf '%s\0' "$$file"; cat ".$$file"; } > "$(CURDIR)/build-fuzz/seeds/$$(echo "$$file" | tr / _)"; done
	build-fuzz/tests/fuzz/velvane_machine_files_fuzz -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -artifact_prefix=build-fuzz/findings/ -print_final_stats=1 build-fuzz/corpus build-fuzz/seeds

bench: build
	@for b in $(BUILD_DIR)/bench/*_bench; do echo "== $$b"; $$b || exit 1; done

clean:
	rm -rf $(BUILD_DIR)
