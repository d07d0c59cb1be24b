// The frame tracker without a browser: recorded protocol events are fed in, the 500 ms of
// silence are timed by a clock the test moves by hand, and after every step the test asks
// whether the main frame (with everything below it) is network idle.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/browser/frame_tracker.h"
#include "platform/json_file.h"

namespace {

using browser::FrameTracker;
using browser::SilenceTimer;
using browser::SilenceTimerFactory;
using platform::Json;

// Silence timers on a clock that moves only when advance() is called; timers that run
// out meanwhile fire in the order of their ends.
class ManualClock {
public:
    // The returned factory captures this clock by address, and so do the timers it makes, so the
    // clock must outlive both. The tests therefore declare the clock before the tracker, since
    // locals are destroyed in reverse order.
    SilenceTimerFactory factory() {
        return [this](std::function<void()> fire) -> std::unique_ptr<SilenceTimer> {
            return std::make_unique<Timer>(this, std::move(fire));
        };
    }

    // The list is searched afresh after each firing, because a callback may start, stop, create or
    // destroy timers. A timer due exactly at the target time still fires, and of two with the same
    // end the one registered first goes first.
    void advance(qint64 ms) {
        const qint64 until = now_ + ms;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : timers_)
                if (t->due >= 0 && t->due <= until && (!next || t->due < next->due)) next = t;
            if (!next) break;
            // Time moves to the timer's end before the callback runs, so a restart inside it
            // counts from there. With advance(1000) from 0, a timer due at 500 that restarts
            // itself for 500 ms fires again at 1000 in the same call.
            now_ = next->due;
            // Cleared before firing: otherwise the loop would pick the same timer again, and
            // clearing it afterwards would wipe out a restart made by the callback.
            next->due = -1;
            next->fire();
        }
        now_ = until;
    }

    // Counts timers that are started and have neither fired nor been stopped; idle ones stay
    // registered but are left out.
    int running() const {
        return static_cast<int>(std::count_if(timers_.begin(), timers_.end(),
                                              [](const Timer* t) { return t->due >= 0; }));
    }

private:
    // Whoever called the factory owns the timer; the clock keeps only a raw pointer. The
    // constructor registers it and the destructor removes it, so advance() doesn't follow a
    // pointer to a destroyed timer.
    struct Timer : SilenceTimer {
        Timer(ManualClock* c, std::function<void()> f) : clock(c), fire(std::move(f)) {
            clock->timers_.push_back(this);
        }
        ~Timer() override {
            auto& all = clock->timers_;
            all.erase(std::remove(all.begin(), all.end(), this), all.end());
        }
        // Starting a running timer replaces its end, so the silence is measured anew from the
        // current time.
        void start(int ms) override { due = clock->now_ + ms; }
        void stop() override { due = -1; }
        ManualClock* clock;
        std::function<void()> fire;
        // Negative means not running. Zero is a valid end, as the clock starts at 0.
        qint64 due = -1;
    };

    qint64 now_ = 0;
    std::vector<Timer*> timers_;
};

// One step of a recording: a protocol event ({"method": …, "params": …}) or "+N", the
// clock moving N ms; then whether `frame` is network idle.
struct Step {
    // "+0" moves no time, which lets a step ask about another frame at the same instant.
    std::string input;
    bool idle;
    const char* frame = "M";
};

// The input must not be empty, as its first character is read. A failed ASSERT leaves only this
// function, so the caller goes on with its next step.
void feed(FrameTracker& tracker, ManualClock& clock, const std::string& input) {
    if (input.front() == '+') {
        clock.advance(std::stoll(input.substr(1)));
        return;
    }
    const Json event = Json::parse(input);
    ASSERT_TRUE(tracker.on_event(event.at("method").get<std::string>(), event.at("params"), true))
        << input;
}

void replay(const std::vector<Step>& steps) {
    ManualClock clock;
    FrameTracker tracker(clock.factory());
    for (size_t i = 0; i < steps.size(); ++i) {
        const Step& s = steps[i];
        feed(tracker, clock, s.input);
        // EXPECT rather than ASSERT, so that one wrong answer doesn't hide those of later steps.
        // Steps are numbered from 1 in the message.
        EXPECT_EQ(tracker.network_idle(QString::fromLatin1(s.frame)), s.idle)
            << "after step " << i + 1 << ": " << s.input << " (frame " << s.frame << ")";
    }
}

// Events of the recordings, as Chromium sends them (only the fields the tracker reads,
// plus a few for realism).
std::string navigated(const char* frame, const char* loader, const char* url,
                      const char* parent = nullptr) {
    Json f{{"id", frame}, {"loaderId", loader}, {"url", url}};
    // Without a parent the field is left out altogether, which marks the main frame.
    if (parent) f["parentId"] = parent;
    return Json{{"method", "Page.frameNavigated"},
                {"params", {{"frame", f}, {"type", "Navigation"}}}}
        .dump();
}
std::string attached(const char* frame, const char* parent) {
    return Json{{"method", "Page.frameAttached"},
                {"params", {{"frameId", frame}, {"parentFrameId", parent}}}}
        .dump();
}
// The reason matters to the tracker: "swap" keeps the frame and its requests, "remove" drops them.
std::string detached(const char* frame, const char* reason) {
    return Json{{"method", "Page.frameDetached"},
                {"params", {{"frameId", frame}, {"reason", reason}}}}
        .dump();
}
std::string request(const char* id, const char* frame, const char* url, const char* type = "Fetch",
                    bool redirect = false) {
    // The request id doubles as the loader id. A Document request "L2" thus belongs to the
    // document that navigated() later commits with loader "L2", while an id such as "R1" matches
    // no committed document.
    Json p{{"requestId", id},
           {"loaderId", id},
           {"frameId", frame},
           {"type", type},
           {"request", {{"url", url}, {"method", "GET"}}}};
    // A redirect is announced as a second request event with the same id, carrying the response
    // that caused it.
    if (redirect) p["redirectResponse"] = Json{{"url", url}, {"status", 302}};
    return Json{{"method", "Network.requestWillBeSent"}, {"params", p}}.dump();
}
std::string finished(const char* id) {
    return Json{{"method", "Network.loadingFinished"},
                {"params", {{"requestId", id}, {"encodedDataLength", 120}}}}
        .dump();
}
std::string failed(const char* id) {
    return Json{{"method", "Network.loadingFailed"},
                {"params", {{"requestId", id}, {"errorText", "net::ERR_CONNECTION_REFUSED"}}}}
        .dump();
}

// In clock time: L1 ends at 1000 and L2 at 1500. R3 starts at 1800, only 300 ms into the iframe's
// silence, and ends at 2600, so both frames become idle at 3100. The main frame's own silence was
// over at 1500, but it has to wait for its iframe.
TEST(FrameTracker, AnIframeAndALateFetchKeepThePageBusyUntil500MsAfterTheLastRequest) {
    replay({
        {request("L1", "M", "http://127.0.0.1/frame-outer", "Document"), false},
        {navigated("M", "L1", "http://127.0.0.1/frame-outer"), false},
        {"+1000", false},  // the document's own request is still loading
        {finished("L1"), false},
        {attached("F", "M"), false},
        {request("L2", "F", "http://127.0.0.1/late-fetch", "Document"), false},
        {navigated("F", "L2", "http://127.0.0.1/late-fetch", "M"), false},
        {"+500", false},  // the main frame is silent, its iframe is not
        {finished("L2"), false},
        {"+300", false},
        {request("R3", "F", "http://127.0.0.1/slow?ms=800"), false},  // the late fetch
        {"+500", false},
        {"+300", false},
        {finished("R3"), false},
        {"+499", false},
        {"+0", false, "F"},
        {"+1", true},
        {"+0", true, "F"},
    });
}

// R1 is sent twice but must count as one request: its single failure has to start the silence, or
// the last step would stay busy. R2 and R3 don't end at all, which shows that they are left out.
TEST(FrameTracker, AFailedRequestEndsLikeAFinishedOneAndSomeRequestsAreNotCounted) {
    replay({
        {navigated("M", "L1", "http://127.0.0.1/responses"), false},
        {request("R1", "M", "http://127.0.0.1/api/broken"), false},
        {request("R1", "M", "http://127.0.0.1/api/broken2", "Fetch", true), false},  // redirect
        {request("R2", "M", "http://127.0.0.1/favicon.ico", "Other"), false},
        {request("R3", "M", "http://127.0.0.1/events", "EventSource"), false},
        {"+600", false},
        {failed("R1"), false},
        {"+499", false},
        {"+1", true},  // neither the favicon nor the event stream is waited for
    });
}

// By the time of the removal the main frame has long been silent itself, so it turns idle at once,
// without another 500 ms. The late end of R1 must still be accepted and change nothing.
TEST(FrameTracker, ADetachedFrameTakesItsInFlightRequestsWithIt) {
    replay({
        {navigated("M", "L1", "http://127.0.0.1/frame-outer"), false},
        {attached("F", "M"), false},
        {navigated("F", "L2", "http://127.0.0.1/poll", "M"), false},
        {request("R1", "F", "http://127.0.0.1/ping?1"), false},
        {"+500", false},
        {"+0", false, "F"},
        {detached("F", "swap"), false},  // moved to another process: still there
        {"+1000", false},
        {detached("F", "remove"), true},
        {finished("R1"), true},
    });
}

// The request for L2 arrives before its document is committed. Dropping everything in flight at
// the commit would lose it and make the page idle 500 ms later, during the "+1000" step.
TEST(FrameTracker, ANewDocumentDropsTheRequestsOfTheOldOneButKeepsItsOwn) {
    replay({
        {navigated("M", "L1", "http://127.0.0.1/simple"), false},
        {request("R1", "M", "http://127.0.0.1/never-ends"), false},
        {"+2000", false},
        {request("L2", "M", "http://127.0.0.1/next", "Document"), false},
        {navigated("M", "L2", "http://127.0.0.1/next"), false},
        {"+1000", false},  // R1 is gone, but the new document's own request is not done
        {finished("L2"), false},
        {"+499", false},
        {"+1", true},
        {finished("R1"), true},
        // Once reached, the document stays network idle (as Playwright's lifecycle event).
        {request("R5", "M", "http://127.0.0.1/later"), true},
    });
}

// Neither attaching the frame nor its first request disturbs the parent; the commit of the child's
// document does. Idleness then returns after the child's own 500 ms of silence.
TEST(FrameTracker, AChildFrameThatIsNotIdleTakesIdlenessAwayFromItsParent) {
    replay({
        {navigated("M", "L1", "http://127.0.0.1/outer"), false},
        {"+500", true},
        {attached("F", "M"), true},
        {request("L2", "F", "http://127.0.0.1/inner", "Document"), true},
        {navigated("F", "L2", "http://127.0.0.1/inner", "M"), false},
        {finished("L2"), false},
        {"+499", false},
        {"+1", true},
    });
}

TEST(FrameTracker, LifecycleEventsCountOnlyForTheCurrentDocument) {
    ManualClock clock;
    FrameTracker tracker(clock.factory());
    feed(tracker, clock, navigated("M", "L1", "http://127.0.0.1/simple"));
    const auto lifecycle = [](const char* loader, const char* name) {
        return Json{{"method", "Page.lifecycleEvent"},
                    {"params", {{"frameId", "M"}, {"loaderId", loader}, {"name", name}}}}
            .dump();
    };
    const QString m = QStringLiteral("M");
    // The commit state comes from the navigation itself, with no lifecycle event fed in.
    EXPECT_TRUE(tracker.has_state(m, "commit"));
    feed(tracker, clock, lifecycle("L0", "load"));  // of the document before
    EXPECT_FALSE(tracker.has_state(m, "load"));
    feed(tracker, clock, lifecycle("L1", "DOMContentLoaded"));
    EXPECT_TRUE(tracker.has_state(m, "domcontentloaded"));
    EXPECT_FALSE(tracker.has_state(m, "load"));
    feed(tracker, clock, lifecycle("L1", "load"));
    EXPECT_TRUE(tracker.has_state(m, "load"));
    feed(tracker, clock, navigated("M", "L2", "http://127.0.0.1/next"));
    EXPECT_FALSE(tracker.has_state(m, "load"));
    EXPECT_FALSE(tracker.has_state(m, "domcontentloaded"));
    EXPECT_TRUE(tracker.has_state(m, "commit"));
    // ASSERT stops the test here if there is no main frame, as the next lines dereference the
    // pointer.
    ASSERT_NE(tracker.main(), nullptr);
    EXPECT_EQ(tracker.main()->url, QStringLiteral("http://127.0.0.1/next"));
    // Both navigations are kept, so the list isn't cleared with the load states.
    EXPECT_EQ(tracker.main()->committed.size(), 2u);
    // An event the tracker doesn't handle is reported by returning false, the same result that
    // feed() treats as a failure.
    EXPECT_FALSE(tracker.on_event("Runtime.consoleAPICalled", Json::object(), true));
}

// A tree brings no requests with it, so both frames start their silence on being applied, and each
// reports its own change when it ends at 500 ms.
TEST(FrameTracker, TheFrameTreeOfALoadedPageStartsEveryFramesSilence) {
    ManualClock clock;
    FrameTracker tracker(clock.factory());
    int changes = 0;
    tracker.on_idle_change([&] { ++changes; });
    const Json tree = Json::parse(R"({
        "frame": {"id": "M", "loaderId": "L1", "url": "about:blank"},
        "childFrames": [{"frame": {"id": "F", "parentId": "M", "loaderId": "L2",
                                   "url": "http://127.0.0.1/inner"}}]})");
    tracker.apply_tree(tree);
    EXPECT_EQ(tracker.main_frame(), QStringLiteral("M"));
    EXPECT_EQ(clock.running(), 2);
    clock.advance(499);
    EXPECT_FALSE(tracker.network_idle(QStringLiteral("M")));
    EXPECT_EQ(changes, 0);
    clock.advance(1);
    EXPECT_TRUE(tracker.network_idle(QStringLiteral("M")));
    EXPECT_TRUE(tracker.network_idle(QStringLiteral("F")));
    EXPECT_EQ(changes, 2);
}

// Closing has to do two things: stop the silence already running, and keep a later navigation from
// starting a new one. The navigation event itself is still accepted, and twice the needed time
// passes without the frame turning idle.
TEST(FrameTracker, AClosedPageStartsNoSilence) {
    ManualClock clock;
    FrameTracker tracker(clock.factory());
    feed(tracker, clock, navigated("M", "L1", "http://127.0.0.1/simple"));
    EXPECT_EQ(clock.running(), 1);
    tracker.set_closed(true);
    EXPECT_EQ(clock.running(), 0);
    feed(tracker, clock, navigated("M", "L2", "http://127.0.0.1/next"));
    clock.advance(1000);
    EXPECT_FALSE(tracker.network_idle(QStringLiteral("M")));
}

}  // namespace
