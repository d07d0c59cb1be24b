// The failure kinds' names in files and the kinds of the browser's network errors.
#include <gtest/gtest.h>

#include "platform/failure_kind.h"

using platform::FailureKind;

// One table checks both directions, so a kind must be written as exactly the name that reads back
// to it.
TEST(FailureKind, NamesReadBackAndUnknownNamesReadAsOther) {
    const std::pair<FailureKind, const char*> names[] = {
        {FailureKind::NotJson, "not_json"},
        {FailureKind::Blocked, "blocked"},
        {FailureKind::ConnectionRefused, "refused"},
        {FailureKind::TimedOut, "timeout"},
        {FailureKind::NetworkDown, "network"},
        {FailureKind::BrowserFailed, "browser"},
        {FailureKind::Other, ""},
    };
    for (const auto& [kind, name] : names) {
        EXPECT_EQ(platform::failure_kind_name(kind), QString::fromLatin1(name));
        EXPECT_EQ(platform::failure_kind_from_name(QString::fromLatin1(name)), kind) << name;
    }
    // A name outside the table falls back to Other instead of failing, and matching is
    // case-sensitive: "TIMEOUT" isn't read as "timeout".
    EXPECT_EQ(platform::failure_kind_from_name(QStringLiteral("quota")), FailureKind::Other);
    EXPECT_EQ(platform::failure_kind_from_name(QStringLiteral("TIMEOUT")), FailureKind::Other);
}

TEST(FailureKind, NetworkErrorsOfTheBrowser) {
    // The code has to be found inside a longer message, between "page.goto: " and " at http…", yet
    // matched whole. A plain substring search would take ERR_CONNECTION_REFUSED_SOMETHING for a
    // refused connection. Several codes can share one kind, as both timeout codes do.
    const std::pair<const char*, FailureKind> cases[] = {
        {"page.goto: net::ERR_CONNECTION_REFUSED at http://127.0.0.1:9/",
         FailureKind::ConnectionRefused},
        {"net::ERR_CONNECTION_TIMED_OUT", FailureKind::TimedOut},
        {"net::ERR_TIMED_OUT", FailureKind::TimedOut},
        {"page.goto: net::ERR_NAME_NOT_RESOLVED at https://x.invalid/", FailureKind::NetworkDown},
        {"net::ERR_INTERNET_DISCONNECTED", FailureKind::NetworkDown},
        {"net::ERR_ABORTED", FailureKind::Other},
        {"net::ERR_CONNECTION_REFUSED_SOMETHING", FailureKind::Other},
        {"", FailureKind::Other},
    };
    // The text is streamed into the failure message because the loop shares one expectation
    // between all the cases.
    for (const auto& [text, kind] : cases)
        EXPECT_EQ(platform::failure_kind_of_net_error(QString::fromLatin1(text)), kind) << text;
}
