#!/usr/bin/env bash
# Checks what scripts/build skips when nothing changed: a copy of the repository's build inputs in a
# temporary folder, with `npx` and `cmake` replaced by stand-ins that only write down their calls.
# Prints "ok" and exits 0 when every case holds.
set -euo pipefail
repo=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d -t tessaray-build-skips.XXXXXX)
trap 'rm -rf "$work"' EXIT

mkdir -p "$work/scripts" "$work/bin" "$work/ui/core" "$work/settings" "$work/build"
cp "$repo/scripts/build" "$repo/scripts/build-date" "$work/scripts/"
cp "$repo/settings/tessaray.json" "$work/settings/tessaray.json"
echo 'export {};' > "$work/ui/core/a.ts"
echo '{}' > "$work/vite.config.ts"
echo '{}' > "$work/tsconfig.json"
echo '{}' > "$work/package-lock.json"
calls="$work/calls"
cat > "$work/bin/npx" <<STUB
#!/bin/sh
echo "npx \$*" >> "$calls"
mkdir -p dist && echo '<html>' > dist/index.html
STUB
cat > "$work/bin/cmake" <<STUB
#!/bin/sh
echo "cmake \$*" >> "$calls"
case "\$*" in *"-S . -B build"*) touch build/build.ninja
  echo "TESSARAY_SETTINGS_FILE:FILEPATH=$work/settings/tessaray.json" > build/CMakeCache.txt ;; esac
STUB
chmod +x "$work/bin/npx" "$work/bin/cmake"

failures=0
# Runs the build and compares the calls it made with the expected ones.
expect() {
  local what=$1 want=$2
  : > "$calls"
  (cd "$work" && PATH="$work/bin:$PATH" VITE_TESSARAY_SHA=abc1234 VITE_TESSARAY_BUILD_DATE=2026-12-18 \
    scripts/build >/dev/null)
  local got
  got=$(sed -E 's/^(npx vite build|cmake -S \. -B build|cmake --build build).*/\1/' "$calls" | paste -sd, -)
  if [ "$got" != "$want" ]; then
    echo "FAIL $what: called [$got], expected [$want]"
    failures=$((failures + 1))
  fi
}

expect "a first build" "npx vite build,cmake -S . -B build,cmake --build build"
expect "nothing changed" "cmake --build build"
sleep 1.1; touch "$work/ui/core/a.ts"
expect "a page file changed" "npx vite build,cmake --build build"
sleep 1.1; echo 'export const b = 1;' > "$work/ui/core/b.ts"
expect "a page file added" "npx vite build,cmake --build build"
sleep 1.1; rm "$work/ui/core/b.ts"
expect "a page file removed" "npx vite build,cmake --build build"
sleep 1.1; touch "$work/package-lock.json"
expect "the lock file changed" "npx vite build,cmake --build build"
rm -rf "$work/dist"
expect "dist/ removed" "npx vite build,cmake --build build"
: > "$calls"
(cd "$work" && PATH="$work/bin:$PATH" VITE_TESSARAY_SHA=def5678 VITE_TESSARAY_BUILD_DATE=2026-12-18 \
  scripts/build >/dev/null)
if ! grep -q "npx vite build" "$calls"; then
  echo "FAIL another commit: the page was not built again"
  failures=$((failures + 1))
fi
expect "back to the first commit" "npx vite build,cmake --build build"
expect "nothing changed again" "cmake --build build"
rm "$work/build/build.ninja"
expect "the build folder lost its build.ninja" "cmake -S . -B build,cmake --build build"

[ "$failures" -eq 0 ] && echo ok
exit "$failures"
