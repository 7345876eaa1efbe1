#!/usr/bin/env bash
# A sicbo-server instance (SQLite) behind nginx run from deploy/nginx/sicbo.conf on HTTPS with
# a self-signed certificate (scripts/local-cluster.sh), on loopback ports of their own, attacked
# as the public would:
#   1. /healthz answers this machine's checks through nginx, and no one else;
#   2. one client posting as fast as it can gets 429 with an error document and Retry-After
#      once past its burst, while this machine's own requests are not held back;
#   3. one address holding slow connections, reopened as soon as they are closed, straight to
#      the instance in plain HTTP and through nginx inside TLS: another address still plays
#      and /healthz still answers;
#   4. one address holding more connections than nginx once had room for, slow headers on its
#      plain port and slow bodies inside TLS: another address plays every request it sends;
#   5. TLS 1.2 only with a key exchange of forward secrecy and an AEAD cipher, in nginx's order,
#      and no answer names nginx's version;
#   6. the page comes with its security headers and caching as the instance sends them, and no
#      dot-file of its folder is handed out.
# 127.0.0.2 is the attacker, 127.0.0.3 an honest player, each player on a device of its own.
# Every request to nginx trusts its certificate alone.
#   exposed-attacks.sh SICBO_SERVER SOURCE_FOLDER
set -euo pipefail
server=$1 root=$2

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"
for tool in nginx curl python3 openssl; do
  PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh"
done

work=$(mktemp -d -t sicbo-exposed.XXXXXX)
pids=()
cleanup() {
  local status=$?
  trap - EXIT
  local_nginx_stop
  kill -TERM "${pids[@]}" 2>/dev/null || true
  wait 2>/dev/null || true
  ((status == 0)) || tail -n 30 "$work"/*.log "$work/nginx/error.log" 2>/dev/null | grep -v 'limiting requests' || true
  rm -rf "$work"
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

# 20 connections an address; nginx, at 127.0.0.1, is exempt. The instance serves a page too.
: >"$work/empty.env"
mkdir -p "$work/web/.git"
echo '<!doctype html><canvas id="canvas"></canvas>' >"$work/web/index.html"
echo 'module' >"$work/web/sicbo.0123456789abcdef.js"
echo '[core]' >"$work/web/.git/config"
local_instance_start "$work/empty.env" "$work/server.log" "$server" --port 0 --db "$work/db/server.db" --create-db \
  --web-root "$work/web" \
  --max-connections 200 --max-connections-per-address 20 --trusted-proxy 127.0.0.1 || fail "the instance did not start"
pids+=("$local_instance_pid")
instance=$local_instance_port
nginx_port=$(local_free_port)
local_nginx_start "$work/nginx" "$nginx_port" 1 "$instance" || fail "nginx did not start"
direct=http://127.0.0.1:$instance/
through=$local_nginx_url

code() {  # FROM URL [curl options]: the status of one request from address FROM
  local from=$1 url=$2
  shift 2
  curl -s -o /dev/null -w '%{http_code}' --max-time 10 --cacert "$local_nginx_ca" --interface "$from" "$@" "$url" ||
    true
}
login() {  # FROM URL ID: a new player, from a device of its own
  code "$1" "$2" -X POST -H 'Content-Type: text/json' -H "Authorization: Device $(openssl rand -hex 32)" \
    --data "{\"cmd\":\"login\",\"data\":{\"user_id\":\"$3\",\"user_name\":\"x\"}}"
}

echo "== 1. /healthz is the operator's"
[[ $(code 127.0.0.1 "${through}healthz") == 200 ]] || fail "/healthz through nginx does not answer this machine"
[[ $(code 127.0.0.2 "${through}healthz") == 403 ]] || fail "/healthz through nginx answers another address"

echo "== 2. one client posting as fast as it can"
genealogy=(-X POST -H 'Content-Type: text/json' --data '{"cmd":"genealogy"}')
burst() {  # FROM: "STATUS RETRY-AFTER" of 200 posts on one connection, one a line; body N in $work/burst-N.json
  local from=$1 urls=()
  for n in $(seq 1 200); do urls+=(-o "$work/burst-$n.json" "$through"); done
  curl -s -w '%{http_code} %header{retry-after}\n' --max-time 60 --cacert "$local_nginx_ca" --interface "$from" \
    "${genealogy[@]}" "${urls[@]}"
}
statuses=$(burst 127.0.0.2)
answered=$(grep -c '^200 $' <<<"$statuses" || true)
refused=$(grep -c '^429 1$' <<<"$statuses" || true)
echo "from 127.0.0.2: $answered answered, $refused refused with Retry-After"
((answered >= 100 && refused > 0 && answered + refused == 200)) || fail "the burst was not held to its limit: $statuses"
first_refused=$(grep -n '^429' <<<"$statuses" | head -n 1 | cut -d: -f1)
grep -q '"errCode":100' "$work/burst-$first_refused.json" ||
  fail "the 429 is no error document: $(cat "$work/burst-$first_refused.json")"
statuses=$(burst 127.0.0.1)
[[ $(grep -c '^200 $' <<<"$statuses") == 200 ]] || fail "this machine's own posts were held back"

echo "== 3. one address holding slow connections"
hold() {  # PORT COUNT [CA] [--body]: slow connections from 127.0.0.2, until killed; inside TLS given CA
  local log=$work/slow-$1-$2.log
  python3 "$root/tests/deploy/slow-clients.py" 127.0.0.2 "$@" >"$log" 2>&1 &
  pids+=("$!")
  for _ in $(seq 1 400); do
    grep -q holding "$log" && return 0
    sleep 0.05
  done
  fail "the slow clients did not start: $(cat "$log")"
}
hold "$instance" 400
hold "$nginx_port" 400 "$local_nginx_ca"
[[ $(login 127.0.0.3 "$direct" honest-1) == 200 ]] || fail "another address cannot log in straight to the instance"
[[ $(login 127.0.0.3 "$through" honest-2) == 200 ]] || fail "another address cannot log in through nginx"
[[ $(code 127.0.0.3 "${direct}healthz") == 200 ]] || fail "/healthz of the instance does not answer"
[[ $(code 127.0.0.1 "${through}healthz") == 200 ]] || fail "/healthz through nginx does not answer"
metrics=$(curl -s --interface 127.0.0.3 "${direct}metrics")
refused=$(sed -n 's/^sicbo_refused_connections_total //p' <<<"$metrics")
open=$(sed -n 's/^sicbo_open_connections //p' <<<"$metrics")
echo "instance: $open connections open, $refused refused"
((refused >= 380 && open <= 40)) || fail "the attacker held more than its share of the instance"

echo "== 4. one address holding more connections than nginx once had"
# 4,500 is past the 4,096 connections this nginx had before its counts were sized for the load.
hold "$nginx_port" 300 "$local_nginx_ca" --body
hold "$local_nginx_http_port" 4500
played=0
for n in $(seq 1 32); do
  [[ $(login 127.0.0.3 "$through" "honest-crowd-$n") == 200 ]] && played=$((played + 1))
  ((n - played < 3)) || break
done
echo "from 127.0.0.3 through nginx: $played of 32 answered"
((played == 32)) || fail "an honest player got $played of 32 answers while one address held nginx's connections"
# Past its 128 requests at once, the attacker's slow bodies were refused as their headers came.
refused=$(grep -c '^answered 429$' "$work/slow-$nginx_port-300.log" || true)
echo "slow bodies from 127.0.0.2 refused: $refused"
((refused >= 150)) || fail "nginx let one address hold $((300 - refused)) slow requests at once"

echo "== 5. TLS"
cipher() {  # PROTOCOL CIPHERS: what nginx picks of the ciphers offered, (NONE) for no handshake
  { openssl s_client -connect "127.0.0.1:$nginx_port" "-$1" ${2:+-cipher "$2"} -CAfile "$local_nginx_ca" \
    -verify_return_error </dev/null 2>/dev/null || true; } | sed -n 's/^New, .*Cipher is //p'
}
while read -r protocol offered picked; do
  got=$(cipher "$protocol" "$offered")
  [[ $got == "$picked" ]] || fail "$protocol offering $offered: nginx picked ${got:-nothing}, not $picked"
done <<'CASES'
tls1_2 AES128-GCM-SHA256 (NONE)
tls1_2 AES256-SHA256 (NONE)
tls1_2 ECDHE-RSA-AES128-SHA (NONE)
tls1_2 ECDHE-RSA-AES256-SHA384 (NONE)
tls1_2 ECDHE-RSA-CHACHA20-POLY1305:ECDHE-RSA-AES256-GCM-SHA384:ECDHE-RSA-AES128-GCM-SHA256 ECDHE-RSA-AES128-GCM-SHA256
tls1_2 ECDHE-RSA-CHACHA20-POLY1305 ECDHE-RSA-CHACHA20-POLY1305
CASES
[[ $(cipher tls1_3 "") == TLS_* ]] || fail "no TLS 1.3 handshake"
for url in "$through" "http://127.0.0.1:$local_nginx_http_port/"; do
  banner=$(curl -sI --cacert "$local_nginx_ca" --max-time 10 "${url}healthz" | tr -d '\r' | sed -n 's/^[Ss]erver: //p')
  [[ $banner == nginx ]] || fail "$url names its server as \"$banner\", not nginx alone"
done
echo "== 6. the page's headers through nginx"
page_headers=$(curl -sS -D - -o /dev/null --cacert "$local_nginx_ca" --max-time 10 "$through" | tr -d '\r')
for header in "content-security-policy: .*frame-ancestors 'none'" "content-security-policy: .*script-src 'self' 'wasm-unsafe-eval';" \
  'x-frame-options: DENY' 'referrer-policy: no-referrer' 'permissions-policy: camera=()' 'x-content-type-options: nosniff' \
  'cache-control: no-cache' 'strict-transport-security: max-age='; do
  grep -qi "^$header" <<<"$page_headers" || fail "the page through nginx came without $header: $page_headers"
done
module_headers=$(curl -sS -D - -o /dev/null --cacert "$local_nginx_ca" --max-time 10 "${through}sicbo.0123456789abcdef.js" | tr -d '\r')
grep -qi '^cache-control: public, max-age=31536000, immutable$' <<<"$module_headers" ||
  fail "a hashed name through nginx is not kept for good: $module_headers"
[[ $(code 127.0.0.3 "${through}.git/config") == 404 ]] || fail "a dot-file of the page's folder is handed out through nginx"
echo "PASS"
