# The two commands of a fresh machine: `make run` plays the show, `make test`
# runs every test suite. Both install what is missing first.
SHELL := /bin/bash
BUILD_DIR ?= build

.PHONY: run test build deps capture bench

run: build
	tools/run-show.sh $(BUILD_DIR)

test: build
	tools/run-tests.sh $(BUILD_DIR)

build: deps node_modules/.installed
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD_DIR)

deps:
	tools/install-deps.sh

node_modules/.installed: package.json package-lock.json
	npm ci --no-audit --no-fund
	touch $@

bench: build
	bench/run.sh $(BUILD_DIR)

# Frames of the show as PNG files, e.g. make capture CAPTURE_ARGS="--at 12,24 --size 480x270"
CAPTURE_ARGS ?= --at 0,30,59.9 --size 960x540
capture: build
	node tools/capture/capture.mjs --page dist --out $(BUILD_DIR)/capture $(CAPTURE_ARGS)
