#!/usr/bin/env bash
# An ordinary run of the application leaves nothing in the temporary folder: neither when it quits by itself nor
# when the session ends it with SIGTERM once its store is open.
#   leaves_no_temporary_folder.sh PATH/TO/veskodesk
set -euo pipefail
app="$1"
work="$(mktemp -d)"
pid=""
cleanup() {
  [ -n "$pid" ] && { kill -KILL "$pid" 2>/dev/null; wait "$pid" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT

# A user of its own: home, data, settings, runtime and temporary folders inside the work folder.
export HOME="$work/home" XDG_DATA_HOME="$work/home/.local/share" XDG_CONFIG_HOME="$work/home/.config"
export XDG_CACHE_HOME="$work/home/.cache" XDG_RUNTIME_DIR="$work/run" TMPDIR="$work/tmp"
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_RUNTIME_DIR" "$TMPDIR"
chmod 700 "$XDG_RUNTIME_DIR"

leftovers() { find "$TMPDIR" -mindepth 1 -maxdepth 1 -name 'VeskoDesk-*' -print; }

# Quits by itself once its window has painted.
"$app" --quit-after-first-paint >"$work/out" 2>"$work/err" || { echo "the application failed"; cat "$work/err"; exit 1; }
grep -q painted "$work/out" || { echo "the application never painted"; cat "$work/err"; exit 1; }
if [ -n "$(leftovers)" ]; then
  echo "left after a run that quit: $(leftovers)"
  exit 1
fi

# Ended by SIGTERM once its store is open (everything made at start is made by then): a fresh data folder, so the
# store that appears is this run's.
export XDG_DATA_HOME="$work/home/.local/share-2"
"$app" >"$work/out2" 2>"$work/err2" &
pid=$!
until [ -n "$(find "$XDG_DATA_HOME" -name 'Vesko.store*' -print -quit 2>/dev/null)" ]; do
  kill -0 "$pid" 2>/dev/null || { echo "the application ended before opening its store"; cat "$work/err2"; exit 1; }
  sleep 0.1
done
kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
pid=""
if [ -n "$(leftovers)" ]; then
  echo "left after SIGTERM: $(leftovers)"
  exit 1
fi
echo "nothing left in the temporary folder"
