# The two set-up commands: `make run` and `make test`.
BUILD ?= build
JOBS  ?= $(shell nproc)
ARGS  ?=
# ON makes a warning in the project's own code an error (CI sets it).
WERROR ?= OFF
# Tests run one more at a time than there are jobs: the window test spends
# most of its time waiting for frames, and the other tests use that core meanwhile.
TEST_JOBS = $(shell echo $$(( $(JOBS) + 1 )))

.PHONY: run test build deps bench sanitize sanitize-configure fuzz clean

deps:
	@scripts/install-deps

# Configures every time, so that an option given now (WERROR) takes effect on
# a build folder that already exists; an unchanged cache makes this quick.
build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release -DTEMBRO_WERROR=$(WERROR)
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/desktop/tembro-electrical-engineering $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(TEST_JOBS)

# The benchmarks, then the CPython side of the three that have one, then the
# probe's stream.
bench: build
	@scripts/install-deps --bench
	@for b in $(BUILD)/bench/bench_*; do [ -x "$$b" ] && "$$b"; done
	@for p in bench/python/*.py; do python3 "$$p"; done
	@bench/window/first_frame.sh $(BUILD)/desktop/tembro-electrical-engineering $(BUILD)/bench/bench_window_minimal
	@bench/probe/stream.sh $(BUILD)/electrical-engineering/engine_probe

# The whole suite once more under AddressSanitizer and UBSan, without the
# benchmarks, built with clang: the same objects carry libFuzzer's coverage
# hooks, so that `make fuzz` links its targets from this build instead of
# compiling the product a third time (and clang builds this tree in about
# half the time g++ takes). -O1 and line tables only (-g1) keep the build
# short; a report still names file and line. Each test executable runs as a
# few shards (cmake/test_target.cmake) rather than one process per test.
SANITIZE_FLAGS = -O1 -g1 -DNDEBUG
sanitize-configure: deps
	@scripts/install-deps --fuzz
	CC=clang-19 CXX=clang++-19 cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	    -DTEMBRO_SANITIZE=ON -DTEMBRO_FUZZ=ON -DTEMBRO_BENCH=OFF -DTEMBRO_WERROR=$(WERROR) \
	    "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$(SANITIZE_FLAGS)" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$(SANITIZE_FLAGS)"

sanitize: sanitize-configure
	cmake --build build-sanitize -j $(JOBS)
	cd build-sanitize && ctest --output-on-failure -j $(TEST_JOBS)

# Every reader's libFuzzer target, from the sanitizer build, run SECONDS
# seconds each (FUZZ_JOBS at a time) over its seed corpus in fuzz/corpus/.
SECONDS   ?= 60
FUZZ_JOBS ?= 1
fuzz: sanitize-configure
	cmake --build build-sanitize -j $(JOBS) --target fuzz_targets
	fuzz/run.sh build-sanitize $(SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) build-sanitize
