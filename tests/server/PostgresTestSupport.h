// What the tests of the PostgreSQL engine share: a database of their own on the server the PG*
// variables name (scripts/test.sh starts one with pg_virtualenv), dropped after, so that tests
// running side by side never meet; and the rule that they are skipped without a server unless
// SICBO_REQUIRE_POSTGRES=1, which fails them instead.
#pragma once

#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>

namespace server_test {

inline bool PostgresNamed() { return std::getenv("PGHOST") != nullptr || std::getenv("PGPORT") != nullptr; }

inline bool PostgresRequired() {
    const char* required = std::getenv("SICBO_REQUIRE_POSTGRES");
    return required != nullptr && std::string(required) == "1";
}

inline constexpr const char* kNoPostgres =
    "no PostgreSQL server: PGHOST and PGPORT are not set (scripts/test.sh runs the tests under pg_virtualenv)";

// In a test body or SetUp: skips it, or fails it when a server is required, without one.
#define SKIP_WITHOUT_POSTGRES()                                                          \
    do {                                                                                 \
        if (!::server_test::PostgresNamed()) {                                           \
            if (::server_test::PostgresRequired()) FAIL() << ::server_test::kNoPostgres; \
            GTEST_SKIP() << ::server_test::kNoPostgres;                                  \
        }                                                                                \
    } while (false)

class TestDatabase {
public:
    TestDatabase() : name_(NewName()) { Admin("CREATE DATABASE " + name_); }
    ~TestDatabase() {
        try {
            Admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)");
        } catch (const std::exception&) {
        }
    }
    TestDatabase(const TestDatabase&) = delete;
    TestDatabase& operator=(const TestDatabase&) = delete;

    [[nodiscard]] const std::string& name() const { return name_; }
    // What --db takes; the PG* variables give the rest.
    [[nodiscard]] std::string connection() const { return "dbname=" + name_; }

    // Runs `sql` in the database from a connection of its own, as another server would, and
    // gives the first value of the first row, if any. Throws std::runtime_error.
    std::string Query(const std::string& sql) const { return Run(connection(), sql); }
    // The same on the server's own database (PGDATABASE), for what is done to this one.
    static std::string Admin(const std::string& sql) { return Run("", sql); }

private:
    static std::string NewName() {
        static std::atomic<int> made{0};
        std::random_device random;
        return "sicbo_test_" + std::to_string(::getpid()) + "_" + std::to_string(made++) + "_" +
               std::to_string(random() % 1'000'000);
    }

    static std::string Run(const std::string& connection, const std::string& sql) {
        struct Closer {
            void operator()(PGconn* c) const { PQfinish(c); }
        };
        struct Clearer {
            void operator()(PGresult* r) const { PQclear(r); }
        };
        std::unique_ptr<PGconn, Closer> db(PQconnectdb(connection.c_str()));
        if (PQstatus(db.get()) != CONNECTION_OK) throw std::runtime_error(PQerrorMessage(db.get()));
        PQsetNoticeProcessor(db.get(), [](void*, const char*) {}, nullptr);
        std::unique_ptr<PGresult, Clearer> result(PQexec(db.get(), sql.c_str()));
        const ExecStatusType status = PQresultStatus(result.get());
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            throw std::runtime_error(sql + ": " + PQresultErrorMessage(result.get()));
        }
        return PQntuples(result.get()) > 0 && PQnfields(result.get()) > 0 ? PQgetvalue(result.get(), 0, 0) : "";
    }

    std::string name_;
};

}  // namespace server_test
