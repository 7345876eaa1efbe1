#!/usr/bin/env bash
# Three sicbo-server instances on one throwaway PostgreSQL (pg_virtualenv), behind nginx run
# from deploy/nginx/sicbo.conf (scripts/local-cluster.sh), everything on loopback ports of its own:
#   1. 64 players play through nginx; every answer and every stored balance follows from the
#      player's own rounds, and the database holds exactly the rounds answered;
#   2. the whole balance staked many times at once through two instances is booked once;
#   3. an instance SIGKILLed under load: the players go on through the others, and every
#      round answered is in the database;
#   4. PostgreSQL restarted under load: the instances reconnect by themselves, and every
#      round answered is in the database.
#   cluster-test.sh SICBO_SERVER CLUSTER_DRIVER SOURCE_FOLDER
set -euo pipefail
server=$1 driver=$2 root=$3
start_balance=100000000

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"

if [[ -z ${SICBO_CLUSTER_WORK:-} ]]; then
  for tool in pg_virtualenv pg_ctlcluster psql nginx curl; do
    PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps.sh"
  done
  work=$(mktemp -d -t sicbo-cluster.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  # -t keeps the cluster in a folder of its own, never in /etc/postgresql, even as root.
  SICBO_CLUSTER_WORK=$work PGPORT=$(local_free_port) timeout 420 \
    pg_virtualenv -t -o max_connections=200 bash "$0" "$@"
  exit
fi

# Inside pg_virtualenv: PGHOST, PGPORT, PGUSER and PGPASSWORD reach its cluster.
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

declare -A ports
start_instance() {  # N
  local_instance_start "$work/postgresql.env" "$work/server-$1.log" "$server" --listen 127.0.0.1:0 \
    --db postgresql:// --start-balance "$start_balance" || fail "instance $1 did not start"
  pids[$1]=$local_instance_pid
  ports[$1]=$local_instance_port
}
for n in 1 2 3; do start_instance "$n"; done
echo "instances on ports ${ports[1]} ${ports[2]} ${ports[3]}"

nginx_port=$(local_free_port)
local_nginx_start "$work/nginx" "$nginx_port" 2 "${ports[1]}" "${ports[2]}" "${ports[3]}" || fail "nginx did not start"
through_nginx=http://127.0.0.1:$nginx_port/
url() { echo "http://127.0.0.1:${ports[$1]}/"; }

# The database's rounds and balances of the players named PREFIX-N, then the driver's check.
check() {
  local prefix=$1
  shift
  "${as_admin[@]}" -F'|' -c "SELECT p.user_id, r.total_bet, r.total_winnings, r.money_after
      FROM rounds r JOIN players p ON p.key = r.player WHERE p.user_id LIKE '$prefix-%' ORDER BY r.key" \
    >"$work/$prefix.rounds"
  "${as_admin[@]}" -F'|' -c "SELECT user_id, money FROM players WHERE user_id LIKE '$prefix-%'" \
    >"$work/$prefix.balances"
  "$driver" check --answers "$work/$prefix.answers" --rounds-file "$work/$prefix.rounds" \
    --balances "$work/$prefix.balances" --start-balance "$start_balance" "$@" ||
    fail "$prefix: the answers and the database disagree"
}

rounds_of() {  # instance -> rounds it booked
  curl -s "$(url "$1")metrics" | sed -n 's/^sicbo_rounds_total \([0-9]*\)$/\1/p'
}

echo "== 1. 64 players through nginx"
"$driver" play --urls "$through_nginx" --players 64 --rounds 20 --prefix nginx --answers "$work/nginx.answers" \
  --no-loss --seconds 90 || fail "players through nginx were refused or lost rounds"
check nginx --exact
for n in 1 2 3; do
  (($(rounds_of "$n") > 0)) || fail "nginx sent instance $n no round"
done
status=$(head -c 70000 /dev/zero | tr '\0' ' ' | curl -s -o /dev/null -w '%{http_code}' --data-binary @- "$through_nginx")
[[ $status == 413 ]] || fail "a body over the server's 64 KiB limit got $status through nginx, not 413"

echo "== 2. the whole balance staked at once through two instances"
"$driver" burst --urls "$(url 1),$(url 2)" --players 16 --copies 8 --prefix burst --answers "$work/burst.answers" ||
  fail "a stake was booked more often than the balance covers"
check burst --exact

echo "== 3. instance 3 killed under load"
"$driver" play --urls "$through_nginx" --players 32 --rounds 40 --prefix killed --answers "$work/killed.answers" \
  --at 300 --run "kill -KILL ${pids[3]}" --seconds 120 || fail "the players did not go on without instance 3"
wait "${pids[3]}" 2>/dev/null || true
unset 'pids[3]'
check killed

echo "== 4. PostgreSQL restarted under load"
"$driver" play --urls "$through_nginx" --players 32 --rounds 40 --prefix restarted \
  --answers "$work/restarted.answers" --at 300 --run "pg_ctlcluster $PGVERSION regress restart -m fast" \
  --seconds 150 || fail "the players did not go on after the restart"
for n in 1 2; do
  kill -0 "${pids[n]}" 2>/dev/null || fail "instance $n died"
  for _ in $(seq 1 300); do
    [[ $(curl -s -o /dev/null -w '%{http_code}' "$(url "$n")healthz") == 200 ]] && break
    sleep 0.1
  done
  "$driver" play --urls "$(url "$n")" --players 1 --rounds 3 --prefix "after-$n" \
    --answers "$work/after-$n.answers" --no-loss --seconds 30 || fail "instance $n did not reconnect"
done
check restarted
check after-1 --exact
check after-2 --exact
echo "all four passed"
