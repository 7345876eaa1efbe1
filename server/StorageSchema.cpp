/*
 * Renders SQL text from the column arrays and a Dialect, and runs none of it itself. Player and
 * round statements go through Builder, which records a type for each placeholder as it writes it;
 * the live table statements are written out in full and go through Statement. A statement that
 * takes parameters is paired with a function that returns its values, and the two agree only by
 * order, so a change to one needs the same change to the other. StepTo gives the SQL of one schema
 * version, and Migrate decides which versions are still to be run.
 */
#include "server/StorageSchema.h"

#include <cstring>
#include <string_view>

namespace server::schema {

namespace {

const char* TypeName(Type type, const Dialect& dialect) {
    switch (type) {
        case Type::Key: return dialect.key;
        case Type::Integer: return dialect.integer;
        case Type::SmallInteger: return dialect.smallInteger;
        case Type::Text: return dialect.text;
        case Type::Bytes: return dialect.bytes;
    }
    // Reached only by a value outside the enumerators. With no default in the switch, a compiler
    // that checks switches can point out a Type added without a case.
    return dialect.integer;
}

// The literal a defaulted column gives to rows made before it. Only the bytes literal is taken
// from the dialect. A Key would fall to "0", but ColumnDefinition returns before asking for one.
const char* EmptyValue(Type type, const Dialect& dialect) {
    switch (type) {
        case Type::Text: return "''";
        case Type::Bytes: return dialect.emptyBytes;
        default: return "0";
    }
}

// Compares the characters, since a name in a list such as kRoundSets need not share its address
// with the one in kPlayerColumns. An unknown name throws while the statement is being built,
// before any SQL is sent.
const Column& PlayerColumn(const char* name) {
    for (const Column& column : kPlayerColumns) {
        if (std::strcmp(column.name, name) == 0) return column;
    }
    throw StorageError(std::string("no player column ") + name);
}

// A player's value of the column `name`, as the statements send it.
Value PlayerValue(const PlayerRow& player, const char* name) {
    // A view makes each == below compare text; on the bare pointer it would compare addresses.
    const std::string_view column = name;
    if (column == "key") return player.key;
    if (column == "user_id") return player.userId;
    if (column == "user_name") return player.userName;
    if (column == "money") return player.money;
    if (column == "record_view_count") return player.recordViewCount;
    if (column == "ad_view_count") return player.adViewCount;
    if (column == "ad_view_renewal_time") return player.adViewRenewalTime;
    // A plain std::string in a Value means text, so byte columns have to be wrapped in Bytes to be
    // sent as such.
    if (column == "record") return Bytes{EncodeRecord(player.record)};
    if (column == "server_seed") return Bytes{player.serverSeed};
    if (column == "client_seed") return player.clientSeed;
    if (column == "nonce") return player.nonce;
    if (column == "request_keys") return player.requestKeys;
    if (column == "credential") return Bytes{player.credential};
    // A column added to kPlayerColumns but not listed above ends here, and with it every
    // InsertPlayerValues call.
    throw StorageError(std::string("no player column ") + name);
}

// Builds a statement, numbering its parameters as the dialect does.
class Builder {
public:
    // Keeps a reference, so the dialect must outlive the builder.
    explicit Builder(const Dialect& dialect) : dialect_(dialect) {}

    Builder& operator<<(const std::string& text) {
        sql_.text += text;
        return *this;
    }
    // The type is pushed before the number is taken, so the count is already the parameter's own
    // place: the first becomes $1. Text and type list grow together here, which keeps them in
    // step.
    Builder& Parameter(Type type) {
        sql_.parameters.push_back(type);
        sql_.text += dialect_.numberedParameters ? "$" + std::to_string(sql_.parameters.size()) : "?";
        return *this;
    }
    // `name` = a parameter, for each column, joined by `separator`.
    Builder& Assignments(std::span<const char* const> names, const char* separator) {
        // With the names money and nonce and the separator ", ", a fresh builder on a numbered
        // dialect writes "money = $1, nonce = $2". The separator is " AND " when the same form
        // serves as a condition.
        for (std::size_t i = 0; i < names.size(); ++i) {
            *this << (i > 0 ? separator : "") << names[i] << " = ";
            Parameter(PlayerColumn(names[i]).type);
        }
        return *this;
    }
    // The columns of `columns` from `first` on, joined by commas.
    Builder& Names(std::span<const Column> columns, std::size_t first) {
        for (std::size_t i = first; i < columns.size(); ++i) *this << (i > first ? ", " : "") << columns[i].name;
        return *this;
    }
    Builder& Parameters(std::span<const Column> columns, std::size_t first) {
        // Takes the same columns and the same `first` as the Names call before it; otherwise the
        // placeholders no longer line up with the column list.
        for (std::size_t i = first; i < columns.size(); ++i) {
            if (i > first) *this << ", ";
            Parameter(columns[i].type);
        }
        return *this;
    }

    [[nodiscard]] Sql Done() const { return sql_; }

private:
    const Dialect& dialect_;
    Sql sql_;
};

std::string IfNotExists(const Dialect& dialect) { return dialect.ifNotExists ? "IF NOT EXISTS " : ""; }

}  // namespace

// A key returns early because the dialect's key text already holds its clauses. For request_keys
// the result is the name, the dialect's text type, then NOT NULL DEFAULT ''.
std::string ColumnDefinition(const Column& column, const Dialect& dialect) {
    std::string definition = std::string(column.name) + " " + TypeName(column.type, dialect);
    if (column.type == Type::Key) return definition;
    definition += " NOT NULL";
    if (column.unique) definition += " UNIQUE";
    // Needed for columns added by ALTER TABLE: a NOT NULL column without a default is refused on a
    // table that already has rows.
    if (column.defaulted) definition += std::string(" DEFAULT ") + EmptyValue(column.type, dialect);
    if (column.references != nullptr) definition += std::string(" REFERENCES ") + column.references + "(key)";
    return definition;
}

std::string CreateTable(const Table& table, const Dialect& dialect, int version) {
    std::string sql = "CREATE TABLE " + IfNotExists(dialect) + table.name + " (";
    bool first = true;
    for (const Column& column : table.columns) {
        // Leaves out what a later step adds. Version 1 makes players without request_keys and
        // credential; were they made here, the ADD COLUMN of version 2 would find them already
        // there.
        if (column.since > version) continue;
        sql += (first ? "" : ", ") + ColumnDefinition(column, dialect);
        first = false;
    }
    // Not filtered by version, so the columns named must exist in each version the table is made
    // for. The ON CONFLICT clauses of KeepAnswer and AddLiveStake rely on these constraints.
    if (!table.uniqueTogether.empty()) {
        sql += ", UNIQUE (";
        for (std::size_t i = 0; i < table.uniqueTogether.size(); ++i) {
            sql += std::string(i > 0 ? ", " : "") + table.uniqueTogether[i];
        }
        sql += ")";
    }
    return sql + ")";
}

std::string CreateIndex(const Index& index, const Dialect& dialect) {
    std::string sql = "CREATE INDEX " + IfNotExists(dialect) + index.name + " ON " + index.table + " (";
    for (std::size_t i = 0; i < index.columns.size(); ++i) sql += std::string(i > 0 ? ", " : "") + index.columns[i];
    return sql + ")";
}

// Old steps are rendered from today's column arrays. A new column therefore needs its `since` set
// and a step that adds it: left at 1, new databases would get it in the first step and existing
// ones never. The ALTER statements carry no IF NOT EXISTS, so a step is meant to run once on a
// database.
std::vector<std::string> StepTo(int version, const Dialect& dialect) {
    if (version == 1) {
        std::vector<std::string> step{CreateTable(kPlayers, dialect, 1), CreateTable(kRounds, dialect, 1)};
        // The index is marked sharedOnly, so only a shared dialect gets it.
        if (dialect.shared || !kRoundsOfPlayer.sharedOnly) step.push_back(CreateIndex(kRoundsOfPlayer, dialect));
        return step;
    }
    if (version == 2) {
        std::vector<std::string> step;
        for (const Column& column : kPlayerColumns) {
            if (column.since == 2) step.push_back("ALTER TABLE players ADD COLUMN " + ColumnDefinition(column, dialect));
        }
        step.push_back(CreateTable(kRoundAnswers, dialect, 2));
        return step;
    }
    if (version == 3) {
        return {CreateTable(kLiveTables, dialect, 3), CreateTable(kLiveStakes, dialect, 3),
                CreateTable(kLiveResults, dialect, 3)};
    }
    if (version == 4) {
        std::vector<std::string> step;
        for (const Column& column : kRoundAnswerColumns) {
            if (column.since == 4) step.push_back("ALTER TABLE round_answers ADD COLUMN " + ColumnDefinition(column, dialect));
        }
        return step;
    }
    // Raising kVersion without adding a branch above makes the call for the new version throw.
    throw StorageError("no step to schema version " + std::to_string(version));
}

void Migrate(int stored, const std::function<void(int version)>& step) {
    // Checked before any step runs, so a database of a newer server is left as it was.
    if (stored > kVersion) {
        throw NewerSchemaError("its schema is version " + std::to_string(stored) + ", made by a newer server than " +
                           "this one (version " + std::to_string(kVersion) + "); run that server");
    }
    // From stored 2 this runs 3, then 4; from 0 it runs all of them; at kVersion it runs none. The
    // version reached is not recorded here, so that falls to `step` or the caller.
    for (int next = stored + 1; next <= kVersion; ++next) step(next);
}

// Selects in the order of kPlayerColumns, which ReadPlayer reads by number: a column put in the
// middle shifts every index after it. user_id is unique, so at most one row comes back.
Sql FindPlayer(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "SELECT ";
    sql.Names(kPlayerColumns, 0) << " FROM players WHERE user_id = ";
    return sql.Parameter(Type::Text).Done();
}

Sql PlayerRounds(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "SELECT ";
    // From die1 on, as ReadRound takes them.
    sql.Names(kRoundColumns, 2) << " FROM rounds WHERE player = ";
    return (sql.Parameter(Type::Integer) << " ORDER BY key").Done();
}

Sql InsertPlayer(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "INSERT INTO players (";
    // Starts at 1 to leave out the key, which the database has to fill in.
    sql.Names(kPlayerColumns, 1) << ") VALUES (";
    return (sql.Parameters(kPlayerColumns, 1) << ")").Done();
}

// Matches on the key alone, with no expected values, so unlike Update it overwrites whatever name
// is stored.
Sql RenamePlayer(const Dialect& dialect) {
    static constexpr const char* kName[] = {"user_name"};
    static constexpr const char* kKey[] = {"key"};
    Builder sql(dialect);
    sql << "UPDATE players SET ";
    sql.Assignments(kName, ", ") << " WHERE ";
    return sql.Assignments(kKey, "").Done();
}

Sql InsertRound(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "INSERT INTO rounds (";
    // Eight columns, player to played_at, in the order InsertRoundValues lists them.
    sql.Names(kRoundColumns, 1) << ") VALUES (";
    return (sql.Parameters(kRoundColumns, 1) << ")").Done();
}

Sql FindAnswer(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "SELECT request_digest, answer FROM round_answers WHERE player = ";
    sql.Parameter(Type::Integer) << " AND request_key = ";
    return sql.Parameter(Type::Text).Done();
}

Sql KeepAnswer(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "INSERT INTO round_answers (";
    sql.Names(kRoundAnswerColumns, 1) << ") VALUES (";
    sql.Parameters(kRoundAnswerColumns, 1) << ") ON CONFLICT (player, slot) DO UPDATE SET ";
    // Indexes 0 to 2 are key, player and slot: the row's own id and the pair that conflicted,
    // which stay. Everything from request_key on is replaced by the row the insert brought
    // (excluded), so no old digest or answer is left under a new key.
    for (std::size_t i = 3; i < std::size(kRoundAnswerColumns); ++i) {
        const std::string name = kRoundAnswerColumns[i].name;
        sql << (i > 3 ? ", " : "") << name << " = excluded." << name;
    }
    return sql.Done();
}

// The slots follow the rounds in time, so the answers past their time are the oldest: only the
// oldest few are looked at, through the slots' index, however many a player has kept. Twice as
// many as rounds come between two calls, so none is left behind for long.
Sql ForgetAnswers(const Dialect& dialect) {
    Builder sql(dialect);
    sql << "DELETE FROM round_answers WHERE player = ";
    // Strictly before: an answer given at that very second stays. Rows from before version 4 hold
    // 0 here, so they count as past any positive time.
    sql.Parameter(Type::Integer) << " AND answered_at < ";
    sql.Parameter(Type::Integer) << " AND slot IN (SELECT slot FROM round_answers WHERE player = ";
    // The player is named again because the inner SELECT would otherwise pick slots from all
    // players.
    sql.Parameter(Type::Integer) << " ORDER BY slot LIMIT " << std::to_string(2 * kForgetAnswersEvery) << ")";
    return sql.Done();
}

// For kSetCredential on a numbered dialect: UPDATE players SET credential = $1 WHERE key = $2 AND
// credential = $3. When an expected column has changed, no row matches and the statement still
// succeeds, so the caller learns of it only from the number of rows changed. Both lists must name
// at least one column, or the SQL is left with an empty SET or a dangling AND.
Sql Update(const ConditionalUpdate& update, const Dialect& dialect) {
    Builder sql(dialect);
    sql << "UPDATE players SET ";
    sql.Assignments(update.set, ", ") << " WHERE key = ";
    sql.Parameter(Type::Integer) << " AND ";
    return sql.Assignments(update.expected, " AND ").Done();
}

std::vector<Value> InsertPlayerValues(const PlayerRow& player) {
    std::vector<Value> values;
    // The same range as in InsertPlayer, so a column added to kPlayerColumns reaches both.
    for (std::size_t i = 1; i < std::size(kPlayerColumns); ++i) values.push_back(PlayerValue(player, kPlayerColumns[i].name));
    return values;
}

std::vector<Value> RenamePlayerValues(const PlayerRow& player) { return {player.userName, player.key}; }

std::vector<Value> InsertRoundValues(std::int64_t playerKey, const RoundRow& round) {
    return {playerKey,      std::int64_t{round.dice[0]}, std::int64_t{round.dice[1]}, std::int64_t{round.dice[2]},
            round.totalBet, round.totalWinnings,         round.moneyAfter,            round.playedAt};
}

std::vector<Value> FindAnswerValues(const PlayerRow& player, const std::string& requestKey) {
    return {player.key, requestKey};
}

std::vector<Value> KeepAnswerValues(const PlayerRow& player, const RoundAnswer& answer) {
    // The slot is worked out from the row as it was before the round; the order is that of
    // kRoundAnswerColumns from player on.
    return {player.key,          AnswerSlot(player), answer.requestKey, Bytes{answer.requestDigest},
            Bytes{answer.text}, answer.answeredAt};
}

std::vector<Value> ForgetAnswersValues(const PlayerRow& player, std::int64_t before) {
    // The key is given twice because the statement has a placeholder for the player both outside
    // and inside its subselect.
    return {player.key, before, player.key};
}

// New values come from `after`, old ones from `before`. For kSetRound that makes eight: money,
// record, nonce and request_keys after the round, the key, then money, nonce and server_seed
// before it. Taking the expected ones from `after` would compare the row with values not yet
// stored.
std::vector<Value> UpdateValues(const ConditionalUpdate& update, const PlayerRow& before, const PlayerRow& after) {
    std::vector<Value> values;
    for (const char* name : update.set) values.push_back(PlayerValue(after, name));
    values.emplace_back(after.key);
    for (const char* name : update.expected) values.push_back(PlayerValue(before, name));
    return values;
}

std::string ParameterTypes(const Sql& sql, const Dialect& dialect) {
    std::string types;
    for (const Type type : sql.parameters) {
        if (!types.empty()) types += ", ";
        // SmallInteger goes out as integerParameter too, since a Value holds every whole number as
        // 64 bits; the column's narrower type matters only in the table.
        types += type == Type::Text || type == Type::Bytes ? TypeName(type, dialect) : dialect.integerParameter;
    }
    return types;
}

namespace {

// `text` with its ? numbered as the dialect numbers parameters, of the types given in order.
Sql Statement(std::string_view text, std::vector<Type> types, const Dialect& dialect) {
    // The text needs exactly one ? for each type, in the same order. Every ? is taken as a
    // placeholder, even inside quotes, so a literal must not contain one.
    Sql sql{{}, std::move(types)};
    std::size_t number = 0;
    for (const char c : text) {
        if (c != '?') {
            sql.text += c;
        } else {
            sql.text += dialect.numberedParameters ? "$" + std::to_string(++number) : "?";
        }
    }
    return sql;
}

// Stands for the small integer columns phase and bet_type as well, as ParameterTypes sends both
// kinds alike.
constexpr Type I = Type::Integer;

}  // namespace

// The columns are written by hand in the order ReadLiveTable numbers them, so a change to
// kLiveTableColumns has to be repeated here, in the insert and in the move.
Sql FindLiveTable(const Dialect& dialect) {
    return Statement("SELECT key, name, round, phase, phase_ends, chain_tail, record FROM shared_tables WHERE name = ?",
                     {Type::Text}, dialect);
}

Sql InsertLiveTable(const Dialect& dialect) {
    return Statement("INSERT INTO shared_tables (name, round, phase, phase_ends, chain_tail, record) "
                     "VALUES (?, ?, ?, ?, ?, ?)",
                     {Type::Text, I, I, I, Type::Bytes, Type::Bytes}, dialect);
}

// When two callers move a table on from the same round and phase, the first changes the row and
// the second then matches none. Five new values come first, then the key and the old round and
// phase.
Sql MoveLiveTable(const Dialect& dialect) {
    return Statement("UPDATE shared_tables SET round = ?, phase = ?, phase_ends = ?, chain_tail = ?, record = ? "
                     "WHERE key = ? AND round = ? AND phase = ?",
                     {I, I, I, Type::Bytes, Type::Bytes, I, I, I}, dialect);
}

Sql PlayerLiveStakes(const Dialect& dialect) {
    return Statement("SELECT bet_type, amount FROM shared_stakes WHERE shared_table = ? AND round = ? AND player = ?",
                     {I, I, I}, dialect);
}

// Ordering by player keeps the rows of one player together, one for each bet type staked on.
Sql RoundLiveStakes(const Dialect& dialect) {
    return Statement("SELECT s.player, p.user_id, s.bet_type, s.amount FROM shared_stakes s JOIN players p ON p.key = "
                     "s.player WHERE s.shared_table = ? AND s.round = ? ORDER BY s.player",
                     {I, I}, dialect);
}

// PostgreSQL sums bigint into numeric; the cast brings the total back to an integer. A type nobody
// staked on gives no row, not a 0.
Sql LiveTotals(const Dialect& dialect) {
    return Statement("SELECT bet_type, CAST(sum(amount) AS bigint) FROM shared_stakes WHERE shared_table = ? AND round = ? GROUP BY bet_type",
                     {I, I}, dialect);
}

Sql RoundLiveResults(const Dialect& dialect) {
    return Statement("SELECT p.user_id, r.stakes, r.total_winnings, r.money_after FROM shared_payouts r JOIN players p "
                     "ON p.key = r.player WHERE r.shared_table = ? AND r.round = ?",
                     {I, I}, dialect);
}

// On a conflict shared_stakes.amount is the stored stake and excluded.amount the new one: 100
// there and 50 sent leave 150. The database does the sum itself, so no earlier read of the stake
// is needed.
Sql AddLiveStake(const Dialect& dialect) {
    return Statement("INSERT INTO shared_stakes (shared_table, round, player, bet_type, amount) VALUES (?, ?, ?, ?, ?) "
                     "ON CONFLICT (shared_table, round, player, bet_type) DO UPDATE SET amount = shared_stakes.amount + "
                     "excluded.amount",
                     {I, I, I, I, I}, dialect);
}

Sql ClearLiveStakes(const Dialect& dialect) {
    return Statement("DELETE FROM shared_stakes WHERE shared_table = ? AND round = ? AND player = ?", {I, I, I}, dialect);
}

Sql DropLiveStakes(const Dialect& dialect) {
    return Statement("DELETE FROM shared_stakes WHERE shared_table = ? AND round = ?", {I, I}, dialect);
}

// Has no ON CONFLICT: the table's unique shared_table, round and player make a second result for
// the same player and round fail instead of being recorded twice.
Sql InsertLiveResult(const Dialect& dialect) {
    return Statement("INSERT INTO shared_payouts (shared_table, round, player, stakes, total_bet, total_winnings, "
                     "money_after) VALUES (?, ?, ?, ?, ?, ?, ?)",
                     {I, I, I, Type::Bytes, I, I, I}, dialect);
}

std::vector<Value> LiveTableValues(const LiveTableRow& table) {
    return {table.name, table.round, static_cast<std::int64_t>(table.phase), table.phaseEnds, Bytes{table.chainTail},
            Bytes{EncodeRecord(table.record)}};
}

// Only round and phase of the old row are compared, along with its key; the other old columns play
// no part in the match.
std::vector<Value> MoveLiveTableValues(const LiveTableRow& before, const LiveTableRow& after) {
    return {after.round,      static_cast<std::int64_t>(after.phase),
            after.phaseEnds,  Bytes{after.chainTail},
            Bytes{EncodeRecord(after.record)},
            before.key,       before.round,
            static_cast<std::int64_t>(before.phase)};
}

// Fits the statements that take just a table and a round: RoundLiveStakes, LiveTotals,
// RoundLiveResults and DropLiveStakes.
std::vector<Value> LiveRoundValues(const LiveTableRow& table) { return {table.key, table.round}; }

// For PlayerLiveStakes and ClearLiveStakes, which share the same three conditions in the same
// order.
std::vector<Value> LivePlayerValues(const LiveTableRow& table, std::int64_t player) {
    return {table.key, table.round, player};
}

std::vector<Value> LiveStakeValues(const LiveTableRow& table, std::int64_t player, std::size_t type,
                                   std::int64_t amount) {
    return {table.key, table.round, player, static_cast<std::int64_t>(type), amount};
}

// payout.paid fills total_winnings, and the balance is passed in by the caller as it stands after
// the payout.
std::vector<Value> LiveResultValues(const LiveTableRow& table, const LivePayout& payout, std::int64_t moneyAfter) {
    return {table.key, table.round, payout.player, Bytes{EncodeStakes(payout.stakes)}, payout.totalBet, payout.paid,
            moneyAfter};
}

// For a conditional update that changed no row. It says nothing was booked, so it fits only where
// the caller drops the rest of the change as well.
std::string StaleMessage(const std::string& userId) {
    return "the stored balance of " + userId + " changed while the request was handled; nothing was booked";
}

}  // namespace server::schema
