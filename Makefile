# ZUV Filter Demo — the two commands a user needs are `make run` and `make test`.
# Both install what is missing (Debian packages), configure and build first.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 30

.PHONY: all deps deps-test configure build run test test-asan fuzz bench install clean

all: build

deps:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: deps
	@$(MAKE) --no-print-directory build
	@scripts/run-demo.sh $(BUILD)

test: deps-test
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS) --timeout 300
	@scripts/fuzz.sh $(BUILD) $(FUZZ_SECONDS)

test-asan: deps-test
	@$(MAKE) --no-print-directory build BUILD=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DZUV_SANITIZE=ON
	cd build-asan && LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600 --repeat until-pass:2

fuzz: deps-test
	@scripts/fuzz.sh $(BUILD) $(FUZZ_SECONDS)

bench: deps-test
	@$(MAKE) --no-print-directory build BUILD=build-bench BUILD_TYPE=Release
	@scripts/run-bench.sh build-bench

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

clean:
	rm -rf $(BUILD) build-asan build-bench
