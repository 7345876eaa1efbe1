#!/usr/bin/env bash
# Real rounds against the game server with wrk, beside two answers of a fixed full-size game
# answer to every POST on the same cores: nginx's (bench/nginx/fixed-answer.conf), the limit,
# and the game server's own HTTP stack's (fixed_answer_server). Each wrk thread has one
# connection and its own players; the servers and wrk run on separate cores, and each run plays
# nginx, the fixed answer and the game back to back, so the ratios are taken in one run. While
# wrk plays, perf counts the server's system calls, context switches and CPU migrations.
# Prints one line a measurement, then the medians over the runs with their spread.
#   bash scripts/bench-server.sh [--seconds S] [--connections 1,16,64,256] [--players 1000,1000000] [--runs N]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=10
connections=1,16,64,256
player_counts=1000,1000000
runs=3
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --players) player_counts=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    *) echo "bench-server.sh: unknown flag $1" >&2; exit 2 ;;
  esac
done
((seconds >= 3)) || { echo "bench-server.sh: --seconds is 3 or more" >&2; exit 2; }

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

# A loopback port below the ephemeral range that nothing listens on.
free_port() {
  local low
  low=$(cut -f1 /proc/sys/net/ipv4/ip_local_port_range)
  for _ in $(seq 1 100); do
    local port=$((10000 + RANDOM % (low - 10000)))
    ss -Htln "sport = :$port" | grep -q . || { echo "$port"; return 0; }
  done
  echo "bench-server.sh: no free port" >&2
  exit 1
}

start_nginx() {
  local port
  port=$(free_port)
  # A single-quoted nginx string: its quotes and backslashes escaped, and `return` reads
  # no variables from a text without a dollar sign.
  if grep -q '\$' "$answer"; then echo "bench-server.sh: the answer holds a \$" >&2; exit 1; fi
  printf "return 200 '%s';\n" "$(sed -e "s/[\\\\']/\\\\&/g" "$answer")" >"$work/nginx-answer.conf"
  sed -e "s|@WORKERS@|$half|; s|@WORK@|$work|g; s|@PORT@|$port|" "$root/bench/nginx/fixed-answer.conf" >"$work/nginx.conf"
  taskset -c "$server_cores" nginx -p "$work" -e "$work/nginx-error.log" -c "$work/nginx.conf" >"$work/server.log" 2>&1 &
  server_pid=$!
  url=http://127.0.0.1:$port/
  for _ in $(seq 1 200); do
    curl -s -o /dev/null -X POST -d '{}' "$url" && return 0
    kill -0 "$server_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "bench-server.sh: nginx did not start:" >&2
  cat "$work/server.log" "$work/nginx-error.log" >&2
  exit 1
}

# nginx's workers are its children; the game servers are one process.
server_pids() { { echo "$server_pid"; pgrep -P "$server_pid" || true; } | paste -sd,; }
peak_kb() { awk '/VmHWM/ {print $2}' "/proc/$server_pid/status"; }

# connections players -> RESULT line, with the server's system calls, context switches and
# CPU migrations a request, counted by perf over the middle of the run.
# A run that gives no result (seen once on a busy machine) is told and played again.
run_wrk() {
  local c=$1 players=$2 counted=$((seconds - 2)) line= attempt
  for attempt in 1 2; do
    THREADS=$c PLAYERS=$players START_BALANCE=$start_balance \
      taskset -c "$wrk_cores" wrk -t"$c" -c"$c" -d"${seconds}s" --timeout 10s \
      -s "$root/bench/wrk/rounds.lua" "$url" >"$work/wrk.out" 2>&1 &
    local wrk_pid=$!
    sleep 1
    perf stat -x, -e raw_syscalls:sys_enter,context-switches,cpu-migrations -p "$(server_pids)" \
      -o "$work/perf.out" -- sleep "$counted" 2>/dev/null || true
    wait "$wrk_pid" || true
    line=$(grep '^RESULT' "$work/wrk.out" || true)
    [[ -n "$line" ]] && break
    echo "bench-server.sh: wrk gave no result (attempt $attempt):" >&2
    cat "$work/wrk.out" >&2
  done
  local rate
  rate=$(field requests/s "$line")
  local calls switches migrations
  calls=$(awk -F, '$3 == "raw_syscalls:sys_enter" {print $1}' "$work/perf.out")
  switches=$(awk -F, '$3 == "context-switches" {print $1}' "$work/perf.out")
  migrations=$(awk -F, '$3 == "cpu-migrations" {print $1}' "$work/perf.out")
  per() { [[ -n "$1" && "$1" =~ ^[0-9]+$ ]] && echo "scale=2; $1 / ($rate * $counted)" | bc || echo "?"; }
  echo "$line syscalls $(per "$calls") switches $(per "$switches") migrations $(per "$migrations")"
}

field() { sed -n "s|.* $1 \([0-9.?]*\).*|\1|p" <<<"$2"; }

# The median of numbers, and their lowest and highest: "MEDIAN (LOW-HIGH)".
summary() {
  sort -g | awk '{v[NR] = $1} END {
    m = NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2
    if (NR == 1) printf "%g", m; else printf "%g (%g-%g)", m, v[1], v[NR]}'
}

answer=$work/answer.json
declare -A measured  # "KIND,PLAYERS,CONNECTIONS" -> one line a run
for players in ${player_counts//,/ }; do
  db=$work/db-$players
  mkdir -p "$db"
  fill_started=$(date +%s.%N)
  "$bin/bench/populate_players" "$db/server.db" "$players" "$start_balance"
  echo "players $players: filled in $(echo "$(date +%s.%N) - $fill_started" | bc) s"
  cp -a "$db" "$db.fresh"
done

# A full-size game answer: a player plays until the record holds 100 rolls.
make_answer() {
  local first=${player_counts%%,*}
  start_server "$bin/server/sicbo-server" --db "$work/db-$first/server.db" --no-owner-check
  local balance bets
  balance=$(curl -s -X POST -H 'Content-Type: text/json' "$url" \
    -d '{"data":{"user_id":"load-0","user_name":"load"},"cmd":"login"}' |
    sed -n 's/.*"user_money":\([0-9]*\).*/\1/p')
  bets=$(printf '1000'; for _ in $(seq 1 46); do printf ',0'; done; printf ',1000,0,0,0,0')
  for _ in $(seq 1 100); do
    curl -s -X POST -H 'Content-Type: text/json' "$url" -o "$answer" \
      -d "{\"data\":{\"user_id\":\"load-0\",\"user_money\":$((balance - 2000)),\"total_bet\":2000,\"bet_list\":[$bets]},\"cmd\":\"game\"}"
    balance=$(sed -n 's/.*"user_money":\([0-9]*\).*/\1/p' "$answer")
  done
  stop_server
}
make_answer

for run in $(seq 1 "$runs"); do
  for c in ${connections//,/ }; do
    start_nginx
    line=$(run_wrk "$c" "$c")
    echo "run $run nginx  connections $c: $line"
    stop_server
    measured[nginx,,$c]+="$line"$'\n'

    start_server "$bin/bench/fixed_answer_server" "$answer"
    line=$(run_wrk "$c" "$c")
    echo "run $run fixed  connections $c: $line peak_kb $(peak_kb)"
    stop_server
    measured[fixed,,$c]+="$line"$'\n'

    for players in ${player_counts//,/ }; do
      db=$work/db-$players
      rm -rf "$db" && cp -a "$db.fresh" "$db"
      # shellcheck disable=SC2086
      start_server "$bin/server/sicbo-server" --db "$db/server.db" --max-connections 20000 --max-connections-per-address 20000 --no-owner-check ${SERVER_FLAGS:-}
      line=$(run_wrk "$c" "$players")
      rounds_kb=$(peak_kb)
      wal=$( (du -cb "$db"/*-wal 2>/dev/null || true) | tail -1 | cut -f1)
      stop_server
      disk=$( (du -cb "$db"/server.db* || true) | tail -1 | cut -f1)
      echo "run $run game   players $players connections $c: $line peak_kb $rounds_kb wal_bytes ${wal:-0} disk_bytes $disk"
      measured[game,$players,$c]+="$line"$'\n'
    done
  done
done

# The values of NAME in the lines of KEY, one a line; ratio KEY NAME LIMIT divides each run's
# value by the same run's limit.
values() { while read -r line; do [[ -n "$line" ]] && field "$2" "$line"; done <<<"${measured[$1]}"; }
ratios() { paste -d' ' <(values "$1" "$2") <(values "$3" requests/s) | awk '{printf "%.2f\n", $1 / $2}'; }

echo
echo "server on cores $server_cores, wrk on cores $wrk_cores, $seconds s a run, $runs runs, answer $(wc -c <"$answer") bytes"
echo "medians over the runs (lowest-highest); ratios against nginx in the same run; counts a request"
printf '%-18s %-6s %-24s %-22s %-18s %-18s %-16s %-16s\n' server connections rate p99_ms vs_nginx vs_fixed syscalls switches
for c in ${connections//,/ }; do
  printf '%-18s %-6s %-24s %-22s %-18s %-18s %-16s %-16s\n' nginx "$c" "$(values "nginx,,$c" requests/s | summary)" \
    "$(values "nginx,,$c" p99_ms | summary)" 1 - "$(values "nginx,,$c" syscalls | summary)" "$(values "nginx,,$c" switches | summary)"
  printf '%-18s %-6s %-24s %-22s %-18s %-18s %-16s %-16s\n' fixed_answer "$c" "$(values "fixed,,$c" requests/s | summary)" \
    "$(values "fixed,,$c" p99_ms | summary)" "$(ratios "fixed,,$c" requests/s "nginx,,$c" | summary)" 1 \
    "$(values "fixed,,$c" syscalls | summary)" "$(values "fixed,,$c" switches | summary)"
  for players in ${player_counts//,/ }; do
    printf '%-18s %-6s %-24s %-22s %-18s %-18s %-16s %-16s\n' "game $players" "$c" "$(values "game,$players,$c" rounds/s | summary)" \
      "$(values "game,$players,$c" p99_ms | summary)" "$(ratios "game,$players,$c" rounds/s "nginx,,$c" | summary)" \
      "$(ratios "game,$players,$c" rounds/s "fixed,,$c" | summary)" \
      "$(values "game,$players,$c" syscalls | summary)" "$(values "game,$players,$c" switches | summary)"
  done
done
