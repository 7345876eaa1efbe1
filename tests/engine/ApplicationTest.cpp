/*
 * Checks the engine's small application services, its log capture and its random numbers. The
 * application tests go through a fresh TestEngine, whose settings and log show the side effects of
 * a call. The log and random tests use static functions instead, so the random test seeds the
 * generator itself before it relies on a sequence.
 */
#include <gtest/gtest.h>

#include "engine/Application.h"
#include "engine/Log.h"
#include "engine/Random.h"
#include "engine/Version.h"
#include "support/TestEngine.h"

namespace {

TEST(Application, DeviceIdentifierIsMadeOnceAndKept) {
    testing_support::TestEngine t;
    std::string id = t.engine.application().deviceUniqueIdentifier();
    EXPECT_EQ(id.size(), 32U);
    EXPECT_EQ(id.find_first_not_of("0123456789abcdef"), std::string::npos);
    EXPECT_EQ(t.engine.application().deviceUniqueIdentifier(), id);
    EXPECT_EQ(t.settings.GetString("DeviceUniqueIdentifier"), id);
    // Two reads of the identifier cost one save, so the second read found the stored value and did
    // not make a new one.
    EXPECT_EQ(t.settings.saveCount(), 1);
}

TEST(Application, OpenedUrlsAreRecordedAndHandedToTheHook) {
    testing_support::TestEngine t;
    std::vector<std::string> opened;
    t.engine.application().OpenURL("market://details?id=first");
    // The hook is set between the two calls: the first URL is recorded and logged without reaching
    // it, the second is both recorded and passed on.
    t.engine.application().SetOpenUrlHook([&](const std::string& url) { opened.push_back(url); });
    t.engine.application().OpenURL("https://example.invalid/store");
    EXPECT_EQ(t.engine.application().openedUrls(),
              (std::vector<std::string>{"market://details?id=first", "https://example.invalid/store"}));
    EXPECT_EQ(opened, (std::vector<std::string>{"https://example.invalid/store"}));
    EXPECT_TRUE(t.log.Contains("open URL: market://details?id=first"));
}

TEST(Application, QuitAsksTheEngineToStopAndVersionIsTheProjects) {
    testing_support::TestEngine t;
    t.engine.application().Quit();
    EXPECT_TRUE(t.engine.quitRequested());
    EXPECT_EQ(engine::Application::version(), SICBO_VERSION);
    EXPECT_FALSE(engine::Application::version().empty());
}

TEST(Log, KeepsEveryLineVerbatimWithItsLevel) {
    engine::LogCapture log;
    engine::Log::Info("<color=lime>:: NET :: </color>send");
    engine::Log::Error("boom");
    ASSERT_EQ(log.lines().size(), 2U);
    EXPECT_EQ(log.lines()[0].text, "<color=lime>:: NET :: </color>send");
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Info);
    EXPECT_EQ(log.lines()[1].level, engine::LogLevel::Error);
}

TEST(Random, StaysInItsRangeAndRepeatsFromASeed) {
    engine::Random::InitState(7);
    std::vector<int> first;
    bool seen[6] = {};
    for (int i = 0; i < 600; ++i) {
        // The upper bound is excluded, so Range(1, 7) is a die roll from 1 to 6 and face - 1 stays
        // within the six flags.
        int face = engine::Random::Range(1, 7);
        ASSERT_GE(face, 1);
        ASSERT_LE(face, 6);
        seen[face - 1] = true;
        if (i < 10) first.push_back(face);
    }
    // The seed is fixed, so whether 600 draws cover all six faces does not vary by chance from run
    // to run.
    for (bool s : seen) EXPECT_TRUE(s);
    engine::Random::InitState(7);
    for (int face : first) EXPECT_EQ(engine::Random::Range(1, 7), face);
    // An empty range returns its lower bound.
    EXPECT_EQ(engine::Random::Range(3, 3), 3);
}

}  // namespace
