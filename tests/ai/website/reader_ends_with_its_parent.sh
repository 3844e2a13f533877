#!/usr/bin/env bash
# The website reader ends with the process that started it: when that process is killed while the reader waits
# for a page, the reader goes at once instead of running on until its own deadline.
#   reader_ends_with_its_parent.sh PATH/TO/vesko-site-reader
set -euo pipefail
reader="$1"
command -v python3 >/dev/null || { echo "python3 missing: skipped"; exit 77; }

work="$(mktemp -d)"
site=""
parent=""
cleanup() {
  [ -n "$parent" ] && { kill -KILL "$parent" 2>/dev/null; wait "$parent" 2>/dev/null; } || true
  [ -n "$site" ] && { kill "$site" 2>/dev/null; wait "$site" 2>/dev/null; } || true
  [ -s "$work/reader.pid" ] && kill -KILL "$(cat "$work/reader.pid")" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A site that takes the connection and never answers: the reader stays on its page load. The server notes each
# connection, so the test knows when the reader is really at work.
python3 -c '
import socket, sys, time
server = socket.socket()
server.bind(("127.0.0.1", 0))
server.listen(8)
print(server.getsockname()[1], flush=True)
held = []
while True:
    connection, _ = server.accept()
    held.append(connection)
    open(sys.argv[1], "a").write("connected\n")
' "$work/connections" >"$work/port" &
site=$!
until [ -s "$work/port" ]; do
  kill -0 "$site" 2>/dev/null || { echo "the page server did not start"; exit 1; }
  sleep 0.05
done
url="http://127.0.0.1:$(tr -d '\n' <"$work/port")/"

# The parent: a shell that starts the reader, notes its pid and waits for it, as the application would.
bash -c '"$1" --url "$2" --captures 1 --settle-ms 100 --scroll-pause-ms 100 --load-timeout-ms 120000 \
           --deadline-ms 120000 >/dev/null 2>&1 &
         echo $! >"$3"
         wait' parent "$reader" "$url" "$work/reader.pid" &
parent=$!
until [ -s "$work/reader.pid" ] && [ -s "$work/connections" ]; do
  kill -0 "$parent" 2>/dev/null || { echo "the parent ended first"; exit 1; }
  sleep 0.05
done
reader_pid="$(cat "$work/reader.pid")"

kill -KILL "$parent"
wait "$parent" 2>/dev/null || true
parent=""
# Gone, or a zombie waiting for whoever adopted it to reap it: either way it no longer runs.
running() {
  local state
  state="$(awk '{print $3}' "/proc/$reader_pid/stat" 2>/dev/null)" || return 1
  [ -n "$state" ] && [ "$state" != "Z" ] && [ "$state" != "X" ]
}
for _ in $(seq 600); do
  running || { echo "the reader ended with its parent"; exit 0; }
  sleep 0.05
done
echo "the reader still runs 30 s after its parent was killed"
exit 1
