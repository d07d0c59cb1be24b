/*
 * Detects Wine by an export that its ntdll.dll has and Windows' own lacks; elsewhere the answer is
 * false.
 */
#include "tests/support/wine.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace testsupport {

bool under_wine() {
#ifdef _WIN32
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

}  // namespace testsupport
