# shellcheck shell=bash
# Sourced, not run: the parts of a cluster on this machine's loopback, for the tests in
# tests/deploy/ and scripts/bench-cluster.sh. Inside pg_virtualenv, whose PGHOST, PGPORT,
# PGUSER and PGPASSWORD reach a throwaway PostgreSQL.
#   local_cluster_enter NAME SECONDS SCRIPT ARGS...
#                                  outside pg_virtualenv: runs SCRIPT ARGS again inside one on a
#                                  free port, for at most SECONDS, with a work folder of its own
#                                  (sicbo-NAME.*) removed afterwards, and exits with its status.
#                                  Inside: sets local_cluster_work, and on exit stops nginx and
#                                  every process the script still runs in the background, and
#                                  shows the end of each log when it failed
#   local_database_make FILE       the game's role and database, as deploy/README.md makes
#                                  them, and FILE the environment file the servers read
#   local_instance_start ENV_FILE LOG COMMAND...
#                                  COMMAND (a server on port 0) with ENV_FILE's variables, until
#                                  it prints its address; sets local_instance_pid and _port
#   local_nginx_start FOLDER LISTEN_PORT WORKERS INSTANCE_PORT...
#                                  nginx from Debian with deploy/nginx/sicbo.conf in front of
#                                  the instances, in FOLDER, never the machine's nginx or its
#                                  ports 80 and 443: HTTPS on LISTEN_PORT with a self-signed
#                                  certificate made for 127.0.0.1 (local_nginx_ca, for clients
#                                  to trust; its key local_nginx_key, for a relay in front that
#                                  stands in for nginx), its plain HTTP redirect on
#                                  local_nginx_http_port;
#                                  sets local_nginx_url. LOCAL_NGINX_PREFIX goes before it
#                                  (taskset ...); LOCAL_NGINX_CONNECTIONS (4096) is each
#                                  worker's, two a WebSocket
#   local_nginx_stop
#   local_free_port                a loopback port below the ephemeral range no socket uses now

local_free_port() {
  # Below the kernel's ephemeral range, so no outgoing connection can be holding the port, and
  # none that any socket of this machine uses in any state, TIME_WAIT included: a connect
  # probe calls those free while bind() refuses them.
  local low port hex
  read -r low _ </proc/sys/net/ipv4/ip_local_port_range
  ((low > 12000)) || {
    echo "local-cluster.sh: the ephemeral range starts at $low, leaving no ports below it" >&2
    return 1
  }
  for _ in $(seq 1 200); do
    port=$((10000 + RANDOM % (low - 10000)))
    printf -v hex ':%04X ' "$port"
    if ! cat /proc/net/tcp /proc/net/tcp6 2>/dev/null | awk '{print $2 " "}' | grep -qF -- "$hex"; then
      echo "$port"
      return 0
    fi
  done
  echo "local-cluster.sh: no free port found" >&2
  return 1
}

local_cluster_work=

local_cluster_enter() {
  local name=$1 seconds=$2 tool status=0
  shift 2
  if [[ -n ${SICBO_CLUSTER_WORK:-} ]]; then
    local_cluster_work=$SICBO_CLUSTER_WORK
    trap local_cluster_leave EXIT
    trap 'exit 1' INT TERM
    return 0
  fi
  for tool in pg_virtualenv pg_ctlcluster psql nginx curl openssl python3; do
    PATH=$PATH:/usr/sbin command -v "$tool" >/dev/null || {
      echo "FAIL: $tool is missing; run scripts/install-deps.sh" >&2
      exit 1
    }
  done
  local_cluster_work=$(mktemp -d -t "sicbo-$name.XXXXXX")
  trap 'rm -rf "$local_cluster_work"' EXIT
  trap 'exit 1' INT TERM
  # -t keeps the cluster in a folder of its own, never in /etc/postgresql, even as root.
  SICBO_CLUSTER_WORK=$local_cluster_work PGPORT=$(local_free_port) timeout "$seconds" \
    pg_virtualenv -t -o max_connections=200 bash "$@" || status=$?
  exit "$status"
}

local_cluster_leave() {
  local status=$? pid log
  trap - EXIT
  local_nginx_stop
  for pid in $(jobs -p); do kill -TERM "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  if ((status != 0)); then
    for log in "$local_cluster_work"/*.log "$local_cluster_work"/nginx/error.log; do
      [[ -f $log ]] && { echo "--- $log"; tail -n 30 "$log"; }
    done
  fi
  exit "$status"
}

local_database_make() {
  local password
  password=$(od -An -N12 -tx1 /dev/urandom | tr -d ' \n')
  psql -X -q -v ON_ERROR_STOP=1 -c "CREATE ROLE sicbo LOGIN PASSWORD '$password'" \
    -c "CREATE DATABASE sicbo OWNER sicbo" || return 1
  cat >"$1" <<EOF
PGHOST=$PGHOST
PGPORT=$PGPORT
PGDATABASE=sicbo
PGUSER=sicbo
PGPASSWORD=$password
EOF
}

local_instance_pid=
local_instance_port=

local_instance_start() {
  local env_file=$1 log=$2 url=
  shift 2
  (
    set -a
    # shellcheck disable=SC1090
    source "$env_file"
    exec "$@"
  ) >"$log" 2>&1 &
  local_instance_pid=$!
  for _ in $(seq 1 400); do
    url=$(sed -n 's/^listening on \(.*\)$/\1/p' "$log")
    [[ -n $url ]] && break
    kill -0 "$local_instance_pid" 2>/dev/null || break
    sleep 0.05
  done
  if [[ -z $url ]]; then
    echo "local-cluster.sh: the server did not start:" >&2
    cat "$log" >&2
    return 1
  fi
  url=${url%/}
  # shellcheck disable=SC2034  # read by the caller
  local_instance_port=${url##*:}
}

local_nginx_pid=
local_nginx_ca=
local_nginx_key=
local_nginx_http_port=
local_nginx_url=

local_nginx_start() {
  local folder=$1 listen=$2 workers=$3 source
  shift 3
  source=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/deploy/nginx/sicbo.conf
  mkdir -p "$folder/temp"
  local_nginx_http_port=$(local_free_port) || return 1
  openssl req -x509 -newkey rsa:2048 -sha256 -days 2 -nodes -subj /CN=127.0.0.1 \
    -addext subjectAltName=IP:127.0.0.1,DNS:localhost -keyout "$folder/key.pem" -out "$folder/certificate.pem" \
    2>"$folder/openssl.log" || {
    echo "local-cluster.sh: openssl could not make a certificate:" >&2
    cat "$folder/openssl.log" >&2
    return 1
  }
  local_nginx_ca=$folder/certificate.pem
  # shellcheck disable=SC2034  # read by the caller
  local_nginx_key=$folder/key.pem
  # Each upstream's first server line, with its parameters, once for each instance.
  awk -v listen="127.0.0.1:$listen" -v plain="127.0.0.1:$local_nginx_http_port" -v folder="$folder" \
    -v ports="$*" '
    /^upstream / { written = 0 }
    /^ *server 127\.0\.0\.1:[0-9]+ / {
      if (!written) {
        sub(/^ *server 127\.0\.0\.1:[0-9]+/, "")
        n = split(ports, each, " ")
        for (i = 1; i <= n; i++) print "    server 127.0.0.1:" each[i] $0
        written = 1
      }
      next
    }
    /^ *listen 80;/ { print "    listen " plain ";"; next }
    /^ *listen 443 ssl;/ { print "    listen " listen " ssl;"; next }
    /^ *ssl_certificate / { print "    ssl_certificate " folder "/certificate.pem;"; next }
    /^ *ssl_certificate_key / { print "    ssl_certificate_key " folder "/key.pem;"; next }
    { print }' "$source" >"$folder/sicbo.conf"
  if [[ $(grep -c '^ *server 127\.0\.0\.1:' "$folder/sicbo.conf") != $(($# * $(grep -c '^upstream ' "$source"))) ]] ||
    ! grep -q "listen 127.0.0.1:$listen ssl;" "$folder/sicbo.conf" ||
    ! grep -q "listen 127.0.0.1:$local_nginx_http_port;" "$folder/sicbo.conf" ||
    [[ $(grep -c "$folder/\(certificate\|key\)\.pem;" "$folder/sicbo.conf") != 2 ]]; then
    echo "local-cluster.sh: $source no longer has the upstream, listen or certificate lines looked for" >&2
    return 1
  fi
  local_nginx_url=https://127.0.0.1:$listen/
  cat >"$folder/nginx.conf" <<EOF
daemon off;
worker_processes $workers;
# The connection counts deploy/README.md asks of /etc/nginx/nginx.conf.
worker_rlimit_nofile $(( 2 * ${LOCAL_NGINX_CONNECTIONS:-16384} + 64 > 40000 ? 2 * ${LOCAL_NGINX_CONNECTIONS:-16384} + 64 : 40000 ));
pid $folder/nginx.pid;
error_log $folder/error.log;
events { worker_connections ${LOCAL_NGINX_CONNECTIONS:-16384}; }
http {
  access_log off;
  client_body_temp_path $folder/temp/body;
  proxy_temp_path $folder/temp/proxy;
  fastcgi_temp_path $folder/temp/fastcgi;
  uwsgi_temp_path $folder/temp/uwsgi;
  scgi_temp_path $folder/temp/scgi;
  include $folder/sicbo.conf;
}
EOF
  local nginx
  nginx=$(PATH=$PATH:/usr/sbin command -v nginx) || {
    echo "local-cluster.sh: nginx is missing; run scripts/install-deps.sh" >&2
    return 1
  }
  ${LOCAL_NGINX_PREFIX:-} "$nginx" -p "$folder" -e "$folder/error.log" -c "$folder/nginx.conf" &
  local_nginx_pid=$!
  for _ in $(seq 1 200); do
    [[ $(curl -s --cacert "$local_nginx_ca" -o /dev/null -w '%{http_code}' "${local_nginx_url}healthz") == 200 ]] &&
      return 0
    kill -0 "$local_nginx_pid" 2>/dev/null || break
    sleep 0.05
  done
  echo "local-cluster.sh: nginx did not answer on port $listen:" >&2
  cat "$folder/error.log" >&2
  return 1
}

local_nginx_stop() {
  [[ -n $local_nginx_pid ]] || return 0
  kill -TERM "$local_nginx_pid" 2>/dev/null || true
  wait "$local_nginx_pid" 2>/dev/null || true
  local_nginx_pid=
}
