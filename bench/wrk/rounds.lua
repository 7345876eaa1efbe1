-- Real rounds for wrk: each thread has one connection and plays its own players in turn,
-- player i of thread t being "load-<t + i * threads>". A player's first request logs in and
-- learns the balance; each later one stakes 2,000 (1,000 on small, 1,000 on a single six)
-- with the balance the last answer gave, as the game does. Set by environment:
--   THREADS        wrk's thread count, as given to -t
--   PLAYERS        players in all (default: one a thread)
--   START_BALANCE  the balance every player has at the start; without it each first logs in
--   MODE           "rounds" (default) or "login": only log the players in, in turn
--   THREAD_OFFSET  added to each thread's number (default 0), for several wrk processes on
--                  one database: each gets its own threads' players, THREADS counting them all
-- wrk -t N -c N (one connection a thread) -s rounds.lua URL

local threads = {}
local counter = 0

function setup(thread)
  thread:set("index", counter)
  counter = counter + 1
  table.insert(threads, thread)
end

local bets = {}
for type = 0, 51 do bets[#bets + 1] = (type == 0 or type == 47) and "1000" or "0" end
local betList = "[" .. table.concat(bets, ",") .. "]"

function init(args)
  index = tonumber(wrk.thread:get("index")) + tonumber(os.getenv("THREAD_OFFSET") or "0")
  threadCount = tonumber(os.getenv("THREADS") or "1")
  players = tonumber(os.getenv("PLAYERS") or tostring(threadCount))
  loginOnly = os.getenv("MODE") == "login"
  startBalance = tonumber(os.getenv("START_BALANCE") or "")
  mine = {}
  for id = index, players - 1, threadCount do mine[#mine + 1] = "load-" .. id end
  if #mine == 0 then mine[1] = "load-" .. index end
  balances = {}
  if startBalance then
    for _, id in ipairs(mine) do balances[id] = startBalance end
  end
  turn = 0
  current = nil
  rounds, logins, refused, errors = 0, 0, 0, 0
  wrk.method = "POST"
  wrk.headers["Content-Type"] = "text/json"
end

function request()
  turn = turn % #mine + 1
  current = mine[turn]
  local balance = balances[current]
  if balance == nil or balance < 2000 or loginOnly then
    return wrk.format(nil, nil, nil,
      '{"data":{"user_id":"' .. current .. '","user_name":"load"},"cmd":"login"}')
  end
  return wrk.format(nil, nil, nil,
    '{"data":{"user_id":"' .. current .. '","user_money":' .. (balance - 2000) ..
    ',"total_bet":2000,"bet_list":' .. betList .. '},"cmd":"game"}')
end

function response(status, headers, body)
  local money = body:match('"user_money":(%-?%d+)')
  local cmd = body:match('"cmd":"(%a+)"')
  if status ~= 200 or money == nil then
    if body:find('"errCode"') then refused = refused + 1 else errors = errors + 1 end
    balances[current] = nil  -- asks the balance again
    return
  end
  balances[current] = tonumber(money)
  if cmd == "game" then rounds = rounds + 1 else logins = logins + 1 end
  wrk.thread:set("rounds", rounds)
  wrk.thread:set("logins", logins)
  wrk.thread:set("refused", refused)
  wrk.thread:set("errors", errors)
end

function done(summary, latency, requests)
  local total, idle, refusedAll, errorsAll, loginsAll = 0, 0, 0, 0, 0
  for _, thread in ipairs(threads) do
    local played = tonumber(thread:get("rounds") or 0)
    total = total + played
    if played == 0 then idle = idle + 1 end
    refusedAll = refusedAll + tonumber(thread:get("refused") or 0)
    errorsAll = errorsAll + tonumber(thread:get("errors") or 0)
    loginsAll = loginsAll + tonumber(thread:get("logins") or 0)
  end
  local seconds = summary.duration / 1e6
  io.write(string.format(
    "RESULT requests/s %.0f rounds/s %.0f p50_ms %.3f p99_ms %.3f logins %d refused %d errors %d socket_errors %d connections_without_a_round %d of %d\n",
    summary.requests / seconds, total / seconds, latency:percentile(50) / 1000,
    latency:percentile(99) / 1000, loginsAll, refusedAll, errorsAll,
    summary.errors.connect + summary.errors.read + summary.errors.write + summary.errors.timeout,
    idle, #threads))
end
