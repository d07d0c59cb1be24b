// Whether the test runs under Wine, for the few checks of what Windows does and Wine does
// not (its gaps, each named where a test skips for it). A test skipped under Wine runs on
// Windows itself.
#pragma once

#include <gtest/gtest.h>

namespace testsupport {

// The gaps the tests skip for.
inline constexpr const char* WINE_KEEPS_NO_ACCESS_LIST =
    "SetNamedSecurityInfoW succeeds but the access list is not kept; GetNamedSecurityInfoW "
    "answers a list made from the Unix mode (SYSTEM, the user, Everyone reading)";

// True in a Windows program that Wine runs (ntdll exports wine_get_version there).
bool under_wine();

}  // namespace testsupport

// Skips the test under Wine with the gap as the printed reason ("Wine: <gap>").
#define NURIGOM_SKIP_UNDER_WINE(gap)                                      \
    do {                                                                  \
        if (testsupport::under_wine()) GTEST_SKIP() << "Wine: " << (gap); \
    } while (false)
