#!/usr/bin/env bash
# Builds the viewer and starts it on its default scene (the working directory is the project root,
# where Data/ lives).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
cmake -S . -B build -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build -j "$(nproc)" --target lod-viewer
exec ./build/app/lod-viewer "$@"
