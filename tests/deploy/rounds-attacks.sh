#!/usr/bin/env bash
# Two sicbo-server instances on one throwaway PostgreSQL (pg_virtualenv), sharing one key for
# players' sessions, behind nginx run from deploy/nginx/sicbo.conf on HTTPS with a self-signed
# certificate (scripts/local-cluster.sh), everything on loopback ports of its own. Every player
# plays from a device of its own, as the game does:
#   1. the game's own client plays through a relay in front of nginx that loses every third
#      answer after the server sent it, and that of the copy libcurl sends again
#      (lossy-relay.py, which stands in for nginx with its certificate): the database holds
#      exactly the rounds the client sent;
#   2. a round and a reveal of the same fresh player at the same moment, through nginx, for
#      many players: no round is booked on a seed already revealed.
#   rounds-attacks.sh SICBO_SERVER ROUNDS_ATTACK_DRIVER SOURCE_FOLDER
set -euo pipefail
server=$1 driver=$2 root=$3

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"

local_cluster_enter rounds 300 "$0" "$@"
work=$local_cluster_work

local_database_make "$work/postgresql.env" || fail "cannot make the database"
as_admin=(psql -X -q -At -v ON_ERROR_STOP=1 -d sicbo)

ports=()
for n in 1 2; do
  # As the template unit starts it, nginx on this machine a proxy it trusts.
  local_instance_start "$work/postgresql.env" "$work/server-$n.log" "$server" --listen 127.0.0.1:0 \
    --db postgresql:// --identity-key-file "$work/session.key" --trusted-proxy 127.0.0.1 ||
    fail "instance $n did not start"
  ports[n]=$local_instance_port
done
nginx_port=$(local_free_port)
local_nginx_start "$work/nginx" "$nginx_port" 2 "${ports[1]}" "${ports[2]}" || fail "nginx did not start"
through_nginx=$local_nginx_url

echo "== 1. answers lost after the server played them"
python3 "$root/tests/deploy/lossy-relay.py" "$local_nginx_ca" "$local_nginx_key" "$local_nginx_ca" "$nginx_port" \
  >"$work/relay.log" 2>&1 &
relay=
for _ in $(seq 1 200); do
  relay=$(sed -n 's/^listening on \([0-9]*\)$/\1/p' "$work/relay.log")
  [[ -n $relay ]] && break
  sleep 0.05
done
[[ -n $relay ]] || fail "the relay did not start: $(cat "$work/relay.log")"
"$driver" lossy --url "https://127.0.0.1:$relay/" --ca-file "$local_nginx_ca" --players 4 --rounds 12 --prefix lossy \
  --report "$work/lossy.sent" ||
  fail "the client could not play through the lossy relay"
"${as_admin[@]}" -c "SELECT p.user_id || ' ' || count(r.key) FROM players p LEFT JOIN rounds r ON r.player = p.key
    WHERE p.user_id LIKE 'lossy-%' GROUP BY p.user_id ORDER BY p.user_id" >"$work/lossy.booked"
sort "$work/lossy.sent" | diff - "$work/lossy.booked" >&2 || fail "rounds booked differ from the rounds the client sent"

echo "== 2. a round and a reveal at the same moment"
"$driver" race --url "$through_nginx" --ca-file "$local_nginx_ca" --players 160 --prefix race ||
  fail "a round was booked on a revealed seed"
echo "both passed"
