#!/usr/bin/env bash
# Uploads to a storage volume that is full: the server answers 507, keeps neither the partial file nor a row, and
# never answers 200 for a file it could not write whole. The storage is a small tmpfs mounted in a private mount
# namespace; where such namespaces are not allowed the test is skipped (exit 77).
#   full_disk_upload.sh PATH/TO/vesko-backend
set -euo pipefail
backend="$1"
if [ -z "${VESKO_PRIVATE_MOUNTS:-}" ]; then
  if ! unshare -Urm true 2>/dev/null; then
    echo "no private mount namespace here: skipped"
    exit 77
  fi
  VESKO_PRIVATE_MOUNTS=1 exec unshare -Urm bash "$0" "$@"
fi

work="$(mktemp -d)"
server=""
cleanup() {
  [ -n "$server" ] && kill "$server" 2>/dev/null && wait "$server" 2>/dev/null
  umount "$work/storage" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/storage"
mount -t tmpfs -o size=256k tmpfs "$work/storage"

key="sb_publishable_full-disk-0123456789"
secret() { head -c 32 /dev/urandom | base64 -w0; }
cat >"$work/vesko-backend.conf" <<CONF
{"listen": "127.0.0.1:0", "publicUrl": "http://127.0.0.1:1", "publishableKey": "$key",
 "jwtSecret": "$(secret)", "encryptionKey": "$(secret)", "storage": "storage", "lightPasswordHashing": true,
 "publishing": {"enabled": false}}
CONF
# Made here, not by the background job's redirection, which may come after the first look for the port.
: >"$work/out"
"$backend" --config "$work/vesko-backend.conf" >>"$work/out" 2>"$work/err" &
server=$!
port=""
for _ in $(seq 200); do
  port="$(sed -n 's/.*listening on port \([0-9]*\).*/\1/p' "$work/out")"
  [ -n "$port" ] && break
  sleep 0.05
done
[ -n "$port" ] || { echo "the server did not start:"; cat "$work/err"; exit 1; }
base="http://127.0.0.1:$port"

session="$(curl -sS -H "apikey: $key" -H 'Content-Type: application/json' \
  -d '{"email":"lea@example.fr","password":"motdepasse-solide"}' "$base/auth/v1/signup")"
token="$(printf '%s' "$session" | sed -n 's/.*"access_token":"\([^"]*\)".*/\1/p')"
[ -n "$token" ] || { echo "no session: $session"; exit 1; }

{ printf '\377\330\377\340'; head -c 4064 /dev/zero; } >"$work/photo.jpg"            # 4,068 bytes
{ printf '\000\000\000\030ftypisom'; head -c 73716 /dev/zero; } >"$work/clip.mp4"    # 73,728 bytes

failures=0
expect() { # what expected actual
  if [ "$2" != "$3" ]; then
    echo "FAIL $1: expected $2, got $3"
    failures=$((failures + 1))
  else
    echo "ok   $1"
  fi
}
upload_direct() {
  curl -sS -o "$work/answer" -w '%{http_code}' -H "apikey: $key" -H "Authorization: Bearer $token" \
    -H 'Content-Type: image/jpeg' -H 'Expect:' --data-binary @"$work/photo.jpg" "$base/functions/v1/media-upload"
}
stored_files() { find "$work/storage/media" "$work/storage/.incoming" -type f | wc -l; }

# The volume is full: not a byte of the photo fits.
dd if=/dev/zero of="$work/storage/filler" bs=4k 2>/dev/null || true
expect "direct upload on a full volume" 507 "$(upload_direct)"
expect "files left by it" 0 "$(stored_files)"

# 64 KiB free: the clip's first 64 KiB fit, the rest does not.
truncate -s -65536 "$work/storage/filler"
curl -sS -o "$work/grant" -H "apikey: $key" -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
  -d '{"contentType":"video/mp4"}' "$base/functions/v1/media-upload"
signed="$(sed -n 's/.*"signedUrl":"http:\/\/127.0.0.1:1\([^"]*\)".*/\1/p' "$work/grant")"
[ -n "$signed" ] || { echo "no signed address: $(cat "$work/grant")"; exit 1; }
status="$(curl -sS -o "$work/answer" -w '%{http_code}' -X PUT -H "apikey: $key" -H 'Content-Type: video/mp4' \
  -H 'Expect:' --data-binary @"$work/clip.mp4" "$base$signed")"
expect "signed upload past the free space" 507 "$status"
expect "files left by it" 0 "$(stored_files)"

# Room again: the same photo is stored whole and read back.
rm "$work/storage/filler"
expect "direct upload with room" 200 "$(upload_direct)"
address="$(sed -n 's/.*"publicUrl":"http:\/\/127.0.0.1:1\([^"]*\)".*/\1/p' "$work/answer")"
curl -sS -o "$work/read" "$base$address"
expect "bytes read back" "$(wc -c <"$work/photo.jpg")" "$(cmp -s "$work/photo.jpg" "$work/read" && wc -c <"$work/read")"

[ "$failures" -eq 0 ]
