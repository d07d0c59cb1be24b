// The frames of one page and when each of them is "network idle", computed as
// Playwright does (frames.ts: _inflightRequests, _networkIdleTimer, _onClearLifecycle,
// _recalculateNetworkIdle), not Chromium's own networkIdle lifecycle event:
//
// * per frame, the set of in-flight requests, fed by Network.requestWillBeSent and
//   Network.loadingFinished / loadingFailed (a redirect keeps its request id; requests for
//   /favicon.ico and event streams are not counted);
// * when a frame's set becomes empty its silence timer (500 ms) starts, and a new request
//   stops it;
// * a frame is idle ("networkidle" in its lifecycle) once its timer has fired and all its
//   child frames are idle; once reached it stays for that document, unless a child frame
//   that is not idle turns up;
// * a new document commit (Page.frameNavigated) clears the lifecycle and the set, except
//   the document's own navigation request (its id is the loader id).
//
// The tracker is fed protocol event objects of the page's sessions and needs no browser:
// the silence timers come from a factory, QTimers for the driver and a hand-driven clock
// in tests. Internal to the driver.
#pragma once

#include <QString>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "platform/json_file.h"

namespace browser {

using platform::Json;

inline constexpr int NETWORK_SILENCE_MS = 500;

// A one-shot timer: start() (re)arms it, stop() disarms it; when it runs out it calls
// the function it was made with.
class SilenceTimer {
public:
    virtual ~SilenceTimer() = default;
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
};
using SilenceTimerFactory =
    std::function<std::unique_ptr<SilenceTimer>(std::function<void()> fire)>;

// QTimers on the calling thread's event loop.
SilenceTimerFactory qt_silence_timers();

class FrameTracker {
public:
    struct Frame {
        QString id, parent, loader, url;
        std::set<QString> inflight;
        std::set<std::string> lifecycle;  // commit, domcontentloaded, load, networkidle
        bool idle_self = false;           // own silence timer has fired
        std::unique_ptr<SilenceTimer> idle_timer;
        std::deque<QString> committed;  // recent loader ids of this frame
    };

    // An empty factory means qt_silence_timers().
    explicit FrameTracker(SilenceTimerFactory timers = {});
    FrameTracker(const FrameTracker&) = delete;
    FrameTracker& operator=(const FrameTracker&) = delete;

    // Called after a silence timer fired and idleness was recomputed.
    void on_idle_change(std::function<void()> handler) { on_idle_change_ = std::move(handler); }

    // Feeds one event of the page's sessions (main_session: of the page's own session, not
    // an out-of-process iframe's). Returns false for events that are not about frames,
    // documents or requests.
    bool on_event(const std::string& method, const Json& params, bool main_session);
    // The answer of Page.getFrameTree.
    void apply_tree(const Json& tree, const QString& parent = {});
    // A closed page starts no silence timers; closing stops the running ones.
    void set_closed(bool closed);

    const QString& main_frame() const { return main_frame_; }
    const Frame* find(const QString& id) const;
    const Frame* main() const { return find(main_frame_); }
    // The frame and all frames below it are network idle.
    bool network_idle(const QString& id) const;
    bool has_state(const QString& id, const char* state) const;

private:
    Frame& frame(const QString& id);
    void commit(Frame& f);
    void start_idle(Frame& f);
    void stop_idle(Frame& f);
    void recalc(const Frame* allow_remove = nullptr);
    bool recalc_frame(Frame& f, const Frame* allow_remove);
    void remove_frame(const QString& id);
    void request_started(const Json& params);
    void request_finished(const QString& request_id);

    SilenceTimerFactory make_timer_;
    std::function<void()> on_idle_change_;
    bool closed_ = false;
    QString main_frame_;
    std::map<QString, Frame> frames_;
    std::map<QString, QString> request_frame_;  // requestId → frameId
};

}  // namespace browser
