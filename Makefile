# The two commands of the README: `make run` and `make test`.
BUILD ?= build
PREFIX ?= /usr/local
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo

.PHONY: all deps configure build run install uninstall test test-wayland test-asan test-asan-full bench clean

all: build

deps:
	@./scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/tavro

# The program in a folder of its own, $(PREFIX)/lib/tavro, which the updater
# keeps current; the launcher $(PREFIX)/bin/tavro links to it; the launcher
# entry and icons under $(PREFIX)/share.
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# Removes what install put under $(PREFIX), as its manifest lists it.
uninstall:
	cmake -DPREFIX=$(PREFIX) -P cmake/Uninstall.cmake

# Tests need a display for GTK and the web engine: use the desktop's when
# there is one, otherwise a private Xvfb server and session bus.
test: build
	@if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		cd $(BUILD) && ctest --output-on-failure -j $(JOBS); \
	else \
		xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- \
			sh -c 'cd $(BUILD) && ctest --output-on-failure -j $(JOBS)'; \
	fi

# The launch tests that show the program at home on Wayland, run again on a
# Wayland compositor of their own (weston, see scripts/under-weston): the
# first window and its size, typing in the command bar, a site's popover,
# the pop-up card, a page's question, tabs dragged in the sidebar, the
# setup's first screen and Quick Search's toggle command.
WAYLAND_TESTS ?= AppLaunchWaylandTest\. AppLaunchTest\.CtrlTThenTyping \
	AppLaunchTest\.TheSiteButton AppLaunchInputTest\.APopupShowsAsACard AppLaunchDragTest\.TabsMoveByDrag \
	AppLaunchSetupTest\.AFreshProfileShowsTheSetup
test-wayland: build
	xvfb-run -a -s "-screen 0 1600x1000x24" scripts/under-weston \
		sh -c 'cd $(BUILD) && ctest --output-on-failure -R "^($(subst $(eval) ,|,$(strip $(WAYLAND_TESTS))))"'

# The tests again, built with AddressSanitizer, UndefinedBehaviorSanitizer
# and assertions, and run under a display as `make test` runs them. The web
# engine's own processes are programs of their own and are not instrumented;
# leaks are not looked for (GTK and the engine keep much until exit).
# `make test-asan` (CI) runs the areas below the web engine and the page
# sheets, which hold the real file chooser and sheets. `make test-asan-full`
# adds the engine's and the window's tests: run it by hand before a change
# to those layers goes in, as building them too would take CI over its time.
ASAN_BUILD ?= build-asan
ASAN_AREAS ?= store updates platform
ASAN_FULL_AREAS ?= $(ASAN_AREAS) engine window
# Tests of the browser area, by name (none when empty): the rest of it stays out.
ASAN_BROWSER_TESTS ?= ^PageSheetsTest\.
ASAN_ENV = ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1
test-asan: ASAN_RUN_AREAS = $(ASAN_AREAS)
test-asan-full: ASAN_RUN_AREAS = $(ASAN_FULL_AREAS)
test-asan test-asan-full: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAVRO_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j $(JOBS) \
		$(foreach area,$(ASAN_RUN_AREAS) $(if $(ASAN_BROWSER_TESTS),browser),--target tests_$(area))
	@run='cd $(ASAN_BUILD) && { $(ASAN_ENV) ctest --output-on-failure -j $(JOBS) \
		-L "^($(subst $(eval) ,|,$(strip $(ASAN_RUN_AREAS))))$$"; areas=$$?; \
		$(if $(ASAN_BROWSER_TESTS),$(ASAN_ENV) ctest --output-on-failure -j $(JOBS) \
		-L "^browser$$" -R "$(ASAN_BROWSER_TESTS)" &&) exit $$areas; }'; \
	if [ -n "$$DISPLAY$$WAYLAND_DISPLAY" ]; then \
		sh -c "$$run"; \
	else \
		xvfb-run -a -s "-screen 0 1600x1000x24" dbus-run-session -- sh -c "$$run"; \
	fi

# The benchmark programs, then start-up and memory side by side with GNOME
# Web and Chromium (installed for this alone; see bench/StartupPeers.py).
bench: configure
	@./scripts/install-deps --bench
	cmake --build $(BUILD) -j $(JOBS) --target benchmarks tavro
	python3 bench/StartupPeers.py --tavro $(BUILD)/tavro

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
