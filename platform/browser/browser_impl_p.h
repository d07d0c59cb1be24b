// The driver's shared inner state: what browser.cpp, targets.cpp, utility_world.cpp,
// page.cpp, locator.cpp and response.cpp need of each other. Private to
// platform/browser/.
#pragma once

#include <QDeadlineTimer>
#include <QString>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "platform/browser/browser.h"
#include "platform/browser/cdp_connection.h"
#include "platform/browser/chrome_process.h"
#include "platform/browser/frame_tracker.h"

namespace browser {

inline constexpr const char* UTILITY_WORLD = "__nurigom_utility__";
inline constexpr const char* OBJECT_GROUP = "nurigom";
inline constexpr int CLOSE_GRACE_MS = 2000;

inline bool is_blank_url(const QString& url) {
    return url.isEmpty() || url == QLatin1String("about:blank");
}

// Protocol errors after which the element or context is looked up afresh.
bool retryable_protocol_error(const QString& e);

// A wait_for_response that is waiting for its URL.
struct Watch {
    QString part;
    bool matched = false;
    QString request_id, session, url;
    int status = 0;
};

struct WatchedRequest {
    bool finished = false;
    bool failed = false;
    QString error;
};

struct PageState {
    QString target_id, session, opener_id, open_url;
    bool open_url_known = false;
    bool ready = false;  // frame tree received
    bool closed = false;
    bool handed_out = false;
    QString close_reason;
    FrameTracker frames;
    std::set<QString> child_sessions;
    std::map<QString, int> util_ctx;  // frameId → context of the driver's world
    std::set<int> installed;
    std::set<QString> world_requested;  // loader ids for which createIsolatedWorld was sent
    std::optional<NoticeGuard> notice_guard;
    bool closing_notices = false;  // inside close_notices: its own clicks close nothing
    std::vector<Watch*> watches;
    std::map<QString, WatchedRequest> watched;
    std::unique_ptr<Page> page;
};

struct BrowserImpl {
    Browser* wrapper = nullptr;
    ChromeProcess chrome;
    qint64 launch_ms = 0;
    CdpConnection cdp;
    bool shut = false;

    std::vector<std::unique_ptr<PageState>> pages;
    std::map<QString, PageState*> by_session;
    std::multimap<QString, QString> window_opens;  // opener target id → URL

    BrowserImpl();
    ~BrowserImpl();
    void start(const LaunchOptions& options);
    void shutdown() noexcept;

    // Targets and pages (targets.cpp)
    PageState* page_by_target(const QString& target);
    void on_event(const QString& session, const std::string& method, const Json& params);
    void on_disconnected();
    void on_attached(const QString& parent_session, const Json& params);
    void on_detached(const Json& params);
    void init_page_session(PageState* p, const QString& session);
    void init_frame_session(const QString& session);
    void mark_closed(PageState* p, const QString& reason);
    bool is_initial_document(const PageState* p, const FrameTracker::Frame& f) const;
    bool reached(const PageState* p, LoadState state) const;

    // Script in the driver's world (utility_world.cpp)
    int util_context(PageState* p, const QDeadlineTimer& deadline);
    std::optional<Json> util_eval(PageState* p, const QString& expression, bool by_value,
                                  const QDeadlineTimer& deadline, const QString& api);
    void ensure_open(const PageState* p, const QString& api) const;
};

// Input.dispatchKeyEvent down and up for a key name ("Tab", "Enter", …) or one character.
void dispatch_key(BrowserImpl* b, PageState* s, const QString& key, const QString& api);

}  // namespace browser
