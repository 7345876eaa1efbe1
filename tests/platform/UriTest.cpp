/*
 * Pins which texts platform::Uri::Parse takes as absolute URIs and into what parts it splits them,
 * with an empty optional as the answer to refused text.
 */
#include "platform/Uri.h"

#include <gtest/gtest.h>

namespace {

TEST(Uri, AcceptsAbsoluteUris) {
    struct Row {
        const char* text;
        const char* scheme;
        const char* host;
        int port;  // -1: none
    };
    // The scheme comes back in lower case while text() keeps the input as written. An IPv6 host
    // keeps its brackets, and a port that is not written stays absent: the https row gives -1, not
    // 443.
    const Row rows[] = {
        {"http://127.0.0.1:8080/", "http", "127.0.0.1", 8080},
        {"HTTPS://game.example/api/v1?x=1&y=%20#top", "https", "game.example", -1},
        {"http://user:pw@[::1]:80/p", "http", "[::1]", 80},
        {"http://localhost", "http", "localhost", -1},
        {"urn:isbn:0451450523", "urn", "", -1},
    };
    for (const Row& row : rows) {
        auto uri = platform::Uri::Parse(row.text);
        ASSERT_TRUE(uri.has_value()) << row.text;
        EXPECT_EQ(uri->text(), row.text);
        EXPECT_EQ(uri->scheme(), row.scheme);
        EXPECT_EQ(uri->host(), row.host);
        EXPECT_EQ(uri->port().value_or(-1), row.port) << row.text;
    }
}

TEST(Uri, RefusesTextThatIsNotAnAbsoluteUri) {
    // 65536 is one past the 16-bit port range, and a percent sign needs two hex digits after it.
    const char* refused[] = {
        "", "localhost", "/path", "127.0.0.1:8080", "1http://host/", "http://", "https:///path",
        "http://ho st/", "http://host/a b", "http://host/\n", "http://host/%zz", "http://host/%4",
        "http://host:65536/", "http://host:8o/", "http://[::1/", "http://host/#a#b", "http://h\xc3\xa9/",
    };
    for (const char* text : refused) EXPECT_FALSE(platform::Uri::Parse(text).has_value()) << text;
}

}  // namespace
