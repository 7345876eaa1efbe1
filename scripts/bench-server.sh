#!/usr/bin/env bash
# Real rounds against the game server with wrk, beside the same HTTP stack answering a fixed
# full-size game answer, in one run. Each wrk thread has one connection and its own players;
# the server and wrk run on separate cores. Prints one line a measurement and a table.
#   bash scripts/bench-server.sh [--seconds S] [--connections 1,16,64,256] [--players 1000,1000000]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=10
connections=1,16,64,256
player_counts=1000,1000000
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --players) player_counts=$2; shift 2 ;;
    *) echo "bench-server.sh: unknown flag $1" >&2; exit 2 ;;
  esac
done

"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$root/build/release" --target sicbo-server fixed_answer_server populate_players

bin=$root/build/release
work=$(mktemp -d)
server_pid=
stop_server() {
  if [[ -n "$server_pid" ]]; then
    kill -TERM "$server_pid" 2>/dev/null || true
    wait "$server_pid" 2>/dev/null || true
    server_pid=
  fi
}
trap 'stop_server; rm -rf "$work"' EXIT

# Half the cores for the server, the rest for wrk; on two cores, one each.
cores=$(nproc)
half=$((cores / 2 > 0 ? cores / 2 : 1))
server_cores=0-$((half - 1))
wrk_cores=$half-$((cores - 1))
((cores > 1)) || wrk_cores=0
start_balance=1000000000000

# Starts a server in the background; sets url and server_pid.
start_server() {
  local log=$work/server.log
  taskset -c "$server_cores" "$@" >"$log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 200); do
    url=$(sed -n 's/^listening on \(.*\)$/\1/p' "$log")
    [[ -n "$url" ]] && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "bench-server.sh: the server did not start:" >&2
  cat "$log" >&2
  exit 1
}

peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$server_pid/status"; }

run_wrk() {  # connections players -> RESULT line
  local c=$1 players=$2
  THREADS=$c PLAYERS=$players START_BALANCE=$start_balance \
    taskset -c "$wrk_cores" wrk -t"$c" -c"$c" -d"${seconds}s" --timeout 10s \
    -s "$root/bench/wrk/rounds.lua" "$url" | grep '^RESULT'
}

field() { sed -n "s|.* $1 \([0-9.]*\).*|\1|p" <<<"$2"; }

answer=$work/answer.json
declare -A rate p99 idle
for players in ${player_counts//,/ }; do
  db=$work/db-$players
  mkdir -p "$db"
  fill_started=$(date +%s.%N)
  "$bin/bench/populate_players" "$db/server.db" "$players" "$start_balance"
  echo "players $players: filled in $(echo "$(date +%s.%N) - $fill_started" | bc) s"
  cp -a "$db" "$db.fresh"
  for c in ${connections//,/ }; do
    rm -rf "$db" && cp -a "$db.fresh" "$db"
    # shellcheck disable=SC2086
    start_server "$bin/server/sicbo-server" --db "$db/server.db" --max-connections 20000 --no-owner-check \
      ${SERVER_FLAGS:-}
    line=$(run_wrk "$c" "$players")
    rounds_kb=$(peak_kb)
    if [[ ! -s "$answer" ]]; then
      # A full-size game answer: a player of this run plays until the record holds 100 rolls.
      balance=$(curl -s -X POST -H 'Content-Type: text/json' "$url" \
        -d '{"data":{"user_id":"load-0","user_name":"load"},"cmd":"login"}' |
        sed -n 's/.*"user_money":\([0-9]*\).*/\1/p')
      bets=$(printf '1000'; for _ in $(seq 1 46); do printf ',0'; done; printf ',1000,0,0,0,0')
      for _ in $(seq 1 100); do
        curl -s -X POST -H 'Content-Type: text/json' "$url" -o "$answer" \
          -d "{\"data\":{\"user_id\":\"load-0\",\"user_money\":$((balance - 2000)),\"total_bet\":2000,\"bet_list\":[$bets]},\"cmd\":\"game\"}"
        balance=$(sed -n 's/.*"user_money":\([0-9]*\).*/\1/p' "$answer")
      done
    fi
    wal=$( (du -cb "$db"/*-wal 2>/dev/null || true) | tail -1 | cut -f1)
    stop_server
    disk=$( (du -cb "$db"/server.db* || true) | tail -1 | cut -f1)
    echo "game   players $players connections $c: $line peak_kb $rounds_kb wal_bytes ${wal:-0} disk_bytes $disk"
    rate[$players,$c]=$(field rounds/s "$line")
    p99[$players,$c]=$(field p99_ms "$line")
    idle[$players,$c]=$(sed -n 's/.*connections_without_a_round \([0-9]*\) of.*/\1/p' <<<"$line")
  done
done

for c in ${connections//,/ }; do
  start_server "$bin/bench/fixed_answer_server" "$answer"
  line=$(run_wrk "$c" "$c")
  echo "fixed  connections $c: $line peak_kb $(peak_kb)"
  stop_server
  rate[fixed,$c]=$(field requests/s "$line")
  p99[fixed,$c]=$(field p99_ms "$line")
done

echo
echo "server on cores $server_cores, wrk on cores $wrk_cores, $seconds s a run, answer $(wc -c <"$answer") bytes"
printf '%-10s %-12s %12s %10s %10s %8s %14s\n' players connections rounds/s p99_ms ratio idle fixed_p99_ms
for players in ${player_counts//,/ }; do
  for c in ${connections//,/ }; do
    ratio=$(echo "scale=2; ${rate[$players,$c]} / ${rate[fixed,$c]}" | bc)
    printf '%-10s %-12s %12s %10s %10s %8s %14s\n' "$players" "$c" "${rate[$players,$c]}" \
      "${p99[$players,$c]}" "$ratio" "${idle[$players,$c]}" "${p99[fixed,$c]}"
  done
done
