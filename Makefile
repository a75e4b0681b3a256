# Top-level commands: make (build), make test (set up, build, run every test), make demo, make bench,
# make fuzz (every fuzz target for FUZZ_SECONDS each, built with clang in build-fuzz), make test-hub
# (the three-node network test at a hub's size).
BUILD      ?= build
ASAN_BUILD ?= build-asan
FAULT_BUILD ?= build-fault
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
PYTHON     ?= $(shell test -x /usr/bin/python3 && echo /usr/bin/python3 || echo python3)
CMAKE_FLAGS ?=
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all build deps test test-asan test-powerloss test-hub demo docs-images bench fuzz install deb clean

all: build

build:
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

# Installs what the build and the tests need when run as root on a fresh machine.
deps:
	@sh tools/install-deps.sh

# One step after the other, also under make -j: packages, build, every test, the sanitizer run.
# The sanitizer run happens even when a test failed before it; make test fails if either did.
test:
	@$(MAKE) --no-print-directory deps
	@$(MAKE) --no-print-directory build
	@status=0; \
	(cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 900 </dev/null) || status=1; \
	$(MAKE) --no-print-directory test-asan || status=1; \
	$(MAKE) --no-print-directory test-fault || status=1; \
	exit $$status

# The unit tests once more under AddressSanitizer and UndefinedBehaviorSanitizer.
test-asan:
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DDRAVELON_SANITIZE=ON -DCMAKE_BUILD_TYPE=Debug >/dev/null
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ASAN_OPTIONS=detect_leaks=1:abort_on_error=0 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure -j $(JOBS) -E '^(e2e|powerloss)\.' --timeout 900 </dev/null

# The fault sweep: the programs built once more with the fault hook in the host layer, and every
# I/O step of every function failed in turn (tests/reliability/test_fault_sweep.py).
test-fault:
	cmake -S . -B $(FAULT_BUILD) -G Ninja -DDRAVELON_FAULT_INJECTION=ON >/dev/null
	cmake --build $(FAULT_BUILD) -j $(JOBS) --target dvu d_echo torvanic
	cd $(FAULT_BUILD) && ctest --output-on-failure -R '^reliability\.test_fault_sweep$$' --timeout 900 </dev/null

# The power-loss sweep in full: every crash point of every writing command under every model
# (tests/powerloss/; make test runs a sample of the points).
test-powerloss: build
	cd $(BUILD) && POWERLOSS_FULL=1 ctest --output-on-failure -L powerloss --timeout 3600 </dev/null

# The three-node network test (a hub and two leaves) at a hub's size: 100 areas, thousands of
# messages a cycle. make test runs it small.
test-hub: build
	cd tests/e2e && DRAVELON_HUB_SCALE=hub DRAVELON_SOURCE_DIR=$(CURDIR) DRAVELON_BUILD_DIR=$(abspath $(BUILD)) \
	  PYTHONPATH=$(CURDIR)/tools:$(CURDIR)/tests/e2e timeout 3600 $(PYTHON) -m unittest -v test_ftn_hub </dev/null

demo: build
	$(PYTHON) tools/demo.py --build $(BUILD)

# The pictures of docs/images/ made again: the mail flow from its graphviz source, the screens
# from the built programs (needs graphviz, tmux, ansilove, faketime).
docs-images: build
	dot -Tpng -Gdpi=80 docs/images/mail-flow.dot -o docs/images/mail-flow.png
	$(PYTHON) tools/render-docs.py --build $(BUILD)

bench: build
	$(PYTHON) bench/run.py --build $(BUILD)

# The libFuzzer targets under AddressSanitizer and UndefinedBehaviorSanitizer, each run for
# FUZZ_SECONDS; needs clang and its runtime (installed here when run as root).
fuzz:
	@sh tools/install-deps.sh fuzz
	cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DDRAVELON_FUZZ=ON -DDRAVELON_TESTS=OFF \
	  -DDRAVELON_WERROR=OFF -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	sh fuzz/run_fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX),)

# The Debian package of the programs, the manual pages and the crashmail adapter, made in build/.
deb: build
	cd $(BUILD) && cpack -G DEB

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FAULT_BUILD) $(FUZZ_BUILD)
