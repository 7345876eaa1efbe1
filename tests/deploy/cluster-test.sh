#!/usr/bin/env bash
# Three sicbo-server instances on one throwaway PostgreSQL (pg_virtualenv), sharing one key for
# players' sessions, behind nginx run from deploy/nginx/sicbo.conf on HTTPS with a self-signed
# certificate (scripts/local-cluster.sh), everything on loopback ports of its own. Every player
# plays from a device of its own, as the game does:
#   0. plain HTTP is only redirected; the game plays through nginx on HTTPS trusting the
#      certificate it is given, and not without it; no one plays a player without its device;
#   1. 64 players play through nginx; every answer and every stored balance follows from the
#      player's own rounds, and the database holds exactly the rounds answered;
#   2. the whole balance staked many times at once through two instances is booked once;
#   3. an instance SIGKILLed under load: the players go on through the others, and every
#      round answered is in the database;
#   4. PostgreSQL restarted under load: the instances reconnect by themselves, and every
#      round answered is in the database.
#   cluster-test.sh SICBO_SERVER CLUSTER_DRIVER SOURCE_FOLDER SICBO
set -euo pipefail
server=$1 driver=$2 root=$3 game=$4
start_balance=100000000

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# shellcheck source=scripts/local-cluster.sh
source "$root/scripts/local-cluster.sh"

local_cluster_enter cluster 420 "$0" "$@"
# Inside pg_virtualenv: PGHOST, PGPORT, PGUSER and PGPASSWORD reach its cluster.
work=$local_cluster_work
pids=()

local_database_make "$work/postgresql.env" || fail "cannot make the database"
as_admin=(psql -X -q -At -v ON_ERROR_STOP=1 -d sicbo)

declare -A ports
start_instance() {  # N: as the template unit starts it, nginx on this machine a proxy it trusts
  local_instance_start "$work/postgresql.env" "$work/server-$1.log" "$server" --listen 127.0.0.1:0 \
    --db postgresql:// --start-balance "$start_balance" --identity-key-file "$work/session.key" \
    --trusted-proxy 127.0.0.1 ||
    fail "instance $1 did not start"
  pids[$1]=$local_instance_pid
  ports[$1]=$local_instance_port
}
for n in 1 2 3; do start_instance "$n"; done
echo "instances on ports ${ports[1]} ${ports[2]} ${ports[3]}"

nginx_port=$(local_free_port)
local_nginx_start "$work/nginx" "$nginx_port" 2 "${ports[1]}" "${ports[2]}" "${ports[3]}" || fail "nginx did not start"
through_nginx=$local_nginx_url
tls=(--cacert "$local_nginx_ca")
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

echo "== 0. HTTPS, and whose chips these are"
[[ $(stat -c %a "$work/session.key") == 600 ]] || fail "the session key is readable by others"
redirect=$(curl -s -o /dev/null -w '%{http_code} %{redirect_url}' --data '{}' "http://127.0.0.1:$local_nginx_http_port/")
[[ $redirect == "308 https://"* ]] || fail "plain HTTP got \"$redirect\", not a redirect to HTTPS"
[[ $(curl -s -o /dev/null -w '%{http_code}' "${through_nginx}healthz") == 000 ]] ||
  fail "a client that trusts no certificate of ours reached nginx"
play_game() {  # FLAGS... : the game, headless, of a player of its own
  HOME=$work/game XDG_CONFIG_HOME=$work/game/config XDG_DATA_HOME=$work/game/data \
    "$game" --headless --server "$through_nginx" --rounds 3 --bet big=1000 "$@" \
    >>"$work/game.log" 2>&1
}
play_game --ca-file "$local_nginx_ca" --give-up 30 || fail "the game did not play through nginx on HTTPS"
! play_game --give-up 3 || fail "the game played on a certificate it had no reason to trust"
grep -q "the table said \"The game server's certificate is not trusted." "$work/game.log" ||
  fail "the game did not say that the server's certificate is not trusted"
player=$(sed -n 's/^s\tGamesServicesPlayerId\t//p' "$work/game/config/sicbo/settings")
[[ -n $player ]] || fail "the game's player id is not in its settings"
for who in "" "Authorization: Device $(openssl rand -hex 32)" "Authorization: Bearer 4000000000.00.$(openssl rand -hex 32)"; do
  status=$(curl -s "${tls[@]}" -o /dev/null -w '%{http_code}' -H "$who" \
    --data "{\"data\":{\"user_id\":\"$player\",\"type\":\"ad_view\"},\"cmd\":\"payment\"}" "$through_nginx")
  [[ $status == 401 ]] || fail "a stranger (${who:-no credential}) got $status for the game's player, not 401"
done

echo "== 1. 64 players through nginx"
"$driver" play --urls "$through_nginx" --ca-file "$local_nginx_ca" --players 64 --rounds 20 --prefix nginx \
  --answers "$work/nginx.answers" --no-loss --seconds 90 || fail "players through nginx were refused or lost rounds"
check nginx --exact
for n in 1 2 3; do
  (($(rounds_of "$n") > 0)) || fail "nginx sent instance $n no round"
done
status=$(head -c 70000 /dev/zero | tr '\0' ' ' | curl -s "${tls[@]}" -o /dev/null -w '%{http_code}' --data-binary @- \
  "$through_nginx")
[[ $status == 413 ]] || fail "a body over the server's 64 KiB limit got $status through nginx, not 413"

echo "== 2. the whole balance staked at once through two instances"
"$driver" burst --urls "$(url 1),$(url 2)" --players 16 --copies 8 --prefix burst --answers "$work/burst.answers" ||
  fail "a stake was booked more often than the balance covers"
check burst --exact

echo "== 3. instance 3 killed under load"
"$driver" play --urls "$through_nginx" --ca-file "$local_nginx_ca" --players 32 --rounds 40 --prefix killed \
  --answers "$work/killed.answers" --at 300 --run "kill -KILL ${pids[3]}" --seconds 120 ||
  fail "the players did not go on without instance 3"
wait "${pids[3]}" 2>/dev/null || true
unset 'pids[3]'
check killed

echo "== 4. PostgreSQL restarted under load"
"$driver" play --urls "$through_nginx" --ca-file "$local_nginx_ca" --players 32 --rounds 40 --prefix restarted \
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
echo "all five passed"
