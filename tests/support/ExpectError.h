// Checks that a call throws exactly the expected kind of error, with a message naming the fault.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>

namespace testing_support {

template <typename Error, typename Call>
void ExpectError(Call&& call, const std::string& wordsInMessage) {
    try {
        call();
        ADD_FAILURE() << "no error; expected one saying \"" << wordsInMessage << "\"";
    } catch (const Error& error) {
        EXPECT_THAT(error.what(), testing::HasSubstr(wordsInMessage));
    }
}

}  // namespace testing_support
