// Frames and network idle; see frame_tracker.h.
#include "platform/browser/frame_tracker.h"

#include <QTimer>
#include <QUrl>
#include <vector>

namespace browser {

using platform::json_qstring;

namespace {

// Turns the protocol events of a page into one record per frame: its document, the lifecycle
// states reached and the requests still running. on_event() routes each event; a commit or the end
// of a frame's last request arms that frame's timer, and when it fires recalc() works out idleness
// from the main frame down. request_frame_ is the reverse index of the inflight sets, so the two
// have to change together or a finished request no longer finds its frame. Nothing is locked:
// events and timer callbacks must arrive on one thread.
class QtSilenceTimer : public SilenceTimer {
public:
    explicit QtSilenceTimer(std::function<void()> fire) {
        timer_.setSingleShot(true);
        // The timer is its own context object, so the connection ends with it and the function
        // cannot run after the timer is destroyed.
        QObject::connect(&timer_, &QTimer::timeout, &timer_, std::move(fire));
    }
    void start(int ms) override { timer_.start(ms); }
    void stop() override { timer_.stop(); }

private:
    QTimer timer_;
};

}  // namespace

SilenceTimerFactory qt_silence_timers() {
    return [](std::function<void()> fire) -> std::unique_ptr<SilenceTimer> {
        return std::make_unique<QtSilenceTimer>(std::move(fire));
    };
}

FrameTracker::FrameTracker(SilenceTimerFactory timers)
    : make_timer_(timers ? std::move(timers) : qt_silence_timers()) {}

bool FrameTracker::on_event(const std::string& method, const Json& params, bool main_session) {
    if (method == "Page.frameAttached") {
        Frame& f = frame(json_qstring(params, "frameId"));
        f.parent = json_qstring(params, "parentFrameId");
    } else if (method == "Page.frameNavigated") {
        const Json& fr = params.contains("frame") ? params["frame"] : params;
        Frame& f = frame(json_qstring(fr, "id"));
        f.parent = json_qstring(fr, "parentId");
        f.loader = json_qstring(fr, "loaderId");
        f.url = json_qstring(fr, "url") + json_qstring(fr, "urlFragment");
        // Events of an iframe's own session must not replace the page's main frame, even when they
        // name no parent.
        if (f.parent.isEmpty() && main_session) main_frame_ = f.id;
        commit(f);
    } else if (method == "Page.navigatedWithinDocument") {
        auto it = frames_.find(json_qstring(params, "frameId"));
        // Only the URL changes here: the document is the same, so loader, lifecycle and running
        // requests stay valid.
        if (it != frames_.end()) it->second.url = json_qstring(params, "url");
    } else if (method == "Page.frameDetached") {
        // On a swap the frame lives on in another process, so its record is kept. A real removal
        // needs recalc(), since the removed child may have been the one keeping its parent from
        // being idle.
        if (json_qstring(params, "reason") != QLatin1String("swap")) {
            remove_frame(json_qstring(params, "frameId"));
            recalc();
        }
    } else if (method == "Page.lifecycleEvent") {
        auto it = frames_.find(json_qstring(params, "frameId"));
        // The loader id ties the event to the current document; a late "load" of the previous one
        // would otherwise mark the new one as loaded.
        if (it != frames_.end() && it->second.loader == json_qstring(params, "loaderId")) {
            const QString name = json_qstring(params, "name");
            if (name == QLatin1String("load"))
                it->second.lifecycle.insert("load");
            else if (name == QLatin1String("DOMContentLoaded"))
                it->second.lifecycle.insert("domcontentloaded");
        }
    } else if (method == "Network.requestWillBeSent") {
        request_started(params);
    } else if (method == "Network.loadingFinished" || method == "Network.loadingFailed") {
        request_finished(json_qstring(params, "requestId"));
    } else {
        return false;
    }
    return true;
}

void FrameTracker::set_closed(bool closed) {
    closed_ = closed;
    if (closed)
        for (auto& [id, f] : frames_) stop_idle(f);
}

const FrameTracker::Frame* FrameTracker::find(const QString& id) const {
    auto it = frames_.find(id);
    return it == frames_.end() ? nullptr : &it->second;
}

bool FrameTracker::network_idle(const QString& id) const {
    return has_state(id, "networkidle");
}

bool FrameTracker::has_state(const QString& id, const char* state) const {
    const Frame* f = find(id);
    return f && f->lifecycle.count(state) > 0;
}

// Creates the record on first mention, as events may name a frame before the tree does. References
// stay valid while other frames are added (std::map), but not once this frame is removed.
FrameTracker::Frame& FrameTracker::frame(const QString& id) {
    Frame& f = frames_[id];
    if (f.id.isEmpty()) f.id = id;
    return f;
}

void FrameTracker::apply_tree(const Json& tree, const QString& parent) {
    const Json fr = tree.value("frame", Json::object());
    Frame& f = frame(json_qstring(fr, "id"));
    if (f.parent.isEmpty()) f.parent = parent.isEmpty() ? json_qstring(fr, "parentId") : parent;
    if (f.parent.isEmpty()) main_frame_ = f.id;
    // An empty history means no commit has been seen yet, so the tree is the best source for the
    // document.
    if (f.committed.empty()) {
        // Not yet overtaken by a frameNavigated of a newer document.
        f.loader = json_qstring(fr, "loaderId");
        f.url = json_qstring(fr, "url") + json_qstring(fr, "urlFragment");
        commit(f);
    }
    if (auto kids = tree.find("childFrames"); kids != tree.end() && kids->is_array())
        for (const Json& k : *kids) apply_tree(k, f.id);
}

void FrameTracker::commit(Frame& f) {
    f.lifecycle.clear();
    // Keep the navigation request (its id is the loader id) of the new document.
    for (auto it = f.inflight.begin(); it != f.inflight.end();) {
        // Dropped from both maps, so a late finish of an old request is ignored. With requests A,
        // B and L in flight and loader L, only L stays, and the timer waits for it to end.
        if (*it != f.loader) {
            request_frame_.erase(*it);
            it = f.inflight.erase(it);
        } else {
            ++it;
        }
    }
    stop_idle(f);
    if (f.inflight.empty()) start_idle(f);
    f.committed.push_back(f.loader);
    while (f.committed.size() > 32) f.committed.pop_front();
    recalc(&f);
    f.lifecycle.insert("commit");
}

void FrameTracker::start_idle(Frame& f) {
    if (f.lifecycle.count("networkidle") || closed_) return;
    if (!f.idle_timer) {
        const QString id = f.id;
        // Captures the id rather than the frame and looks it up again on firing. The handler runs
        // after each firing, even if no frame's networkidle changed.
        f.idle_timer = make_timer_([this, id] {
            auto it = frames_.find(id);
            if (it == frames_.end()) return;
            it->second.idle_self = true;
            recalc();
            if (on_idle_change_) on_idle_change_();
        });
    }
    f.idle_timer->start(NETWORK_SILENCE_MS);
}

void FrameTracker::stop_idle(Frame& f) {
    if (f.idle_timer) f.idle_timer->stop();
    f.idle_self = false;
}

// Children are settled before their parent, so one pass carries idleness upwards. If the parent's
// timer fires at 500 ms and its child's at 800 ms, the first pass leaves the parent waiting and
// the second marks both. The frame passed as allow_remove is the one whose networkidle is not
// erased here; null exempts none.
bool FrameTracker::recalc_frame(Frame& f, const Frame* allow_remove) {
    bool idle = f.idle_self;
    std::vector<QString> kids;
    for (auto& [id, c] : frames_)
        if (c.parent == f.id && id != f.id) kids.push_back(id);
    for (const QString& k : kids) {
        Frame& c = frames_[k];
        recalc_frame(c, allow_remove);
        if (!c.lifecycle.count("networkidle")) idle = false;
    }
    if (idle && !f.lifecycle.count("networkidle")) f.lifecycle.insert("networkidle");
    if (allow_remove != &f && f.lifecycle.count("networkidle") && !idle)
        f.lifecycle.erase("networkidle");
    return idle;
}

void FrameTracker::recalc(const Frame* allow_remove) {
    auto it = frames_.find(main_frame_);
    if (it != frames_.end()) recalc_frame(it->second, allow_remove);
}

void FrameTracker::remove_frame(const QString& id) {
    std::vector<QString> kids;
    // The ids are collected first because the recursive calls erase from frames_, which would
    // invalidate this loop's iterator.
    for (auto& [fid, f] : frames_)
        if (f.parent == id && fid != id) kids.push_back(fid);
    for (const QString& k : kids) remove_frame(k);
    auto it = frames_.find(id);
    if (it == frames_.end()) return;
    for (const QString& r : it->second.inflight) request_frame_.erase(r);
    frames_.erase(it);
}

void FrameTracker::request_started(const Json& params) {
    const QString id = json_qstring(params, "requestId");
    const Json req = params.value("request", Json::object());
    const QUrl url(json_qstring(req, "url"));
    // Compares the path alone, so "/favicon.ico?v=2" is skipped as well. The end of a skipped
    // request finds no entry in request_finished() and does nothing.
    if (url.path().endsWith(QLatin1String("/favicon.ico"))) return;
    if (json_qstring(params, "type") == QLatin1String("EventSource")) return;
    if (params.contains("redirectResponse") && request_frame_.count(id)) return;  // same request
    QString fid = json_qstring(params, "frameId");
    if (fid.isEmpty()) fid = main_frame_;
    if (fid.isEmpty()) return;
    Frame& f = frame(fid);
    if (!f.inflight.insert(id).second) return;
    request_frame_[id] = fid;
    // Only the step from none to one has a timer to stop. With requests a and b, a stops it, b
    // changes nothing, and the silence starts again when the second of them ends.
    if (f.inflight.size() == 1) stop_idle(f);
}

void FrameTracker::request_finished(const QString& request_id) {
    auto it = request_frame_.find(request_id);
    if (it == request_frame_.end()) return;
    // Copied before the erase, which destroys the string the iterator refers to.
    const QString fid = it->second;
    request_frame_.erase(it);
    auto fit = frames_.find(fid);
    if (fit == frames_.end()) return;
    Frame& f = fit->second;
    if (f.inflight.erase(request_id) && f.inflight.empty()) start_idle(f);
}

}  // namespace browser
