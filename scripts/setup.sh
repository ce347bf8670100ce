#!/usr/bin/env bash
# Installs everything Quillmere needs on Debian 12: the Debian packages listed in
# scripts/debian-packages.txt and the front end's npm packages (from web/package-lock.json).
# Safe to run again.
set -euo pipefail
cd "$(dirname "$0")/.."

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then sudo_cmd=(sudo); fi

mapfile -t packages < <(grep -v '^\s*#' scripts/debian-packages.txt | sed '/^\s*$/d')
missing=()
# The front end needs Node.js 20 or newer with npm; a machine that already has them keeps its own.
command -v node >/dev/null && command -v npm >/dev/null || packages+=(nodejs npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  "${sudo_cmd[@]}" apt-get update -q
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

# npm ci is exact but slow; skip it when node_modules already matches the lock file.
if [ ! -f web/node_modules/.package-lock.json ] || ! cmp -s web/package-lock.json web/node_modules/.quillmere-lock; then
  (cd web && npm ci --no-audit --no-fund && cp package-lock.json node_modules/.quillmere-lock)
fi
