# Front door: `make test` and `make demo` do everything on a fresh Debian 12 machine. They are the only
# targets that install packages; `make build` uses what is installed.
BUILD       ?= build
BUILD_ASAN  ?= build-asan
BUILD_FUZZ  ?= build-fuzz
BUILD_WINDOWS ?= build-windows
JOBS        ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX      ?= /usr/local

.PHONY: all deps configure build install test check-format test-main test-asan test-fuzz fuzz-build bench fuzz demo clean \
        windows test-windows

all: build

deps:
	@scripts/install-deps

# Extra cache settings for the next configure; `make test` passes -DTAMIX_WERROR=ON. CMake keeps
# them in the build folder, so a later `make build` there keeps them too.
CMAKE_FLAGS ?=

configure:
	@cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS) >/dev/null

build: configure
	@cmake --build $(BUILD) -j $(JOBS)

# DESTDIR=... stages the files for a package.
install: build
	@cmake --install $(BUILD) --prefix $(PREFIX)

# Every test: the formatting, the normal build (unit, integration, gui), the unit tests once more
# under ASan+UBSan, and a short run of each fuzz target. Each build treats a warning as an error.
test: deps
	@$(MAKE) --no-print-directory check-format test-main test-asan test-fuzz test-windows

check-format:
	@scripts/check-format

test-main:
	@$(MAKE) --no-print-directory build CMAKE_FLAGS=-DTAMIX_WERROR=ON
	@cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

test-asan:
	@cmake -S . -B $(BUILD_ASAN) -G Ninja -DTAMIX_SANITIZE=ON -DTAMIX_WITH_QT=OFF -DTAMIX_BENCH=OFF \
	  -DCMAKE_BUILD_TYPE=Debug -DTAMIX_WERROR=ON >/dev/null
	@cmake --build $(BUILD_ASAN) -j $(JOBS)
	@cd $(BUILD_ASAN) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --output-on-failure -j $(JOBS) -L unit

# The Windows executable, cross-built with MinGW-w64: $(BUILD_WINDOWS)/src/tamix-launcher.exe.
windows:
	@cmake -S . -B $(BUILD_WINDOWS) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64.cmake $(CMAKE_FLAGS) >/dev/null
	@cmake --build $(BUILD_WINDOWS) -j $(JOBS)

# Its tests under Wine, in a Wine prefix of the build folder's own. One wineserver serves each run
# (each program would otherwise start and stop its own, about 2.5 s each). The window's tests run in a
# second pass on a virtual X display of their own (started first, so Wine's desktop process draws
# there); the others keep Wine without a display, as they were written for. Now and then, with many
# programs starting at once, Wine starts one that ends at once with no output at all:
# a test that fails is run once more, and a real fault fails twice.
WINE_RETRY = --repeat until-pass:2
WINDOW_TESTS = ^(Win32WindowTest|Win32ScreenshotTest|Win32TrayTest|Win32DialogsTest|WindowLauncherTest)\.
WINE_ENV = WINEPREFIX=$(abspath $(BUILD_WINDOWS))/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
test-windows:
	@mkdir -p $(BUILD_WINDOWS)
	@$(WINE_ENV) scripts/with-wineserver $(MAKE) --no-print-directory windows CMAKE_FLAGS=-DTAMIX_WERROR=ON
	@cd $(BUILD_WINDOWS) && $(WINE_ENV) ../scripts/with-wineserver ctest --output-on-failure $(WINE_RETRY) -j $(JOBS) -E '$(WINDOW_TESTS)'
	@cd $(BUILD_WINDOWS) && $(WINE_ENV) ../scripts/with-xvfb ../scripts/with-wineserver ctest --output-on-failure $(WINE_RETRY) -j $(JOBS) -R '$(WINDOW_TESTS)'

fuzz-build:
	@CC=clang CXX=clang++ cmake -S . -B $(BUILD_FUZZ) -G Ninja -DTAMIX_FUZZ=ON -DBUILD_TESTING=OFF \
	  -DTAMIX_BENCH=OFF -DTAMIX_WITH_QT=OFF -DTAMIX_SANITIZE=ON -DTAMIX_WERROR=ON >/dev/null
	@cmake --build $(BUILD_FUZZ) -j $(JOBS) --target fuzz_all

test-fuzz: fuzz-build
	@scripts/run-fuzz $(BUILD_FUZZ)/fuzz $(FUZZ_SECONDS)

fuzz: fuzz-build
	@scripts/run-fuzz $(BUILD_FUZZ)/fuzz $(or $(SECONDS_EACH),300)

bench: build
	@scripts/run-bench $(BUILD)/bench

demo: deps
	@$(MAKE) --no-print-directory build
	@scripts/make-demo-root $(BUILD)

clean:
	rm -rf $(BUILD) $(BUILD_ASAN) $(BUILD_FUZZ) $(BUILD_WINDOWS)
