// What kind of failure an outside service gave, decided where the failure is seen:
// the HTTP client knows a time-out, a refused connection and a network that is down;
// the browser driver knows those of a page load, a browser that would not start and
// an answer that is not JSON (a maintenance or error page in its place); the court
// rules know the site's block answer. The kind travels with the failure (in an
// exception, an HTTP response, a worker's reply under its name) so that the window
// can say in words what failed and what to do (jobs/failure_texts.h: failure_sentence),
// and keep the technical text for the debug log and the details.
#pragma once

#include <QString>

namespace platform {

enum class FailureKind {
    Other,              // no kind known: the message is all there is
    NotJson,            // an answer that is not the data asked for (maintenance or error page)
    Blocked,            // the site blocks this computer for a while
    ConnectionRefused,  // nothing answers at the service's address
    TimedOut,           // the answer did not come in time
    NetworkDown,        // no network, or the service's name cannot be resolved
    BrowserFailed,      // the headless browser could not be found or started
};

// The kind's name in files ("not_json", "blocked", "refused", "timeout", "network",
// "browser"); "" for Other.
QString failure_kind_name(FailureKind kind);
// The kind of a name; Other for "" and for every name not listed above (a reply of an
// older or newer program still reads).
FailureKind failure_kind_from_name(const QString& name);

// The kind of a Chromium network error text ("net::ERR_CONNECTION_REFUSED", …), as the
// browser reports a failed load; Other for the rest.
FailureKind failure_kind_of_net_error(const QString& error_text);

}  // namespace platform
