# The two commands of a fresh machine: `make run` plays the show, `make test`
# runs every test suite. Both install what is missing first.
SHELL := /bin/bash
BUILD_DIR ?= build

.PHONY: run test build deps configure capture bench deb web video

run: build
	tools/run-show.sh $(BUILD_DIR)

test: build
	tools/run-tests.sh $(BUILD_DIR)

build: configure
	cmake --build $(BUILD_DIR)

configure: deps node_modules/.installed
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

deps:
	tools/install-deps.sh

# The browsers are Debian's: no package may download one of its own.
node_modules/.installed: package.json package-lock.json
	PUPPETEER_SKIP_DOWNLOAD=1 npm ci --no-audit --no-fund
	touch $@

bench: build
	bench/run.sh $(BUILD_DIR)

# The Debian package $(BUILD_DIR)/velvor_<version>_amd64.deb, built from what
# it holds only (not the tests, benchmarks or the fuzz target).
deb: configure
	cmake --build $(BUILD_DIR) --target package_contents
	cpack -G DEB --config $(BUILD_DIR)/CPackConfig.cmake -B $(BUILD_DIR)
	@ls -l $(BUILD_DIR)/velvor_*_amd64.deb

# The show as a static web page in $(BUILD_DIR)/web/, for any web server.
web: configure
	cmake --build $(BUILD_DIR) --target web

# The show with its music as an MP4 file (H.264, AAC), e.g.
# make video VIDEO_ARGS="--size 1920x1080 --fps 60 --from 50 --to 60 --out build/end.mp4"
VIDEO_ARGS ?= --size 1280x720 --fps 30 --from 0 --to 60 --out $(BUILD_DIR)/velvor.mp4
video: build
	node tools/video/video.mjs --page dist $(VIDEO_ARGS)

# Frames of the show as PNG files, e.g. make capture CAPTURE_ARGS="--at 12,24 --size 480x270"
CAPTURE_ARGS ?= --at 0,30,59.9 --size 960x540
capture: build
	node tools/capture/capture.mjs --page dist --out $(BUILD_DIR)/capture $(CAPTURE_ARGS)

.PHONY: fuzz soak

# The fuzz target of the dispatcher and the page store, for as long as asked:
# make fuzz FUZZ_SECONDS=3600 (0 runs until stopped).
FUZZ_SECONDS ?= 600
fuzz: build
	tools/fuzz.sh $(BUILD_DIR) -max_total_time=$(FUZZ_SECONDS)

# The show under a virtual display, its memory sampled every minute, one loop
# of the show a minute: make soak SOAK_MINUTES=60. Not part of make test.
SOAK_MINUTES ?= 60
SOAK_SCREEN ?= 480x270
soak: build
	xvfb-run -a -s "-screen 0 $(SOAK_SCREEN)x24" node bench/soak.mjs $(BUILD_DIR) $(SOAK_MINUTES)
