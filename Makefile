# The two entry points of the README: `make run` and `make test`. Everything else is a helper.
PRESET ?= dev
BUILD := build/$(PRESET)

.PHONY: setup web build run test test-cpp test-asan test-web format-check clean

setup:
	./scripts/setup.sh

web:
	cd web && npm run build

build: web
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

run: setup build
	$(BUILD)/src/app/quillmere

# Everything: C++ tests (also under the sanitizers), front-end tests, browser and window tests.
test: setup
	./scripts/test-all.sh

clean:
	rm -rf build web/dist
