#!/usr/bin/env bash
# The live table on three sicbo-server instances on one throwaway PostgreSQL (pg_virtualenv),
# behind nginx run from deploy/nginx/sicbo.conf on HTTPS (scripts/local-cluster.sh), on
# loopback ports of their own. Hundreds of live players (live_load) sit at the table through
# nginx, a third of them staking every round, and every player checks every roll against the
# seed chain and every answer and result against its own stakes. Meanwhile:
#   1. the leader is SIGKILLed while the window is open, and
#   2. the next leader is SIGKILLed while the round is closed, before its roll;
# each time another instance takes the table within 5 s and the table plays on. Afterwards
# every stake taken was settled or given back once, nothing else was paid, and every balance is
# the start plus what its rounds paid less what they took.
#   live-cluster-test.sh SICBO_SERVER LIVE_LOAD SOURCE_FOLDER
set -euo pipefail
server=$1 load=$2 root=$3
start_balance=100000000
players=300 betting=100 rounds=6

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"

local_cluster_enter live 420 "$0" "$@"
work=$local_cluster_work
local_database_make "$work/postgresql.env" || fail "cannot make the database"
as_admin=(psql -X -q -At -v ON_ERROR_STOP=1 -d sicbo)

declare -A pids ports
for n in 1 2 3; do
  local_instance_start "$work/postgresql.env" "$work/server-$n.log" "$server" --listen 127.0.0.1:0 \
    --db postgresql:// --start-balance "$start_balance" --identity-key-file "$work/session.key" \
    --live-window-seconds 3 --trusted-proxy 127.0.0.1 || fail "instance $n did not start"
  pids[$n]=$local_instance_pid
  ports[$n]=$local_instance_port
done
echo "instances on ports ${ports[1]} ${ports[2]} ${ports[3]}"
nginx_port=$(local_free_port)
local_nginx_start "$work/nginx" "$nginx_port" 2 "${ports[1]}" "${ports[2]}" "${ports[3]}" || fail "nginx did not start"

# An instance's figure NAME of the main table, empty when it cannot be read.
figure() {
  curl -s --max-time 1 "http://127.0.0.1:${ports[$1]}/metrics" | sed -n "s/^$2{table=\"main\"} \([0-9.]*\)$/\1/p"
}
# The instance that leads the table now, of those still running; empty when none does.
leader() {
  local n
  for n in "${!pids[@]}"; do
    [[ $(figure "$n" sicbo_live_leader) == 1 ]] && { echo "$n"; return 0; }
  done
  return 0
}
# Waits until the leader's table is in PHASE (0 betting, 1 closed); prints the leader.
leader_in_phase() {
  local n
  for _ in $(seq 1 600); do
    n=$(leader)
    if [[ -n $n && $(figure "$n" sicbo_live_phase) == "$1" && $(figure "$n" sicbo_live_round) -ge $2 ]]; then
      echo "$n"
      return 0
    fi
    sleep 0.05
  done
  return 1
}
# Waits for an instance to lead; prints how long it took, in ms.
taken_over() {
  local from=$(date +%s%N)
  for _ in $(seq 1 200); do
    [[ -n $(leader) ]] && { echo $((($(date +%s%N) - from) / 1000000)); return 0; }
    sleep 0.05
  done
  return 1
}
kill_leader() {  # N WHEN
  kill -KILL "${pids[$1]}"
  wait "${pids[$1]}" 2>/dev/null || true
  unset "pids[$1]"
  local took
  took=$(taken_over) || fail "no instance took the table within 10 s of the leader's kill $2"
  ((took <= 5000)) || fail "the table was taken over $took ms after the leader's kill $2"
  echo "leader $1 killed $2; another instance took the table in $took ms"
}

metrics=$(printf 'http://127.0.0.1:%s/,' "${ports[@]}")
"$load" play --urls "https://127.0.0.1:$nginx_port/" --ca-file "$local_nginx_ca" --players "$players" \
  --betting "$betting" --rounds "$rounds" --prefix live --log "$work/live.log" --metrics "${metrics%,}" \
  --seconds 240 >"$work/load.out" 2>"$work/load.log" &
load_pid=$!

first=$(leader_in_phase 0 2) || fail "the table never opened a second round"
# The players are seated before the first kill: it must cut sockets off.
for _ in $(seq 1 200); do
  (($(figure 1 sicbo_live_seats) + $(figure 2 sicbo_live_seats) + $(figure 3 sicbo_live_seats) >= players)) && break
  sleep 0.05
done
first=$(leader_in_phase 0 3) || fail "the table never opened its third round"
sleep 1
kill_leader "$first" "in the window"
second=$(leader_in_phase 1 4) || fail "the table never closed a round under its second leader"
kill_leader "$second" "while the round was closed"

wait "$load_pid" || { cat "$work/load.out" "$work/load.log"; fail "the live players found a fault, or the table stopped"; }
cat "$work/load.out"
grep -q " reconnects=[1-9]" "$work/load.out" || fail "no player's socket was cut off by the kills"

"${as_admin[@]}" -F'|' -c "SELECT p.user_id, s.round, s.total_bet, s.total_winnings FROM shared_payouts s
    JOIN players p ON p.key = s.player WHERE p.user_id LIKE 'live-%'" >"$work/payouts"
"${as_admin[@]}" -F'|' -c "SELECT user_id, money FROM players WHERE user_id LIKE 'live-%'" >"$work/balances"
"$load" check --log "$work/live.log" --payouts "$work/payouts" --balances "$work/balances" \
  --start-balance "$start_balance" || fail "the stakes, the payouts and the balances disagree"
[[ $("${as_admin[@]}" -c "SELECT count(*) FROM shared_stakes s JOIN shared_tables t ON t.key = s.shared_table
    WHERE s.round < t.round") == 0 ]] || fail "stakes of a finished round were left unsettled"
echo "passed"
