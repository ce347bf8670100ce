#!/usr/bin/env bash
# Local-side benchmarks; see README.md. usage: bench/local/run.sh [BUILD_DIR] [ROUNDS]
exec python3 "$(dirname "$0")/run.py" "$@"
