// Inputs the fuzzer found or started from, replayed against the handler: each gets one reply,
// an answer or a 4xx error document.
#include "server/RequestHandler.h"

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "ServerTestSupport.h"

namespace {

TEST(RequestHandler, AnswersEveryKeptFuzzInputOnce) {
    server_test::TempDir dir;
    server::SqliteStorage storage(dir.File("server.db"));
    server::SeededDiceSource dice(1);
    server::ManualServerClock clock(server_test::kStart);
    server::RequestHandler handler(storage, dice, clock, {});
    (void)handler.Handle(server_test::LoginBody("fuzz"));
    int replayed = 0;
    for (const char* folder : {SICBO_SERVER_CASES, SICBO_SERVER_CORPUS}) {
        for (const auto& entry : std::filesystem::directory_iterator(folder)) {
            std::ifstream file(entry.path(), std::ios::binary);
            std::stringstream text;
            text << file.rdbuf();
            const server::Reply reply = handler.Handle(text.str());
            EXPECT_TRUE(reply.status == 200 || (reply.status >= 400 && reply.status < 500))
                << entry.path() << ": " << reply.status << " " << reply.body;
            rapidjson::Document json;
            json.Parse(reply.body.c_str());
            EXPECT_TRUE(json.IsObject()) << entry.path();
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0);
}

}  // namespace
