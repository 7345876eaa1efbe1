#!/usr/bin/env bash
# Two sicbo-server instances on one throwaway PostgreSQL (pg_virtualenv), behind nginx run from
# deploy/nginx/sicbo.conf (scripts/local-cluster.sh), everything on loopback ports of its own:
#   1. the game's own client plays through a relay in front of nginx that loses every third
#      answer after the server sent it: the database holds exactly the rounds the client sent;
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

if [[ -z ${SICBO_CLUSTER_WORK:-} ]]; then
  for tool in pg_virtualenv psql nginx curl; do
    PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh"
  done
  work=$(mktemp -d -t sicbo-rounds.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  SICBO_CLUSTER_WORK=$work PGPORT=$(local_free_port) timeout 300 \
    pg_virtualenv -t -o max_connections=200 bash "$0" "$@"
  exit
fi

work=$SICBO_CLUSTER_WORK
pids=()
cleanup() {
  local status=$?
  trap - EXIT
  local_nginx_stop
  for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  if ((status != 0)); then
    for log in "$work"/*.log "$work"/nginx/error.log; do
      [[ -f $log ]] && { echo "--- $log"; tail -n 30 "$log"; }
    done
  fi
  exit "$status"
}
trap cleanup EXIT
trap 'exit 1' INT TERM

local_database_make "$work/postgresql.env" || fail "cannot make the database"
as_admin=(psql -X -q -At -v ON_ERROR_STOP=1 -d sicbo)

ports=()
for n in 1 2; do
  local_instance_start "$work/postgresql.env" "$work/server-$n.log" "$server" --listen 127.0.0.1:0 \
    --db postgresql:// || fail "instance $n did not start"
  pids[n]=$local_instance_pid
  ports[n]=$local_instance_port
done
nginx_port=$(local_free_port)
local_nginx_start "$work/nginx" "$nginx_port" 2 "${ports[1]}" "${ports[2]}" || fail "nginx did not start"
through_nginx=http://127.0.0.1:$nginx_port/

echo "== 1. answers lost after the server played them"
"$driver" lossy --url "$through_nginx" --players 4 --rounds 12 --prefix lossy --report "$work/lossy.sent" ||
  fail "the client could not play through the lossy relay"
"${as_admin[@]}" -c "SELECT p.user_id || ' ' || count(r.key) FROM players p LEFT JOIN rounds r ON r.player = p.key
    WHERE p.user_id LIKE 'lossy-%' GROUP BY p.user_id ORDER BY p.user_id" >"$work/lossy.booked"
sort "$work/lossy.sent" | diff - "$work/lossy.booked" >&2 || fail "rounds booked differ from the rounds the client sent"

echo "== 2. a round and a reveal at the same moment"
"$driver" race --url "$through_nginx" --players 160 --prefix race || fail "a round was booked on a revealed seed"
echo "both passed"
