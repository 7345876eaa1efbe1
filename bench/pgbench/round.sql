-- A round as sicbo-server books it in PostgreSQL, for pgbench: the player's row read, then
-- its balance, record and nonce moved and the round inserted in one statement, on the
-- condition that the balance and nonce are still those read. Players "load-0" to
-- "load-(players-1)", as scripts/bench-cluster.sh makes them and bench/wrk/rounds.lua plays
-- them; a stake of 2,000 that wins 0 or 4,000.
--   pgbench -n -M prepared -c N -j N -T S -D players=1000 -f bench/pgbench/round.sql
\set id random(0, :players - 1)
\set winnings 4000 * random(0, 1)
SELECT key, user_id, user_name, money, record_view_count, ad_view_count, ad_view_renewal_time,
  record, server_seed, client_seed, nonce FROM players WHERE user_id = 'load-' || :id \gset p_
\set after :p_money - 2000 + :winnings
\set nonce :p_nonce + 1
-- The record keeps its latest 100 rolls, a byte each.
WITH moved AS (
  UPDATE players SET money = :after::bigint,
    record = substring(:p_record::bytea || '\x2b'::bytea FROM greatest(length(:p_record::bytea) - 98, 1)),
    nonce = :nonce::bigint
  WHERE key = :p_key::bigint AND money = :p_money::bigint AND nonce = :p_nonce::bigint RETURNING key)
INSERT INTO rounds (player, die1, die2, die3, total_bet, total_winnings, money_after, played_at)
SELECT key, 2, 2, 6, 2000, :winnings::bigint, :after::bigint, 1798000000 FROM moved;
