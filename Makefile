# Two entry points over CMake: `make demo` builds the tools and sorts the
# bundled sample; `make test` builds them and runs the whole test suite.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: build demo test clean

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j $(JOBS)

demo: build
	@echo "--- samples/members.csv, sorted by item 3 (a 10-byte key), ascending:"
	$(BUILD)/tabrix samples/members.csv $(BUILD)/members-sorted.csv 3 10 A; echo "exit status $$?"
	@cat $(BUILD)/members-sorted.csv | tr -d '\r'

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
