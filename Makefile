# Entry points of the README. Every target runs the set-up first, so a fresh machine needs nothing else.
.PHONY: setup build run test bench clean

setup:
	scripts/setup

build: setup
	scripts/build

run: build
	scripts/run

test: setup
	scripts/test

bench: build
	scripts/bench

clean:
	rm -rf build dist
