/*
 * Checks that a Result holds either a value or a message for the user, that a move-only value can
 * be taken out of it, and that a Status comes from ok() or from a Failure.
 */
#include "platform/result.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

// An even n gives n / 2, so 8 gives 4; an odd n such as 7 gives the Failure.
platform::Result<int> half(int n) {
    if (n % 2 != 0) return platform::Failure{QStringLiteral("%1은 홀수입니다").arg(n)};
    return n / 2;
}

}  // namespace

TEST(Result, CarriesTheValueOrTheUsersMessage) {
    const auto even = half(8);
    ASSERT_TRUE(even);
    EXPECT_EQ(*even, 4);
    EXPECT_TRUE(even.message().isEmpty());

    const auto odd = half(7);
    EXPECT_FALSE(odd);
    EXPECT_EQ(odd.message(), QStringLiteral("7은 홀수입니다"));

    // A value that only moves comes out of a temporary Result.
    auto owned =
        platform::Result<std::unique_ptr<std::string>>(std::make_unique<std::string>("값"));
    const std::unique_ptr<std::string> taken = std::move(owned).value();
    EXPECT_EQ(*taken, "값");

    const platform::Status done = platform::ok();
    EXPECT_TRUE(done.ok());
    const platform::Status refused = platform::Failure{QStringLiteral("거부")};
    EXPECT_EQ(refused.message(), QStringLiteral("거부"));
}
