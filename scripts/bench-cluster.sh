#!/usr/bin/env bash
# Rounds a second of one, two and three sicbo-server instances on one PostgreSQL, each
# played directly and through nginx (deploy/nginx/sicbo.conf) with wrk and
# bench/wrk/rounds.lua, beside pgbench running a round's own statements
# (bench/pgbench/round.sql) with as many clients, in one run; with synchronous_commit on and
# off. PostgreSQL (a throwaway cluster, fsync on), the servers, nginx and the load generators
# (wrk, pgbench) each run on cores of their own. Prints one line a measurement and a table.
#   bash scripts/bench-cluster.sh [--seconds S] [--connections 64] [--players 1000,1000000]
#     [--commit on,off] [--runs N] [--build FOLDER]
# With --runs each figure is the best of N runs.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=10
connections=64
player_counts=1000,1000000
commits=on,off
runs=1
build=$root/build/release
flags=("$@")
while (($#)); do
  case "$1" in
    --seconds) seconds=$2; shift 2 ;;
    --connections) connections=$2; shift 2 ;;
    --players) player_counts=$2; shift 2 ;;
    --commit) commits=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --build) build=$2; shift 2 ;;
    *) echo "bench-cluster.sh: unknown flag $1" >&2; exit 2 ;;
  esac
done

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"

if [[ -z ${SICBO_BENCH_WORK:-} ]]; then
  "$root/scripts/install-deps.sh"
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
  cmake --build "$build" --target sicbo-server

  # A third of the cores for PostgreSQL, a third for the servers, the rest for nginx and the
  # load; under six cores they all share.
  cores=$(nproc)
  if ((cores >= 6)); then
    third=$((cores / 3)) rest=$((cores - 2 * (cores / 3)))
    db_cores=0-$((third - 1))
    server_cores=$third-$((2 * third - 1))
    nginx_count=$((rest / 2))
    nginx_cores=$((2 * third))-$((2 * third + nginx_count - 1))
    load_cores=$((2 * third + nginx_count))-$((cores - 1))
  else
    db_cores=0-$((cores - 1)) server_cores=$db_cores nginx_cores=$db_cores load_cores=$db_cores nginx_count=1
  fi
  work=$(mktemp -d -t sicbo-bench-cluster.XXXXXX)
  trap 'rm -rf "$work"' EXIT
  trap 'exit 1' INT TERM
  export SICBO_BENCH_WORK=$work db_cores server_cores nginx_cores nginx_count load_cores
  # pg_virtualenv turns fsync off for its clusters; a benchmark of commits needs it on.
  PGPORT=$(local_free_port) taskset -c "$db_cores" pg_virtualenv -t -o fsync=on -o shared_buffers=1GB \
    -o max_connections=500 bash "$0" "${flags[@]}"
  exit
fi

# Inside pg_virtualenv, on the database's cores.
work=$SICBO_BENCH_WORK
export LOCAL_NGINX_PREFIX="taskset -c $nginx_cores"
start_balance=1000000000000
server_pids=()
stop_servers() {
  for pid in "${server_pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
  for pid in "${server_pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  server_pids=()
}
trap 'local_nginx_stop; stop_servers' EXIT

local_database_make "$work/postgresql.env"
sql() { psql -X -q -At -v ON_ERROR_STOP=1 -d sicbo "$@"; }

# Starts an instance on the servers' cores; adds its port to `ports`.
ports=()
start_instance() {
  # shellcheck disable=SC2086
  local_instance_start "$work/postgresql.env" "$work/server-${#server_pids[@]}.log" taskset -c "$server_cores" \
    "$build/server/sicbo-server" --listen 127.0.0.1:0 --db postgresql:// --max-connections 20000 --max-connections-per-address 20000 --no-owner-check \
    ${SERVER_FLAGS:-} || exit 1
  server_pids+=("$local_instance_pid")
  ports+=("$local_instance_port")
}

# The first server makes the tables; the players are made in SQL, with seeds, as logins would.
start_instance
stop_servers
ports=()

# wrk on the load cores against URLS, the threads split among them, each process with
# players of its own; prints "rounds/s p99_ms refused errors".
run_wrk() {  # players url...
  local players=$1
  shift
  local count=$# index=0 offset=0 pids=()
  for url in "$@"; do
    local threads=$(((connections + count - 1 - index) / count))
    THREADS=$connections THREAD_OFFSET=$offset PLAYERS=$players START_BALANCE=$start_balance \
      taskset -c "$load_cores" wrk -t"$threads" -c"$threads" -d"${seconds}s" --timeout 10s \
      -s "$root/bench/wrk/rounds.lua" "$url" >"$work/wrk-$index.out" 2>&1 &
    pids+=($!)
    offset=$((offset + threads))
    index=$((index + 1))
  done
  wait "${pids[@]}"
  cat "$work"/wrk-*.out | grep '^RESULT' | awk '
    { for (i = 1; i < NF; i++) v[$i] = $(i + 1)
      rate += v["rounds/s"]; if (v["p99_ms"] > p99) p99 = v["p99_ms"]
      refused += v["refused"]; errors += v["errors"] + v["socket_errors"] }
    END { printf "%.0f %.2f %d %d\n", rate, p99, refused, errors }'
  rm -f "$work"/wrk-*.out
}

# pgbench with the round script; prints "transactions/s p99_ms rounds/s". Its clients pick
# players at random, so two may play one at once and only one books the round: its
# transactions a second are the rate to compare with, the rounds booked a second are lower.
run_pgbench() {  # players
  local threads
  threads=$(taskset -c "$load_cores" nproc)
  ((threads <= connections)) || threads=$connections
  rm -f "$work"/pgbench_log.*
  local out
  # As the servers' role, through the environment file as they are.
  # shellcheck disable=SC1091
  out=$(cd "$work" && set -a && source "$work/postgresql.env" && taskset -c "$load_cores" pgbench -n -M prepared \
    -c "$connections" -j "$threads" -T "$seconds" -D players="$1" -f "$root/bench/pgbench/round.sql" -l 2>&1)
  local tps booked
  tps=$(sed -n 's/^tps = \([0-9.]*\) .*/\1/p' <<<"$out")
  if [[ -z $tps ]]; then
    echo "bench-cluster.sh: pgbench failed: $out" >&2
    exit 1
  fi
  booked=$(sql -c "SELECT count(*) FROM rounds")
  local p99
  p99=$(cat "$work"/pgbench_log.* | awk '{print $3}' | sort -n |
    awk '{v[NR] = $1} END {printf "%.2f", v[int(NR * 0.99)] / 1000}')
  echo "${tps%.*} $p99 $(echo "$booked / $seconds" | bc)"
}

# Every player at the start balance and no rounds: each measurement starts from the same data.
reset() {
  sql -c "TRUNCATE rounds" -c "UPDATE players SET money = $start_balance WHERE money <> $start_balance" \
    -c "VACUUM ANALYZE players" -c "CHECKPOINT"
}

declare -A rate p99
keep() {  # key rate p99: the best of the runs, as other work on the machine only slows one
  if [[ -z ${rate[$1]:-} ]] || (($2 > ${rate[$1]})); then
    rate[$1]=$2 p99[$1]=$3
  fi
}
echo "PostgreSQL on cores $db_cores, servers on $server_cores, nginx on $nginx_cores, wrk and pgbench on" \
  "$load_cores; $connections connections, $seconds s a run, the best of $runs"
for players in ${player_counts//,/ }; do
  sql -c "TRUNCATE players CASCADE" -c "INSERT INTO players (user_id, user_name, money, record_view_count,
      ad_view_count, ad_view_renewal_time, record, server_seed, client_seed, nonce)
    SELECT 'load-' || i, 'load', $start_balance, 10, 5, 4000000000, '', decode(md5(i || 's') || md5(i || 'z'), 'hex'),
      md5(i::text), 0 FROM generate_series(0, $players - 1) i"
  for run in $(seq 1 "$runs"); do
    for commit in ${commits//,/ }; do
      sql -c "ALTER SYSTEM SET synchronous_commit = $commit" -c "SELECT pg_reload_conf()" >/dev/null
      reset
      read -r r p booked <<<"$(run_pgbench "$players")"
      echo "pgbench players $players commit $commit: transactions/s $r p99_ms $p rounds/s $booked"
      keep "$players,$commit,pgbench" "$r" "$p"
      for instances in 1 2 3; do
        reset
        for _ in $(seq 1 "$instances"); do start_instance; done
        urls=()
        for port in "${ports[@]}"; do urls+=("http://127.0.0.1:$port/"); done
        read -r r p refused errors <<<"$(run_wrk "$players" "${urls[@]}")"
        echo "direct $instances players $players commit $commit: rounds/s $r p99_ms $p refused $refused errors $errors"
        keep "$players,$commit,direct$instances" "$r" "$p"
        reset
        nginx_port=$(local_free_port)
        local_nginx_start "$work/nginx" "$nginx_port" "$nginx_count" "${ports[@]}"
        read -r r p refused errors <<<"$(run_wrk "$players" "$local_nginx_url")"
        echo "nginx $instances players $players commit $commit: rounds/s $r p99_ms $p refused $refused errors $errors"
        keep "$players,$commit,nginx$instances" "$r" "$p"
        local_nginx_stop
        stop_servers
        ports=()
      done
    done
  done
done

echo
printf '%-9s %-7s %-10s %10s %8s %9s\n' players commit run per_second p99_ms of_pgbench
for players in ${player_counts//,/ }; do
  for commit in ${commits//,/ }; do
    for run in pgbench direct1 direct2 direct3 nginx1 nginx2 nginx3; do
      printf '%-9s %-7s %-10s %10s %8s %9s\n' "$players" "$commit" "$run" "${rate[$players,$commit,$run]}" \
        "${p99[$players,$commit,$run]}" \
        "$(echo "scale=2; ${rate[$players,$commit,$run]} / ${rate[$players,$commit,pgbench]}" | bc)"
    done
  done
done
