# ZUV Filter Demo — the two commands a user needs are `make run` and `make test`.
# Both install what is missing (Debian packages), configure and build first.

BUILD      ?= build
BUILD_TYPE ?= RelWithDebInfo
PREFIX     ?= /usr/local
JOBS       ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_ARGS ?=
FUZZ_SECONDS ?= 30
FUZZ_BUILD ?= build-fuzz

# What `make run` builds: the panel, the emulator and its live program; nothing of the tests.
RUN_TARGETS = zuv-filter-demo zuv-emulator zuv-emulator-live
# What `make run-rtl` builds: the panel and the processor's RTL under Verilator.
RUN_RTL_TARGETS = zuv-filter-demo zuv-rtl-sim

.PHONY: all deps deps-test deps-deb configure configure-tests build run run-rtl test test-asan fuzz bench fpga formal prog install deb clean

all: build

deps:
	@scripts/install-deps.sh run

deps-test:
	@scripts/install-deps.sh test

deps-deb:
	@scripts/install-deps.sh deb

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) $(CMAKE_ARGS)

configure: $(BUILD)/build.ninja

# The tests and benchmarks switched on, also in a build that `make run` configured without them.
configure-tests:
	@if [ ! -f $(BUILD)/build.ninja ] || ! grep -q '^ZUV_BUILD_TESTS:BOOL=ON$$' $(BUILD)/CMakeCache.txt \
	    || ! grep -q '^ZUV_BUILD_BENCH:BOOL=ON$$' $(BUILD)/CMakeCache.txt; then \
	  cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DCMAKE_INSTALL_PREFIX=$(PREFIX) \
	    -DZUV_BUILD_TESTS=ON -DZUV_BUILD_BENCH=ON $(CMAKE_ARGS); \
	fi

# An existing build tree is configured again (under a second) before every build: when a change
# adds an RTL module or moves a generated header, ninja's own regeneration would first rebuild
# the Verilated models with their old file lists and fail; a configure runs Verilator afresh.
REFRESH = cmake -S . -B $(BUILD) >/dev/null

build: configure
	@$(REFRESH)
	cmake --build $(BUILD) -j $(JOBS)

# A first configure by `make run` leaves the tests out (GoogleTest is not installed for it); a
# build configured before keeps its settings. Only the run targets are built either way.
run: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DZUV_BUILD_TESTS=OFF $(CMAKE_ARGS)
	@$(REFRESH)
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_TARGETS)
	@scripts/run-demo.sh $(BUILD)

# The panel against the RTL: the Verilated processor behind the same kind of virtual port.
run-rtl: deps
	@[ -f $(BUILD)/build.ninja ] || cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) \
	  -DCMAKE_INSTALL_PREFIX=$(PREFIX) -DZUV_BUILD_TESTS=OFF $(CMAKE_ARGS)
	@$(REFRESH)
	cmake --build $(BUILD) -j $(JOBS) --target $(RUN_RTL_TARGETS)
	@scripts/run-demo.sh $(BUILD) rtl

test: deps-test
	@$(MAKE) --no-print-directory configure-tests
	@$(MAKE) --no-print-directory build
	cd $(BUILD) && ZUV_FUZZ_CORPUS=$(abspath $(FUZZ_BUILD))/fuzz/corpus ctest --output-on-failure -j $(JOBS) --timeout 300
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

test-asan: deps-test
	@$(MAKE) --no-print-directory configure-tests BUILD=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DZUV_SANITIZE=ON
	@$(MAKE) --no-print-directory build BUILD=build-asan BUILD_TYPE=Debug CMAKE_ARGS=-DZUV_SANITIZE=ON
	cd build-asan && ZUV_FUZZ_CORPUS=$(abspath $(FUZZ_BUILD))/fuzz/corpus LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitizer/lsan.supp:print_suppressions=0 \
	  ctest --output-on-failure -j $(JOBS) --timeout 600

fuzz: deps-test
	@CMAKE_BUILD_PARALLEL_LEVEL=$(JOBS) scripts/fuzz.sh $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: deps-test
	@$(MAKE) --no-print-directory configure-tests BUILD=build-bench BUILD_TYPE=Release
	@$(MAKE) --no-print-directory build BUILD=build-bench BUILD_TYPE=Release
	@scripts/run-bench.sh build-bench

# Formal equivalence of the processor's modules and their iCE40 netlists (Yosys equiv_opt, a few
# minutes); the gate-level simulation of the whole is part of `make test`.
formal:
	@scripts/install-deps.sh fpga
	@JOBS=$(JOBS) scripts/formal-equiv.sh $(BUILD)/formal

# The processor's bitstream for an iCE40 UP5K board: FPGA_PCF names the board's pin file,
# FPGA_CLK_HZ the system clock (12375000: the PLL from a 12 MHz oscillator, fs = 48.34 kHz;
# 12288000: a 12.288 MHz oscillator on clk_in, fs = 48 kHz), FPGA_I2S_MASTER=1 makes the design
# drive BCLK and LRCLK (codecs strapped as slaves) instead of taking them from codec 0.
# `make prog` writes it into the board's flash with iceprog.
FPGA_PCF ?= rtl/boards/icebreaker.pcf
FPGA_CLK_HZ ?= 12375000
FPGA_I2S_MASTER ?= 0
fpga:
	@scripts/install-deps.sh fpga
	cmake -DOUT=$(CURDIR)/$(BUILD)/fpga -DPCF=$(abspath $(FPGA_PCF)) -DCLK_HZ=$(FPGA_CLK_HZ) \
	  -DI2S_MASTER=$(FPGA_I2S_MASTER) -DPACK=ON -P rtl/fpga_flow.cmake

prog: fpga
	iceprog $(BUILD)/fpga/zuv_top_up5k.bin

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# The Debian package, from a Release build of its own without the tests, installed under /usr;
# dependencies worked out by dpkg-shlibdeps. Leaves zuv-filter-demo_<version>_<arch>.deb here.
# The compiler and linker flags are Debian's own, with every hardening feature (dpkg-buildflags).
deb: deps-deb
	@[ -f build-deb/build.ninja ] || { export DEB_BUILD_MAINT_OPTIONS=hardening=+all; \
	  cmake -S . -B build-deb -G Ninja -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_FLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" \
	  -DCMAKE_INSTALL_PREFIX=/usr -DZUV_BUILD_TESTS=OFF -DZUV_BUILD_BENCH=OFF $(CMAKE_ARGS); }
	@cmake -S . -B build-deb -DCMAKE_STRIP=$(CURDIR)/cmake/strip-for-package.sh >/dev/null
	cmake --build build-deb -j $(JOBS)
	cd build-deb && cpack -G DEB
	cp build-deb/zuv-filter-demo_*.deb .
	lintian --pedantic --fail-on error,warning,info,pedantic build-deb/zuv-filter-demo_*.deb

clean:
	rm -rf $(BUILD) build-asan build-bench build-deb $(FUZZ_BUILD) zuv-filter-demo_*.deb
