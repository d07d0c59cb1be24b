// Page: the notice guard (closing a site's notices before clicks and when a click
// was covered; the retry itself is in locator.cpp).
#include <algorithm>
#include <vector>

#include "platform/browser/browser_impl_p.h"

namespace browser {

namespace {
constexpr int LOOK_MS = 3000;  // the longest a look for visible close controls may take
}  // namespace

void Page::set_notice_guard(std::optional<NoticeGuard> guard) {
    s_->notice_guard = std::move(guard);
}

int Page::close_notices() {
    if (!s_->notice_guard || s_->closing_notices || s_->closed) return 0;
    const NoticeGuard guard = *s_->notice_guard;
    // The controls' own clicks must not close notices in turn.
    s_->closing_notices = true;
    struct Reset {
        PageState* s;
        ~Reset() { s->closing_notices = false; }
    } reset{s_};
    const Locator controls = locator(guard.close_selector);
    const QString query =
        QStringLiteral("globalThis.__nurigom.visibleIndices(%1)").arg(dumpq(controls.spec()));
    int clicked = 0;
    try {
        for (int pass = 1; pass <= guard.passes; ++pass) {
            // A page between two documents has no notices to close yet.
            const auto r = b_->util_eval(s_, query, true, QDeadlineTimer(LOOK_MS),
                                         QStringLiteral("page.close_notices"));
            std::vector<int> visible;
            if (r)
                for (const Json& i : r->value("value", Json::array()))
                    if (i.is_number_integer()) visible.push_back(i.get<int>());
            if (visible.empty()) break;
            // Last first: later notices lie on top, and closing one never shifts the
            // index of an earlier control.
            std::sort(visible.rbegin(), visible.rend());
            for (int i : visible) {
                try {
                    const Locator control = controls.nth(i);
                    // One of a notice that its other close control closed a moment ago.
                    if (!control.is_visible()) continue;
                    control.click(guard.click_timeout_ms);
                    ++clicked;
                } catch (const Error&) {
                    if (s_->closed) return clicked;
                }
            }
            wait_for_timeout(guard.pass_wait_ms);
        }
    } catch (const std::exception&) {
        // Closing notices never fails the caller's step; the step itself will say
        // what went wrong.
    }
    return clicked;
}

}  // namespace browser
