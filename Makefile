# Two entry points over CMake: `make demo` builds the tools and sorts the
# bundled sample; `make test` builds them and runs the whole test suite, first
# in the normal build, then against the Windows builds under Wine, then under
# the sanitizers with the bounded fuzz runs.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: build demo test check sanitize windows windows-check clean

WINDOWS_BUILD ?= build-windows

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTABRIX_WINDOWS_PROGRAMS=$(abspath $(WINDOWS_BUILD))
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@echo "--- samples/members.csv, sorted by item 3 (a 10-byte key), ascending:"
	$(BUILD)/tabrix samples/members.csv $(BUILD)/members-sorted.csv 3 10 A; echo "exit status $$?"
	@echo "--- $(BUILD)/members-sorted.csv (Shift_JIS and CR LF, shown in UTF-8):"
	@iconv -f CP932 -t UTF-8 $(BUILD)/members-sorted.csv | tr -d '\r'

test: check windows-check sanitize

check: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -LE windows

# The whole suite again, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets' bounded runs; the first
# report fails the run.
SANITIZE_BUILD ?= build-sanitize
SANITIZE_FLAGS = -fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer
sanitize:
	cmake -S . -B $(SANITIZE_BUILD) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_COMPILER=clang++ \
	  "-DCMAKE_CXX_FLAGS=$(SANITIZE_FLAGS)" "-DCMAKE_EXE_LINKER_FLAGS=$(SANITIZE_FLAGS)" -DTABRIX_FUZZ=ON
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ASAN_OPTIONS=halt_on_error=1:abort_on_error=0 UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# The three programs as Windows console programs, cross-built with MinGW-w64
# into a folder of their own: $(WINDOWS_BUILD)/tabrix.exe and the item tools.
windows:
	cmake -S . -B $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64.cmake -DBUILD_TESTING=OFF
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The tests of the real programs again, run against the .exe files under Wine.
windows-check: build windows
	tests/wine_session.sh ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS) -L windows --no-tests=error

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD)
