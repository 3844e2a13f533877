#!/usr/bin/env bash
# The website reader draws the page without ever showing a window on the user's desktop: on a virtual X display it
# reads a long page, scrolls it and captures it, and no window of its own becomes viewable there at any moment.
#   reader_maps_no_window.sh PATH/TO/vesko-site-reader
set -euo pipefail
reader="$1"
if ! command -v Xvfb >/dev/null || ! command -v xwininfo >/dev/null || ! command -v python3 >/dev/null; then
  echo "Xvfb, xwininfo or python3 missing: skipped"
  exit 77
fi

work="$(mktemp -d)"
display_server=""
reader_pid=""
site=""
cleanup() {
  [ -n "$reader_pid" ] && { kill "$reader_pid" 2>/dev/null; wait "$reader_pid" 2>/dev/null; } || true
  [ -n "$site" ] && { kill "$site" 2>/dev/null; wait "$site" 2>/dev/null; } || true
  [ -n "$display_server" ] && { kill "$display_server" 2>/dev/null; wait "$display_server" 2>/dev/null; } || true
  rm -rf "$work"
}
trap cleanup EXIT

Xvfb -displayfd 3 -nolisten tcp -screen 0 1600x1200x24 3>"$work/display" 2>"$work/xvfb.err" &
display_server=$!
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  sleep 0.05
done
[ -s "$work/display" ] || { echo "Xvfb did not start"; cat "$work/xvfb.err"; exit 1; }
display=":$(tr -d '\n' <"$work/display")"

mkdir "$work/site"
{
  echo '<!doctype html><html><head><title>Atelier</title></head><body style="margin:0">'
  for colour in '#ff0000' '#008000' '#0000ff'; do
    echo "<div style=\"height:900px;background:$colour\"><h1>Bloc</h1></div>"
  done
  echo '</body></html>'
} >"$work/site/index.html"
# The page is served over HTTP on a free port, as a user's site would be.
python3 -c '
import http.server, socketserver, sys
class Quiet(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args): pass
with socketserver.TCPServer(("127.0.0.1", 0), lambda *a: Quiet(*a, directory=sys.argv[1])) as server:
    print(server.server_address[1], flush=True)
    server.serve_forever()
' "$work/site" >"$work/port" &
site=$!
for _ in $(seq 100); do
  [ -s "$work/port" ] && break
  sleep 0.05
done
[ -s "$work/port" ] || { echo "the page server did not start"; exit 1; }
url="http://127.0.0.1:$(tr -d '\n' <"$work/port")/"

# The viewable windows on the display, one id a line. A window destroyed while xwininfo walks the tree makes it fail
# with an X error: the walk is then taken again, and a window gone meanwhile is simply not listed.
viewable() {
  local tree="" info id
  for _ in 1 2 3 4 5; do
    tree="$(xwininfo -display "$display" -root -children 2>/dev/null)" && break
    tree=""
  done
  for id in $(sed -n 's/^ *\(0x[0-9a-f]*\) .*/\1/p' <<<"$tree"); do
    info="$(xwininfo -display "$display" -id "$id" 2>/dev/null)" || continue
    if [[ "$info" == *"Map State: IsViewable"* ]]; then echo "$id"; fi
  done
}
[ -z "$(viewable)" ] || { echo "the display shows windows before the reader starts"; exit 1; }

# The session's own platform (X11 here): the reader must not use it for its page.
DISPLAY="$display" QT_QPA_PLATFORM=xcb "$reader" --url "$url" --captures 3 --settle-ms 300 \
  --scroll-pause-ms 200 --load-timeout-ms 30000 --deadline-ms 60000 >"$work/out" 2>"$work/err" &
reader_pid=$!
seen=""
while kill -0 "$reader_pid" 2>/dev/null; do
  seen="$seen$(viewable)"
  sleep 0.05
done
status=0
wait "$reader_pid" || status=$?
reader_pid=""
if [ "$status" -ne 0 ]; then
  echo "the reader failed ($status)"
  cat "$work/out" "$work/err"
  exit 1
fi
grep -q screenshots "$work/out" || { echo "the reader wrote no snapshot"; cat "$work/out"; exit 1; }
if [ -n "$seen" ]; then
  echo "a window became viewable on the display while the reader ran: $seen"
  exit 1
fi
echo "no window shown"
