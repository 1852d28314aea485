# A thin wrapper over the CMake presets (CMakePresets.json): `make demo`
# builds the tools alone and sorts the bundled sample; `make test` builds them
# and runs the whole test suite, first in the normal build, then against the
# Windows builds under Wine (`make windows-check` alone), then under the
# sanitizers with the bounded fuzz runs. `ctest --test-dir build -L unit`
# (or run, docs, memcheck, install; fuzz in build-sanitize) runs one group.
# ./build.sh demo and ./build.sh test, the README's commands, first install
# what a Debian or Ubuntu machine lacks for them, then run these.
BUILD ?= build
SANITIZE_BUILD ?= build-sanitize
JOBS ?= $(shell nproc)

.PHONY: build demo test check sanitize windows windows-check clean

WINDOWS_BUILD ?= build-windows

build:
	cmake --preset default -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)

# Configured without the tests, so that GoogleTest is not needed.
demo:
	cmake --preset demo -B $(BUILD)
	cmake --build $(BUILD) -j $(JOBS)
	@echo "--- samples/members.csv, sorted by item 3 (a 10-byte key), ascending:"
	$(BUILD)/tabrix samples/members.csv $(BUILD)/members-sorted.csv 3 10 A; echo "exit status $$?"
	@echo "--- $(BUILD)/members-sorted.csv (Shift_JIS and CR LF, shown in UTF-8):"
	@iconv -f CP932 -t UTF-8 $(BUILD)/members-sorted.csv | tr -d '\r'

test: check windows-check sanitize

check: build
	ctest --preset default --test-dir $(BUILD) -j $(JOBS)

# The whole suite again, built by clang with AddressSanitizer and
# UndefinedBehaviorSanitizer, and the fuzz targets' bounded runs; the first
# report fails the run.
sanitize:
	cmake --preset sanitize -B $(SANITIZE_BUILD)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)
	ctest --preset sanitize --test-dir $(SANITIZE_BUILD) -j $(JOBS)

# The three programs as Windows console programs, cross-built with MinGW-w64
# into a folder of their own: $(WINDOWS_BUILD)/tabrix.exe and the item tools.
windows:
	cmake --preset windows -B $(WINDOWS_BUILD)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The tests of the real programs again, run against the .exe files under Wine.
windows-check: build windows
	tests/wine_session.sh ctest --preset windows --test-dir $(BUILD) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(SANITIZE_BUILD) $(WINDOWS_BUILD)
