#!/usr/bin/env bash
# The live table's figures, each beside the single-player server on the same cores in the same
# run (README, "The live table"). The servers run on cores of their own, live_load and nginx
# on others, PostgreSQL (a throwaway cluster, fsync on) on the rest:
#   1. one instance, on SQLite and on PostgreSQL, with CLIENTS live players of whom BETTING
#      stake every round: how soon after the leader sent a roll's result every player has it
#      (the p99 over the players, the median and the worst of the rounds), beside the time the
#      same server takes to answer CLIENTS single-player rounds on 64 connections;
#   2. how long its settlement of the BETTING players' stakes takes, beside the time the same
#      server takes to book as many single-player rounds on 64 connections;
#   3. what an idle live player costs the server in resident memory, beside an idle kept-alive
#      HTTP connection;
#   4. CLIENTS players through nginx at one and at three instances on one PostgreSQL.
#   bash scripts/bench-live.sh [--clients 10000] [--betting 1000] [--rounds 5] [--window 8]
#     [--build FOLDER]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
clients=10000
betting=1000
rounds=5
window=8
build=$root/build/release
flags=("$@")
while (($#)); do
  case "$1" in
    --clients) clients=$2; shift 2 ;;
    --betting) betting=$2; shift 2 ;;
    --rounds) rounds=$2; shift 2 ;;
    --window) window=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "bench-live.sh: unknown flag $1" >&2; exit 2 ;;
  esac
done

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"

if [[ -z ${SICBO_BENCH_WORK:-} ]]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target sicbo-server live_load
  cores=$(nproc)
  if ((cores >= 6)); then
    third=$((cores / 3))
    db_cores=0-$((third - 1))
    server_cores=$third-$((2 * third - 1))
    load_cores=$((2 * third))-$((cores - 1))
  else
    db_cores=0-$((cores - 1)) server_cores=$db_cores load_cores=$db_cores
  fi
  work=$(mktemp -d -t sicbo-bench-live.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  export SICBO_BENCH_WORK=$work db_cores server_cores load_cores
  PGPORT=$(local_free_port) taskset -c "$db_cores" pg_virtualenv -t -o fsync=on -o shared_buffers=1GB \
    -o max_connections=300 bash "$0" "${flags[@]}"
  exit
fi

# Inside pg_virtualenv.
work=$SICBO_BENCH_WORK
start_balance=1000000000000
load=(taskset -c "$load_cores" "$build/tests/deploy/live_load")
export LOCAL_NGINX_PREFIX="taskset -c $load_cores" LOCAL_NGINX_CONNECTIONS=$((clients + 2000))
server_pids=()
stop_servers() {
  for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  server_pids=() ports=()
}
# The machine's load through the run, printed with the figures: other work may share its cores.
(while :; do cut -d' ' -f1 /proc/loadavg >>"$work/load"; sleep 5; done) &
load_sampler=$!
trap 'kill "$load_sampler"; local_nginx_stop; stop_servers' EXIT
local_database_make "$work/postgresql.env"

ports=()
start_server() {  # DB
  local db=$1
  local_instance_start "$work/postgresql.env" "$work/server-${#server_pids[@]}.log" taskset -c "$server_cores" \
    "$build/server/sicbo-server" --listen 127.0.0.1:0 --db "$db" --create-db --identity-key-file "$work/session.key" \
    --max-connections $((clients + 5000)) --max-connections-per-address $((clients + 5000)) \
    --new-players-per-minute 0 --idle-timeout-ms 600000 --live-window-seconds "$window" \
    --start-balance "$start_balance" || exit 1
  server_pids+=("$local_instance_pid")
  ports+=("$local_instance_port")
}
url() { echo "http://127.0.0.1:${ports[$1]}/"; }
rss_kb() { sed -n 's/^VmRSS:[[:space:]]*\([0-9]*\) kB$/\1/p' "/proc/$1/status"; }
figure() { curl -s "$(url "$1")metrics" | grep "^$2[{ ]" | awk '{print $NF}'; }
field() { tr ' ' '\n' <<<"$2" | sed -n "s/^$1=//p"; }
wait_for() {  # instance figure at-least
  for _ in $(seq 1 1200); do
    (($(figure "$1" "$2" | cut -d. -f1) >= $3)) && return 0
    sleep 0.05
  done
  echo "bench-live.sh: $2 never reached $3" >&2
  return 1
}

# Resident memory of an idle kept-alive HTTP connection, then of an idle live player, each on a
# server started afresh: the difference while the clients are open, over their number.
idle_costs() {  # DB label
  start_server "$1"
  local pid=${server_pids[0]} before after
  before=$(rss_kb "$pid")
  "${load[@]}" idle --url "$(url 0)" --connections "$clients" --seconds 8 >"$work/idle.out" &
  local idle=$!
  wait_for 0 sicbo_open_connections "$clients"
  after=$(rss_kb "$pid")
  wait "$idle"
  http_kb=$(bc -l <<<"($after - $before) / $clients")
  stop_servers
  start_server "$1"
  pid=${server_pids[0]}
  "${load[@]}" play --urls "$(url 0)" --players "$clients" --prefix "idle-$2" --rounds 1 --pause 4 --threads 4 \
    --seconds 120 >"$work/idle-live.out" 2>"$work/idle-live.log" &
  local live=$!
  for _ in $(seq 1 1200); do grep -q "logged in" "$work/idle-live.log" && break; sleep 0.05; done
  sleep 1
  before=$(rss_kb "$pid")
  wait_for 0 sicbo_live_seats "$clients"
  sleep 1
  after=$(rss_kb "$pid")
  wait "$live"
  live_kb=$(bc -l <<<"($after - $before) / $clients")
  stop_servers
}

# CLIENTS players, BETTING of them staking, through URLS; the driver's line of figures.
play() {  # label urls metrics [flags...]
  "${load[@]}" play --urls "$2" --metrics "$3" --players "$clients" --betting "$betting" --rounds "$rounds" \
    --prefix "$1" --threads 6 --connections 32 --seconds 600 "${@:4}" 2>"$work/$1.log" || {
    cat "$work/$1.log" >&2
    exit 1
  }
}

results=()
engine_run() {  # label db
  idle_costs "$2" "$1"
  start_server "$2"
  local line solo
  line=$(play "$1" "$(url 0)" "$(url 0)")
  echo "$1: $line"
  solo=$("${load[@]}" rounds --url "$(url 0)" --players "$betting" --connections 64 --prefix "solo-$1" \
    --start-balance "$start_balance")
  many=$("${load[@]}" rounds --url "$(url 0)" --players "$clients" --connections 64 --prefix "many-$1" \
    --start-balance "$start_balance")
  echo "$1 single-player: $solo"
  echo "$1 single-player: $many"
  stop_servers
  local push worst settle settle_max round_all many_all
  push=$(field push_p99_ms "$line") worst=$(field push_p99_worst_ms "$line")
  settle=$(field settle_ms "$line") settle_max=$(field settle_max_ms "$line")
  round_all=$(field all_ms "$solo") many_all=$(field all_ms "$many")
  results+=("$(printf '| %s | %s ms (worst %s) | %.0f ms | %.2f | %.1f ms (most %.1f) | %.0f ms | %.2f | %.1f KB | %.1f KB | %.2f |' \
    "$1" "$push" "$worst" "$many_all" "$(bc -l <<<"$push / $many_all")" "$settle" "$settle_max" "$round_all" \
    "$(bc -l <<<"$settle / $round_all")" "$live_kb" "$http_kb" "$(bc -l <<<"$live_kb / $http_kb")")")
}

engine_run sqlite "$work/sqlite/server.db"
engine_run postgresql "postgresql://"

# Through nginx: one instance, then three, on the same database.
nginx_run() {  # instances
  local n metrics=""
  for ((n = 0; n < $1; n++)); do start_server postgresql://; done
  for ((n = 0; n < $1; n++)); do metrics+="$(url "$n"),"; done
  local_nginx_start "$work/nginx-$1" "$(local_free_port)" 3 "${ports[@]}" || exit 1
  local line
  line=$(play "nginx-$1" "$local_nginx_url" "${metrics%,}" --ca-file "$local_nginx_ca")
  echo "$1 behind nginx: $line"
  local_nginx_stop
  stop_servers
  nginx_results+=("$(printf '| %s | %s ms | %s ms | %s ms |' "$1" "$(field push_p50_ms "$line")" \
    "$(field push_p99_ms "$line")" "$(field push_p99_worst_ms "$line")")")
}
nginx_results=()
nginx_run 1
nginx_run 3

echo
echo "| engine | a result to $clients players, p99 | $clients single-player rounds | ratio | settlement of $betting players | $betting single-player rounds | ratio | idle live player | idle HTTP connection | ratio |"
echo "|---|---|---|---|---|---|---|---|---|---|"
printf '%s\n' "${results[@]}"
echo
echo "| instances behind nginx, PostgreSQL | push p50 | p99 (median of rounds) | p99 (worst round) |"
echo "|---|---|---|---|"
printf '%s\n' "${nginx_results[@]}"
echo
echo "load average (1 minute) through the run: $(sort -n "$work/load" | head -1) to $(sort -n "$work/load" | tail -1)"
