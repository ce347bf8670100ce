#!/usr/bin/env bash
# Builds and runs every test: formatting, the front end (unit and browser tests), the C++ suites
# (with warnings as errors), the window tests under Xvfb, and the C++ suites again under
# AddressSanitizer + UndefinedBehaviorSanitizer. Expects scripts/setup.sh to have run.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)

step() { printf '\n==== %s\n' "$*"; }

step "formatting"
git ls-files -- 'src/*.h' 'src/*.cpp' 'tests/*.h' 'tests/*.cpp' 'bench/*.h' 'bench/*.cpp' |
  xargs -r clang-format --dry-run --Werror

step "front end: type check, build, unit tests"
(cd web && npm run build && npx vitest run)

if grep -q '"test:e2e"' web/package.json; then
  step "front end: browser tests"
  (cd web && npm run test:e2e)
fi

# GUI and keyring tests need a display and a session bus. QUILLMERE_TEST_SCREEN sets the screen of
# every window test (the end-to-end tests start displays of their own with it).
run_ctest() {
  local preset=$1
  xvfb-run -a -s "-screen 0 ${QUILLMERE_TEST_SCREEN:-1600x1000x24} -dpi 96" dbus-run-session -- \
    ctest --preset "$preset" -j "$jobs" --timeout 300
}

step "C++ with sanitizers"
cmake --preset asan
cmake --build --preset asan -j "$jobs"
ASAN_OPTIONS=detect_leaks=0 UBSAN_OPTIONS=print_stacktrace=1 run_ctest asan

step "C++ (warnings are errors)"
cmake --preset ci
cmake --build --preset ci -j "$jobs"
run_ctest ci
