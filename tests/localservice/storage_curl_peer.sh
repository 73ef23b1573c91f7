#!/usr/bin/env bash
# An independent HTTP client against the storage endpoint: curl posts an issued upload form
# (accepted, 204) and the same form with a tampered signature (refused, 403). Fields go in a
# different order than the session lists them, the file last, as any form client may send them.
# Usage: storage_curl_peer.sh CURL ZEPHRIN_LOCALSERVICE
set -euo pipefail

curl_bin=$1
service_bin=$2
work=$(mktemp -d)
service_pid=
cleanup() {
  [[ -n $service_pid ]] && kill "$service_pid" 2>/dev/null && wait "$service_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The value of a string field of compact JSON (the service's answers carry no escapes there).
field() {
  sed -n "s/.*\"$1\":\"\([^\"]*\)\".*/\1/p" <<<"$2"
}

"$service_bin" --port 0 --data "$work/data" --seed demo >"$work/out" 2>"$work/err" &
service_pid=$!
for _ in $(seq 600); do
  grep -q "listening on" "$work/out" 2>/dev/null && break
  kill -0 "$service_pid" 2>/dev/null || fail "the service did not start: $(cat "$work/err")"
  sleep 0.1
done
base=$(sed -n 's/.*listening on \(http[^ ]*\).*/\1/p' "$work/out")
[[ -n $base ]] || fail "no listening line"

# --expect100-timeout 0: the service reads whole requests and never sends 100 Continue.
curl_() { "$curl_bin" --silent --show-error --expect100-timeout 0 "$@"; }

login=$(curl_ -X POST -H 'Content-Type: application/json' \
  -d '{"identifier":"demo","password":"demo-password"}' "$base/api/auth/login")
token=$(field accessToken "$login")
[[ -n $token ]] || fail "no access token: $login"

session_for() {
  curl_ -X POST -H "Authorization: Bearer $token" -H 'Content-Type: application/json' \
    -d "{\"fileName\":\"peer.txt\",\"contentType\":\"text/plain\",\"size\":$1}" \
    "$base/api/channels/$2/messages/attachments/upload-session"
}

# Demo ids are derived from names, so #general of the demo community has this one.
general=4b555e65-9f7c-56f9-b7aa-b80b73012f71
[[ $(curl_ -o /dev/null -w '%{http_code}' -H "Authorization: Bearer $token" \
  "$base/api/channels/$general/messages?limit=1") == 200 ]] || fail "no demo #general with id $general"
printf 'sent by curl\r\n--with a dash line\r\n' >"$work/peer.txt"
size=$(wc -c <"$work/peer.txt")

post_form() { # session signature -> status
  curl_ -o "$work/answer" -w '%{http_code}' \
    -F "signature=$2" -F "policy=$(field policy "$1")" -F "Content-Type=text/plain" \
    -F "key=$(field key "$1")" -F "file=@$work/peer.txt;type=text/plain" "$(field uploadUrl "$1")"
}

session=$(session_for "$size" "$general")
[[ -n $(field uploadUrl "$session") ]] || fail "no upload session: $session"
signature=$(field signature "$session")
tampered=$(tr '0-9a-f' '1-9a-f0' <<<"$signature")

status=$(post_form "$session" "$tampered")
[[ $status == 403 ]] || fail "tampered form answered $status: $(cat "$work/answer")"
status=$(post_form "$session" "$signature")
[[ $status == 204 ]] || fail "issued form answered $status: $(cat "$work/answer")"
status=$(post_form "$session" "$signature")
[[ $status == 403 ]] || fail "second upload of one key answered $status"
cmp -s "$work/peer.txt" "$work/data/storage/$(field key "$session")" || fail "the stored file differs"
echo "curl peer: issued form 204, tampered 403, reused key 403"
