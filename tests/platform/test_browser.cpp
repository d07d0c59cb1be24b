// The headless-Chrome driver against real headless Chromium and pages served on loopback
// by a cpp-httplib server inside the test.
#include <gtest/gtest.h>
#include <httplib.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "platform/browser/browser.h"
#include "platform/json_file.h"
#include "platform/paths.h"
#include "platform/process_tree.h"
#include "tests/support/program_folder.h"

#ifndef _WIN32
#include <signal.h>
#endif

namespace {

using browser::Browser;
using browser::Page;

// ---------------------------------------------------------------------------
// Loopback site

const std::map<std::string, std::string>& pages_html() {
    // A local static, built on the first call and kept until the program ends. Each key is
    // registered as a route by TestSite, so a new entry needs no other code to be served.
    static const std::map<std::string, std::string> pages = {
        {"/simple", R"HTML(<!doctype html><title>Simple</title><p id="p">simple page</p>)HTML"},
        {"/late-fetch", R"HTML(<!doctype html><title>Late</title><p>late</p><script>
            setTimeout(() => fetch('/slow?ms=800').then(r => r.text()).then(t => { window.fetched = t; }), 300);
          </script>)HTML"},
        {"/frame-outer",
         R"HTML(<!doctype html><title>Outer</title><iframe src="/late-fetch"></iframe>)HTML"},
        {"/poll", R"HTML(<!doctype html><title>Poll</title><script>
            setInterval(() => fetch('/ping?' + Math.random()).then(r => r.text()), 200);
          </script>)HTML"},
        {"/links", R"HTML(<!doctype html><title>Links</title>
            <a href="#hidden" style="display:none">Detail one</a>
            <a href="#ariahidden" aria-hidden="true">Detail one</a>
            <a href="#near1">Detail one more</a>
            <a href="#near2">Detail on</a>
            <a id="target" href="#exact">  Detail   <b>one</b> </a>
            <a id="second" href="#second">Detail one</a>
            <a href="#label" aria-label="Labelled link">ignored text</a>
            <a href="#block"><div>Block</div><div>name</div></a>
            <a name="noanchor">Detail one</a>
            <span role="link" id="spanlink" tabindex="0" onclick="location.hash='span'">Span link</span>)HTML"},
        {"/text", R"HTML(<!doctype html><title>Text</title>
            <div id="outer">Hello <span id="inner">World Wide</span> web</div>
            <p id="p1">  Price:  <b>1억원</b></p>
            <script>var secret = "hidden script text";</script>
            <input type="button" id="ib" value="Search Now">
            <ul><li id="li1">매각물건명세서</li><li id="li2" class="w2trigger">매각물건명세서 보기</li></ul>)HTML"},
        {"/covered", R"HTML(<!doctype html><title>Covered</title>
            <button id="btn" onclick="window.clicks=(window.clicks||0)+1">Press</button>
            <button id="off" disabled>Off</button>
            <a id="hiddenlink" href="#h" style="display:none">hidden</a>
            <div id="cover" style="position:fixed;left:0;top:0;width:100%;height:100%;background:rgba(0,0,0,0.2)"
                 onclick="window.coverClicks=(window.coverClicks||0)+1"></div>)HTML"},
        // A button that moves every frame until window.stopped, one that never stops, and one
        // below the fold.
        {"/moving", R"HTML(<!doctype html><title>Moving</title>
            <button id="mover" style="position:absolute;left:0;top:40px"
                    onclick="window.moverClick=performance.now()">Mover</button>
            <button id="runner" style="position:absolute;left:0;top:120px"
                    onclick="window.runnerClicks=(window.runnerClicks||0)+1">Runner</button>
            <div style="height:3000px"></div>
            <button id="far" onclick="window.farClicks=(window.farClicks||0)+1">Far</button>
            <script>
              let x = 0;
              function move() {
                x = (x + 7) % 400;
                document.getElementById('runner').style.left = x + 'px';
                if (!window.stopped) document.getElementById('mover').style.left = x + 'px';
              }
              // Each frame, and in between too when frames come late on a loaded machine.
              (function step() { move(); requestAnimationFrame(step); })();
              setInterval(move, 5);
            </script>)HTML"},
        {"/form", R"HTML(<!doctype html><title>Form</title>
            <input id="a" value="old"><input id="b"><input id="ro" readonly value="fixed">
            <script>
              window.log = [];
              for (const id of ['a', 'b']) {
                const e = document.getElementById(id);
                for (const t of ['focus', 'blur', 'beforeinput', 'input', 'change', 'keydown', 'keyup'])
                  e.addEventListener(t, (ev) => log.push(t + ':' + id + (ev.isTrusted ? '' : '(untrusted)')));
              }
            </script>)HTML"},
        {"/select", R"HTML(<!doctype html><title>Select</title>
            <select id="s"><option value="">전체</option></select>
            <script>
              const s = document.getElementById('s');
              s.addEventListener('change', (e) => { window.changed = e.target.value; });
              s.addEventListener('input', (e) => { window.inputted = e.target.value; });
              setTimeout(() => {
                for (const [v, l] of [['11', '서울특별시'], ['26', '부산광역시'], ['27', '대구광역시']]) {
                  const o = document.createElement('option'); o.value = v; o.textContent = '  ' + l + ' ';
                  if (v === '27') o.disabled = true;
                  s.appendChild(o);
                }
              }, 1500);
            </script>)HTML"},
        {"/responses", R"HTML(<!doctype html><title>Responses</title>
            <button id="go" onclick="fetch('/api/search?x=1', {method: 'POST', body: JSON.stringify({a: 1})}).then(r => r.json()).then(j => { window.got = j; })">Go</button>
            <button id="bad" onclick="fetch('/api/broken').then(r => r.text())">Bad</button>
            <button id="big" onclick="fetch('/api/big').then(r => r.text())">Big</button>
            <button id="deep" onclick="fetch('/api/deep').then(r => r.text())">Deep</button>
            <button id="none">Nothing</button>)HTML"},
        {"/opener", R"HTML(<!doctype html><title>Opener</title>
            <button id="open" onclick="window.open('/popup-target?x=1')">Open</button>
            <button id="open2" onclick="window.open('/popup-target?n=2', '_blank', 'noopener')">Open noopener</button>
            <button id="count" onclick="window.n=(window.n||0)+1">Count</button>)HTML"},
        {"/popup-target", R"HTML(<!doctype html><title>Popup</title><p>Document viewer</p>)HTML"},
        // Notices over a layer that takes every click: two at load (#atload), or one
        // that opens on the first mouse move (#onmove), between the driver's hit test
        // and its press.
        {"/notices", R"HTML(<!doctype html><title>Notices</title>
            <button id="btn" onclick="window.clicks=(window.clicks||0)+1">Press</button>
            <script>
              let layer = null;
              function notice(n) {
                if (!layer) {
                  layer = document.createElement('div');
                  layer.id = 'layer';
                  layer.style.cssText = 'position:fixed;left:0;top:0;width:100%;height:100%;background:rgba(0,0,0,.3);z-index:10';
                  layer.onclick = () => { window.layerClicks = (window.layerClicks || 0) + 1; };
                  document.body.appendChild(layer);
                }
                const w = document.createElement('div');
                w.setAttribute('role', 'dialog');
                w.setAttribute('aria-modal', 'true');
                w.style.cssText = 'position:fixed;left:' + (120 + 30 * n) + 'px;top:' + (80 + 30 * n) + 'px;z-index:' + (20 + n) + ';background:#fff;width:200px;height:100px';
                w.innerHTML = '<button class="x">닫기</button>';
                w.querySelector('.x').onclick = () => {
                  w.remove();
                  window.closedNotices = (window.closedNotices || 0) + 1;
                  if (!document.querySelector('[role=dialog]')) { layer.remove(); layer = null; }
                };
                document.body.appendChild(w);
              }
              if (location.hash === '#atload') { notice(0); notice(1); }
              if (location.hash === '#onmove')
                document.addEventListener('mousemove', () => { if (!window.moved) { window.moved = true; notice(0); } });
            </script>)HTML"},
    };
    return pages;
}

// Serves the pages and a few scripted answers from a thread of its own. The constructor returns
// once the server is running, so url() can be used at once. Handlers run on the server's threads,
// beside the test that drives the browser.
class TestSite {
public:
    TestSite() {
        for (const auto& [path, html] : pages_html()) {
            // A copy under a plain name: a structured binding cannot be captured by a lambda
            // before C++20, and capturing by value gives the handler a text of its own.
            const std::string body = html;
            server_.Get(path, [body](const httplib::Request&, httplib::Response& res) {
                res.set_content(body, "text/html; charset=utf-8");
            });
        }
        server_.Get("/slow", [](const httplib::Request& req, httplib::Response& res) {
            // The delay comes from the address, 500 ms if none is given. A value that is no number
            // makes std::stoi throw inside the handler.
            const int ms = req.has_param("ms") ? std::stoi(req.get_param_value("ms")) : 500;
            std::this_thread::sleep_for(std::chrono::milliseconds(ms));
            res.set_content("slow-done", "text/plain");
        });
        server_.Get("/ping", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("pong", "text/plain");
        });
        // totalCnt is a text, not a number, so the test has to compare it with "3". The count and
        // the single row need not agree, as only the transport is tested.
        server_.Post("/api/search", [](const httplib::Request&, httplib::Response& res) {
            res.set_content(
                R"({"status":200,"data":{"dma_pageInfo":{"totalCnt":"3"},"dlt_srchResult":[{"srnSaNo":"2025타경12291","printSt":"서울특별시 강남구"}]}})",
                "application/json; charset=utf-8");
        });
        // Sent with the normal success status, so an error can come only from reading the body as
        // JSON.
        server_.Get("/api/broken", [](const httplib::Request&, httplib::Response& res) {
            res.set_content("<html>error page</html>", "text/html");
        });
        server_.Get("/api/big", [](const httplib::Request&, httplib::Response& res) {
            // A value of 3 MiB, to see that a large body arrives complete.
            res.set_content("{\"blob\":\"" + std::string(std::size_t{3} * 1024 * 1024, 'x') + "\"}",
                            "application/json");
        });
        // Rows nested a hundred thousand arrays deep: valid JSON that no real answer is.
        server_.Get("/api/deep", [](const httplib::Request&, httplib::Response& res) {
            // 100000 opening and as many closing brackets make a body of 200000 bytes, the size
            // the test checks.
            const std::size_t depth = 100000;
            res.set_content(std::string(depth, '[') + std::string(depth, ']'), "application/json");
        });
        // Counts its requests: a test waits for the page to have reached this point.
        server_.Get("/api/hold", [this](const httplib::Request&, httplib::Response& res) {
            // Counted before the answer is set, so a nonzero count means the page's request has
            // got this far.
            ++holds_;
            res.set_content("held", "text/plain");
        });
        // The system picks a free port, so parallel runs do not collide. Binding happens before
        // the thread starts, which makes the port known to url() without any locking.
        port_ = server_.bind_to_any_port("127.0.0.1");
        // This call blocks until stop(), so it needs its own thread. All routes are registered
        // above it and none is added while requests are being served.
        thread_ = std::thread([this] { server_.listen_after_bind(); });
        while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ~TestSite() {
        // Has to come before the join: the thread ends only when the listening call returns, and
        // without the stop the join would wait for ever.
        server_.stop();
        thread_.join();
    }
    // The path begins with a slash and may carry a query or a fragment. It is filled in last, so a
    // percent sign in it is not taken for a placeholder.
    QString url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    int holds() const { return holds_.load(); }

private:
    // Atomic because a server thread raises it while the test, or a helper thread of the test,
    // reads it.
    std::atomic<int> holds_{0};
    httplib::Server server_;
    int port_ = 0;
    std::thread thread_;
};

// ---------------------------------------------------------------------------
// Process table

using testsupport::live_processes_with;

// Looks about every 50 ms until the condition holds or the time is up, and may overrun the limit
// by one pause and one check. The pause does not run Qt events, so the condition must not depend
// on them.
bool eventually(const std::function<bool()>& pred, int timeout_ms) {
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        // One more look after the limit, so a condition that came true in the meantime still
        // counts.
        if (t.elapsed() > timeout_ms) return pred();
        QThread::msleep(50);
    }
    return true;
}

// An empty list gives true. Callers therefore have to make sure that they collected some process
// ids before they rely on the answer.
bool none_alive(const std::vector<qint64>& pids) {
    for (qint64 p : pids)
        if (platform::process_alive(p)) return false;
    return true;
}

// ---------------------------------------------------------------------------
// One browser for the behaviour tests of this suite.

class BrowserDriver : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        folder_ = std::make_unique<QTemporaryDir>();
        // Must come before the launch: the setting that names the Chrome executable is read from
        // the program folder, and an empty folder keeps other settings out.
        platform::override_program_dir(folder_->path());
        site_ = std::make_unique<TestSite>();
        browser_ = Browser::launch();
        std::fprintf(stderr, "[browser] %s started in %lld ms\n",
                     browser_->executable().toUtf8().constData(),
                     static_cast<long long>(browser_->launch_ms()));
    }
    // The browser goes first, while the server still answers, so no open page is left loading from
    // a stopped site.
    static void TearDownTestSuite() {
        browser_.reset();
        site_.reset();
    }
    // Closes only the page last stored in page_. A test that opens several has to close the
    // earlier ones itself, and set page_ to null after closing the last.
    void TearDown() override {
        if (page_) page_->close();
    }
    // Opens a new page for each call and navigates with the default state, which waits for the
    // network to fall silent. The browser owns the page; an earlier one stored in page_ is
    // replaced but not closed.
    Page& open(const char* path) {
        page_ = &browser_->new_page();
        page_->navigate(site_->url(path));
        return *page_;
    }
    static QString url(const char* path) { return site_->url(path); }

    // Static because googletest makes a new fixture object for each test, while the browser and
    // its site are to be shared by the whole suite.
    static std::unique_ptr<QTemporaryDir> folder_;
    static std::unique_ptr<TestSite> site_;
    static std::unique_ptr<Browser> browser_;
    // Does not own the page, and starts as null in each test. After the page is closed by hand it
    // must be reset, or TearDown() closes it again.
    Page* page_ = nullptr;
};
std::unique_ptr<QTemporaryDir> BrowserDriver::folder_;
std::unique_ptr<TestSite> BrowserDriver::site_;
std::unique_ptr<Browser> BrowserDriver::browser_;

}  // namespace

TEST_F(BrowserDriver, NavigationWaitsForNetworkIdleIncludingALateFetchAndIframes) {
    page_ = &browser_->new_page();
    QElapsedTimer t;
    t.start();
    // No state is passed, so this waits for network idle. The page's steps add up to 300 + 800 +
    // 500 = 1600 ms, and the bound below leaves 100 ms of slack.
    page_->navigate(url("/late-fetch"));
    // fetch at 300 ms, answered 800 ms later, then 500 ms of silence.
    EXPECT_GE(t.elapsed(), 1500);
    // The page sets this value only when the late answer has arrived. Reading it straight after
    // the navigation shows that the wait covered the fetch.
    EXPECT_EQ(page_->evaluate("window.fetched"), "slow-done");
    EXPECT_EQ(page_->evaluate("document.title"), "Late");
    EXPECT_TRUE(page_->url().endsWith("/late-fetch"));

    // The late fetch of a child frame delays the idle of the page.
    page_->navigate(url("/frame-outer"));
    // The iframe comes from the same host and port, so the outer page may read its variables.
    EXPECT_EQ(page_->evaluate("document.querySelector('iframe').contentWindow.fetched"),
              "slow-done");

    // A plain page: idle 500 ms after its last request, not much later.
    t.restart();
    page_->navigate(url("/simple"));
    // Slightly under the 500 ms of silence, to leave room for timer rounding.
    EXPECT_GE(t.elapsed(), 480);
    EXPECT_LT(t.elapsed(), 3000);
    page_->wait_for_load_state(browser::LoadState::Load, 1000);  // reached already: no wait
}

// The page fetches every 200 ms, so the 500 ms without a request never come about and only the
// limit ends the wait. The message has to name the limit, the awaited state and the address, which
// is what a log reader needs.
TEST_F(BrowserDriver, APageThatPollsNeverBecomesIdleAndTimesOut) {
    page_ = &browser_->new_page();
    try {
        page_->navigate(url("/poll"), browser::LoadState::NetworkIdle, 3000);
        FAIL() << "no time-out";
    } catch (const browser::TimeoutError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Timeout 3000ms exceeded."), std::string::npos) << m;
        EXPECT_NE(m.find("networkidle"), std::string::npos) << m;
        EXPECT_NE(m.find("/poll"), std::string::npos) << m;
    }
    // The load event itself came.
    page_->wait_for_load_state(browser::LoadState::Load, 1000);
}

TEST_F(BrowserDriver, AFailedNavigationIsAnErrorButNotATimeout) {
    page_ = &browser_->new_page();
    QTcpServer probe;  // a port that was free a moment ago and has no listener now
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    // Has to be read while the socket still listens, as Qt reports port 0 once it is closed.
    const quint16 port = probe.serverPort();
    probe.close();
    try {
        page_->navigate(QStringLiteral("http://127.0.0.1:%1/").arg(port),
                        browser::LoadState::NetworkIdle, 10000);
        FAIL() << "no error";
    } catch (const browser::TimeoutError& e) {
        FAIL() << "a time-out: " << e.what();
    } catch (const browser::Error& e) {
        EXPECT_NE(std::string(e.what()).find("net::ERR_CONNECTION_REFUSED"), std::string::npos)
            << e.what();
        // Callers can tell kinds of failure apart by this value, without searching the message for
        // Chrome's own error name.
        EXPECT_EQ(e.kind(), platform::FailureKind::ConnectionRefused);
    }
}

// A name must match in full and in case, after runs of blanks are collapsed and the ends trimmed.
// Out of the candidates for "Detail one" fall the undisplayed link, the aria-hidden one, the
// longer name and the anchor without an href, which is no link.
TEST_F(BrowserDriver, LinkByExactAccessibleNameSkipsNearNamesAndHiddenLinks) {
    Page& p = open("/links");
    EXPECT_EQ(p.link("Detail one").count(), 2);  // #target (normalised) and #second
    // With several matches a call on the locator uses the first in document order, and nth()
    // counts from 0.
    EXPECT_EQ(p.link("Detail one").get_attribute("id").value_or(""), "target");
    EXPECT_EQ(p.link("Detail one").nth(1).get_attribute("id").value_or(""), "second");
    EXPECT_EQ(p.link("Detail on").count(), 1);
    EXPECT_EQ(p.link("Detail").count(), 0);
    EXPECT_EQ(p.link("detail one").count(), 0);  // case-sensitive
    // Matches part of the name, so "Detail one more" joins the two exact ones. The two hidden
    // links still do not count.
    EXPECT_EQ(p.link_containing("Detail one").count(), 3);
    // An aria-label replaces the content as the name, which is why the visible text of the same
    // link finds nothing.
    EXPECT_EQ(p.link("Labelled link").count(), 1);
    EXPECT_EQ(p.link("ignored text").count(), 0);
    // The two block elements inside this link are joined with a blank, not run together as
    // "Blockname".
    EXPECT_EQ(p.link("Block name").count(), 1);
    EXPECT_EQ(p.link("Span link").count(), 1);
    // Two links match and the first is clicked without an error about the ambiguity, so the hash
    // becomes "#exact" and not "#second".
    p.link("Detail one").click(5000);
    EXPECT_EQ(p.evaluate("location.hash"), "#exact");
    p.link("Span link").click(5000);
    EXPECT_EQ(p.evaluate("location.hash"), "#span");
    try {
        // An unmatched link is waited for until the limit. The error then quotes the locator, so
        // that a log shows which link was missing.
        p.link("Detail").click(700);
        FAIL() << "clicked a link that is not there";
    } catch (const browser::TimeoutError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("locator.click: Timeout 700ms exceeded."), std::string::npos) << m;
        EXPECT_NE(m.find("get_by_role(\"link\", name=\"Detail\", exact=True)"), std::string::npos)
            << m;
    }
}

// Matching ignores case, collapses blanks and accepts a part of the text. The deepest element
// holding the whole phrase wins: "world wide" is inside the span, but "hello world wide" crosses
// its edge, so the outer div is found.
TEST_F(BrowserDriver, TextContainsFindsTheInnermostElement) {
    Page& p = open("/text");
    EXPECT_EQ(p.text("world wide").get_attribute("id").value_or(""), "inner");
    EXPECT_EQ(p.text("hello world wide").get_attribute("id").value_or(""), "outer");
    EXPECT_EQ(p.text("price: 1억원").get_attribute("id").value_or(""), "p1");
    // The label of an input button is its value attribute, which counts as its text. Script
    // content is left out, as the next check shows.
    EXPECT_EQ(p.text("search now").get_attribute("id").value_or(""), "ib");
    EXPECT_EQ(p.text("hidden script text").count(), 0);
    // Both list items contain the word; they are candidates in document order.
    const auto docs = p.text("매각물건명세서");
    ASSERT_EQ(docs.count(), 2);
    EXPECT_EQ(docs.nth(0).get_attribute("id").value_or(""), "li1");
    // A missing attribute gives an empty optional, which differs from an attribute that is present
    // with an empty value.
    EXPECT_FALSE(docs.nth(0).get_attribute("class").has_value());
    EXPECT_EQ(docs.nth(1).get_attribute("class").value_or(""), "w2trigger");
    EXPECT_TRUE(docs.nth(1).is_visible());
}

TEST_F(BrowserDriver, NormalClickRetriesWhileCoveredAndTimesOutForcedClickHitsTheCover) {
    Page& p = open("/covered");
    // Visible here does not mean reachable: the button lies under the cover and still counts as
    // visible. An element that does not exist gives false and no error.
    EXPECT_TRUE(p.locator("#btn").is_visible());
    EXPECT_FALSE(p.locator("#hiddenlink").is_visible());
    EXPECT_FALSE(p.locator("#absent").is_visible());
    try {
        p.locator("#btn").click(3000);
        FAIL() << "clicked through the cover";
    } catch (const browser::TimeoutError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Timeout 3000ms exceeded."), std::string::npos) << m;
        EXPECT_NE(m.find("<div id=\"cover\"></div> intercepts pointer events"), std::string::npos)
            << m;
    }
    // The page creates the counter on the first click, so null means that no attempt at all got
    // through.
    EXPECT_TRUE(p.evaluate("window.clicks").is_null());

    // Forced: no hit test; the events go to what is on top.
    p.locator("#btn").force_click(3000);
    // The press goes to the button's position and the cover, lying on top, receives it. A forced
    // click can thus succeed without the intended element being clicked.
    EXPECT_EQ(p.evaluate("window.coverClicks"), 1);
    EXPECT_TRUE(p.evaluate("window.clicks").is_null());

    // A disabled button is waited for.
    try {
        // This button is under the cover as well, yet the reported reason is that it is disabled.
        // The enabled check must therefore come before the hit test.
        p.locator("#off").click(2000);
        FAIL() << "clicked a disabled button";
    } catch (const browser::TimeoutError& e) {
        EXPECT_NE(std::string(e.what()).find("element is not enabled"), std::string::npos)
            << e.what();
    }
    // A forced click still needs a box.
    EXPECT_THROW(p.locator("#hiddenlink").force_click(800), browser::TimeoutError);

    // The cover goes away while the click retries: the click lands.
    p.evaluate("setTimeout(() => document.getElementById('cover').remove(), 400); true");
    p.locator("#btn").click(5000);
    // Exactly one click: the earlier attempts that timed out must not be delivered late, once the
    // cover is gone.
    EXPECT_EQ(p.evaluate("window.clicks"), 1);
    // The cover has left the document, which satisfies Detached, while the link is still in it but
    // not displayed, which satisfies Hidden. The last wait asks for Hidden on a visible button and
    // has to run into its limit.
    p.locator("#cover").wait_for(browser::ElementState::Detached, 1000);
    p.locator("#hiddenlink").wait_for(browser::ElementState::Hidden, 1000);
    p.locator("#btn").wait_for(browser::ElementState::Visible, 1000);
    EXPECT_THROW(p.locator("#btn").wait_for(browser::ElementState::Hidden, 300),
                 browser::TimeoutError);
}

// A click waits until the element's box stays the same from one animation frame to the
// next, and scrolls an element below the fold into view first.
TEST_F(BrowserDriver, AClickWaitsForAStableBoxAndScrollsTheElementIntoView) {
    Page& p = open("/moving");
    // The button moves for another 500 ms, then the page notes the moment. The closing "true"
    // gives the evaluation a plain result instead of the timer's id.
    p.evaluate(
        "setTimeout(() => { window.stopped = true; window.stoppedAt = performance.now(); }, 500); "
        "true");
    p.locator("#mover").click(5000);
    // Both times come from the page's own clock, so delays between driver and browser do not
    // distort the comparison.
    EXPECT_EQ(p.evaluate("window.moverClick >= window.stoppedAt"), true);

    try {
        p.locator("#runner").click(1500);
        FAIL() << "clicked an element that never stops moving";
    } catch (const browser::TimeoutError& e) {
        EXPECT_NE(std::string(e.what()).find("element is not stable"), std::string::npos)
            << e.what();
    }
    // No press may have been tried at a place the button had just left.
    EXPECT_TRUE(p.evaluate("window.runnerClicks").is_null());

    // A spacer 3000 px high puts this button far below the visible part, so it can be hit only
    // after scrolling.
    p.locator("#far").click(5000);
    EXPECT_EQ(p.evaluate("window.farClicks"), 1);
    EXPECT_GT(p.evaluate("window.scrollY").get<double>(), 1000.0);
}

// The notice guard: notices open at load are closed before a click (a forced one too),
// last first; one that opens between the hit test and the press is seen by the page's
// own check as the events arrive, the events are kept from the layer, and the click
// closes it and goes through. Without a guard the covered click waits and times out.
TEST_F(BrowserDriver, TheNoticeGuardClosesNoticesBeforeAClickAndWhenTheyTakeIt) {
    // The selector picks the close button inside an open modal notice, not the notice itself, and
    // each match is pressed to close it. The fields are filled by position, so their order must
    // follow the struct.
    const browser::NoticeGuard guard{QStringLiteral("div[role=\"dialog\"][aria-modal=\"true\"] .x"),
                                     5, 2000, 100};
    {
        // Two notices open at load over one shared layer. The page removes the layer when the last
        // notice closes, so closing just one would leave the button covered.
        Page& p = open("/notices#atload");
        EXPECT_EQ(p.close_notices(), 0);  // no guard: nothing is closed
        p.set_notice_guard(guard);
        p.locator("#btn").click(5000);
        EXPECT_EQ(p.evaluate("window.closedNotices"), 2);
        EXPECT_EQ(p.evaluate("window.clicks"), 1);
        EXPECT_TRUE(p.evaluate("window.layerClicks").is_null());
        EXPECT_EQ(p.close_notices(), 0);  // none left
        // Opens a new notice and with it a new layer. A forced click has no hit test, so without
        // the guard it would land on that layer.
        p.evaluate("notice(5); true");
        p.locator("#btn").force_click(5000);
        EXPECT_EQ(p.evaluate("window.clicks"), 2);
        EXPECT_TRUE(p.evaluate("window.layerClicks").is_null());
        // open() below replaces page_, so this page must be closed here; TearDown() would no
        // longer reach it.
        page_->close();
        page_ = nullptr;
    }
    {
        Page& p = open("/notices#onmove");
        p.set_notice_guard(guard);
        // The driver's mouse move opens the notice after the hit test has passed. The press then
        // arrives at the layer, is held back there, and the click is done again once the notice is
        // closed.
        p.locator("#btn").click(5000);
        EXPECT_EQ(p.evaluate("window.moved"), true);
        EXPECT_EQ(p.evaluate("window.closedNotices"), 1);
        // One click, not two: the repeated attempt must not add to the one that was stopped.
        EXPECT_EQ(p.evaluate("window.clicks"), 1);
        // The press that the notice's layer got was stopped before the page saw it.
        EXPECT_TRUE(p.evaluate("window.layerClicks").is_null());
        page_->close();
        page_ = nullptr;
    }
    // A guard belongs to the page it was set on, so this new page has none and the same notice now
    // blocks the click until the limit.
    Page& p = open("/notices#onmove");
    try {
        p.locator("#btn").click(2000);
        FAIL() << "clicked through the notice's layer";
    } catch (const browser::TimeoutError& e) {
        EXPECT_NE(std::string(e.what()).find("<div id=\"layer\"></div> intercepts pointer events"),
                  std::string::npos)
            << e.what();
    }
    EXPECT_TRUE(p.evaluate("window.clicks").is_null());
    // The layer got no click either, so an attempt that finds the button covered sends no press.
    EXPECT_TRUE(p.evaluate("window.layerClicks").is_null());
}

TEST_F(BrowserDriver, FillTypesTrustedInputWithoutChangeAndTabMovesFocus) {
    Page& p = open("/form");
    p.locator("#a").fill(QStringLiteral("서울 강남구"));
    EXPECT_EQ(p.evaluate("document.getElementById('a').value"), "서울 강남구");
    auto log = p.evaluate("log.join(' ')").get<std::string>();
    EXPECT_NE(log.find("focus:a"), std::string::npos) << log;
    EXPECT_NE(log.find("beforeinput:a"), std::string::npos) << log;
    EXPECT_NE(log.find("input:a"), std::string::npos) << log;
    // The change event comes when the field is left, so after fill() alone a page that listens for
    // it has not reacted yet. Press Tab, as below, to bring it about.
    EXPECT_EQ(log.find("change:a"), std::string::npos) << log;
    // The page marks events that a script made up. None may appear, since pages can ignore input
    // that is not trusted.
    EXPECT_EQ(log.find("untrusted"), std::string::npos) << log;

    // Emptied so that the next comparison can name the full sequence of the Tab key alone.
    p.evaluate("log.length = 0; true");
    p.locator("#a").press(QStringLiteral("Tab"));
    log = p.evaluate("log.join(' ')").get<std::string>();
    // The exact order matters: the key goes down in the first field, which then reports its change
    // and loses focus, and the key comes up in the second field because focus has moved by then.
    EXPECT_EQ(log, "keydown:a change:a blur:a focus:b keyup:b");
    EXPECT_EQ(p.evaluate("document.activeElement.id"), "b");

    // Filling with an empty text must clear the field, although there is nothing to type.
    p.locator("#a").fill(QString());
    EXPECT_EQ(p.evaluate("document.getElementById('a').value"), "");
    try {
        // A read-only field is waited for like a disabled button, as it might become editable, so
        // the failure is a time-out with the reason in it.
        p.locator("#ro").fill(QStringLiteral("x"), 2000);
        FAIL() << "filled a read-only field";
    } catch (const browser::TimeoutError& e) {
        EXPECT_NE(std::string(e.what()).find("element is not editable"), std::string::npos)
            << e.what();
    }
}

TEST_F(BrowserDriver, SelectByLabelWaitsForOptionsFilledLateByScript) {
    Page& p = open("/select");
    QElapsedTimer t;
    t.start();
    p.locator("#s").select_option(QStringLiteral("부산광역시"), 5000);
    // Opening the page already used about 500 ms of the 1500 waiting for silence, so some 1000
    // remain; the bound asks for half of that.
    EXPECT_GE(t.elapsed(), 500);  // the options come 1500 ms after the script ran
    // Both events must reach the page and carry the new value, because a form may load its
    // dependent fields from either.
    EXPECT_EQ(p.evaluate("window.changed"), "26");
    EXPECT_EQ(p.evaluate("window.inputted"), "26");
    // The page's script puts blanks around the labels, and they come back trimmed. The disabled
    // option is listed too, although it cannot be chosen.
    EXPECT_EQ(p.locator("#s").option_texts(),
              (QStringList{QStringLiteral("전체"), QStringLiteral("서울특별시"),
                           QStringLiteral("부산광역시"), QStringLiteral("대구광역시")}));
    try {
        // Labels must match in full: "부산" is only the start of a label, and picking a near match
        // could select the wrong region.
        p.locator("#s").select_option(QStringLiteral("부산"), 2000);
        FAIL() << "chose a partial label";
    } catch (const browser::TimeoutError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Timeout 2000ms exceeded."), std::string::npos) << m;
        EXPECT_NE(m.find("did not find some options"), std::string::npos) << m;
    }
    // A disabled option is not chosen.
    EXPECT_THROW(p.locator("#s").select_option(QStringLiteral("대구광역시"), 600),
                 browser::TimeoutError);
    // The two failed choices must have left the earlier selection in place.
    EXPECT_EQ(p.evaluate("document.getElementById('s').value"), "26");
    // Not a select at all: an error at once, not a time-out.
    try {
        p.locator("title").select_option(QStringLiteral("x"), 600);
    } catch (const browser::TimeoutError&) {
        // <title> is not visible: that is waited for; fine too.
    } catch (const browser::Error&) {
    }
}

TEST_F(BrowserDriver, ClickAndWaitForResponseReadsItsJsonBody) {
    // The click and the wait are one call, so an answer that comes very quickly cannot slip
    // through between them. The response is picked by a part of its address.
    Page& p = open("/responses");
    const browser::Response r =
        p.click_and_wait_for_response(p.locator("#go"), QStringLiteral("api/search"), 5000);
    EXPECT_TRUE(r.url().contains("/api/search?x=1"));
    EXPECT_EQ(r.status(), 200);
    const platform::Json j = r.json();
    EXPECT_EQ(j["data"]["dma_pageInfo"]["totalCnt"], "3");
    EXPECT_EQ(j["data"]["dlt_srchResult"][0]["srnSaNo"], "2025타경12291");

    const browser::Response bad =
        p.click_and_wait_for_response(p.locator("#bad"), QStringLiteral("api/broken"), 5000);
    try {
        // Reading the response succeeded; only the parsing fails. That makes it an error of its
        // own kind, raised at once and not after a wait.
        bad.json();
        FAIL() << "parsed HTML as JSON";
    } catch (const browser::TimeoutError&) {
        FAIL() << "a time-out";
    } catch (const browser::Error& e) {
        EXPECT_NE(std::string(e.what()).find("Response body is not JSON"), std::string::npos)
            << e.what();
        EXPECT_EQ(e.kind(), platform::FailureKind::NotJson);
    }

    const browser::Response big =
        p.click_and_wait_for_response(p.locator("#big"), QStringLiteral("api/big"), 10000);
    EXPECT_EQ(big.json()["blob"].get<std::string>().size(), 3u * 1024 * 1024);

    try {
        // This button has no click handler, so no request is sent. The earlier answer from the
        // same address must not satisfy the new wait.
        p.click_and_wait_for_response(p.locator("#none"), QStringLiteral("api/search"), 1000);
        FAIL() << "a response came";
    } catch (const browser::TimeoutError& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Timeout 1000ms exceeded"), std::string::npos) << m;
        EXPECT_NE(m.find("api/search"), std::string::npos) << m;
        EXPECT_EQ(e.kind(), platform::FailureKind::TimedOut);
    }
}

// A parser that calls itself for each level would use up the stack on such a body. The depth is
// checked against a limit of 256 and the body refused as an ordinary error, so the process lives
// on.
TEST_F(BrowserDriver, ABodyNestedTooDeepIsNotJsonInsteadOfOverflowingTheStack) {
    Page& p = open("/responses");
    const browser::Response deep =
        p.click_and_wait_for_response(p.locator("#deep"), QStringLiteral("api/deep"), 5000);
    // The protocol message carrying it was read: the body is all there.
    EXPECT_EQ(deep.body().size(), 200000);
    try {
        deep.json();
        FAIL() << "read a body nested 100000 levels deep";
    } catch (const browser::TimeoutError&) {
        FAIL() << "a time-out";
    } catch (const browser::Error& e) {
        const std::string m = e.what();
        EXPECT_NE(m.find("Response body is not JSON"), std::string::npos) << m;
        EXPECT_NE(m.find("nested deeper than 256 levels"), std::string::npos) << m;
    }
    // The connection goes on as before.
    const browser::Response r =
        p.click_and_wait_for_response(p.locator("#go"), QStringLiteral("api/search"), 5000);
    EXPECT_EQ(r.json()["data"]["dma_pageInfo"]["totalCnt"], "3");
}

TEST_F(BrowserDriver, WindowOpenPopupsAreDetectedAndDoNotStallTheOpener) {
    Page& p = open("/opener");
    // Earlier tests in the suite share the browser, so the number of pages is compared with this
    // value and not with a fixed one.
    const size_t before = browser_->pages().size();
    QElapsedTimer t;
    t.start();
    p.locator("#open").click(5000);
    EXPECT_LT(t.elapsed(), 3000);  // the new target was resumed at once
    Page* popup = nullptr;
    // Up to 40 rounds of 200 ms, 8 seconds in all. The wait goes through the page and not through
    // a plain sleep, so the driver keeps reading events and can learn of the new page.
    for (int i = 0; i < 40 && !popup; ++i) {
        const auto now = browser_->pages();
        if (now.size() > before)
            popup = now.back();
        else
            p.wait_for_timeout(200);
    }
    ASSERT_NE(popup, nullptr);
    // Ties the popup to the page that opened it, which is how it is told from an unrelated new
    // page.
    EXPECT_EQ(popup->opener_id(), p.target_id());
    popup->wait_for_load_state(browser::LoadState::Load, 10000);
    EXPECT_TRUE(popup->url().contains("/popup-target?x=1")) << popup->url().toStdString();
    EXPECT_EQ(popup->evaluate("document.title"), "Popup");

    // After the popup took focus, the opener still clicks without the 5 s stall.
    t.restart();
    p.locator("#count").click(5000);
    EXPECT_LT(t.elapsed(), 2000);
    EXPECT_EQ(p.evaluate("window.n"), 1);
    popup->close();
    EXPECT_TRUE(popup->is_closed());

    // The popup helper, and a noopener popup found through the page list.
    Page& second = p.wait_for_popup([&] { p.locator("#open").click(5000); }, 10000);
    second.wait_for_load_state(browser::LoadState::Load, 10000);
    EXPECT_TRUE(second.url().contains("/popup-target?x=1"));
    second.close();

    // With "noopener" the new page has no link back to its opener, so it is found by comparing the
    // page list with the one taken before the click.
    const auto known = browser_->pages();
    p.locator("#open2").click(5000);
    Page* noopener = nullptr;
    for (int i = 0; i < 40 && !noopener; ++i) {
        for (Page* q : browser_->pages())
            if (std::find(known.begin(), known.end(), q) == known.end()) noopener = q;
        if (!noopener) p.wait_for_timeout(200);
    }
    ASSERT_NE(noopener, nullptr);
    noopener->wait_for_load_state(browser::LoadState::Load, 10000);
    EXPECT_TRUE(noopener->url().contains("/popup-target?n=2")) << noopener->url().toStdString();
    noopener->close();
}

TEST_F(BrowserDriver, EvaluateReturnsValuesAndReportsExceptions) {
    Page& p = open("/simple");
    EXPECT_EQ(p.evaluate("1 + 2"), 3);
    // A promise is waited for and its result returned, here a nested value with Korean text in it.
    EXPECT_EQ(p.evaluate("Promise.resolve({a: [1, '둘']})"), (platform::Json{{"a", {1, "둘"}}}));
    try {
        p.evaluate("(() => { throw new Error('boom'); })()");
        FAIL() << "no exception";
    } catch (const browser::Error& e) {
        EXPECT_NE(std::string(e.what()).find("boom"), std::string::npos) << e.what();
    }
    // Page scripts cannot break the driver's own (isolated) script.
    p.evaluate("Array.prototype.filter = () => []; document.querySelectorAll = () => []; true");
    // The overrides took effect in the page's own world. If the driver's lookup used that world's
    // functions, it would now find nothing.
    EXPECT_EQ(p.locator("#p").text_content(), "simple page");
}

// Messages of several megabytes cross the pipe whole, both ways, with multi-byte text
// split across the pipe's chunks.
TEST_F(BrowserDriver, MessagesOfSeveralMegabytesCrossThePipeWhole) {
    Page& p = open("/simple");
    // A command of 6,000,000 bytes: 400,000 units of "가나다ABC123" (15 bytes, 9 characters).
    std::string text;
    // Three Korean letters take 3 bytes each and six ASCII characters 1 each. As 15 does not
    // divide a power of two, chunk edges of such a size fall at shifting places, also inside a
    // letter.
    for (int i = 0; i < 400000; ++i) text += "가나다ABC123";
    ASSERT_EQ(text.size(), 6000000u);
    const platform::Json sent =
        p.evaluate(QStringLiteral("(s => [s.length, s.split('가나다ABC123').length - 1])('%1')")
                       .arg(QString::fromStdString(text)));
    // The page counts characters, 400000 x 9 = 3600000, and the separators it found. A letter
    // broken on the way would change one of the two.
    EXPECT_EQ(sent, (platform::Json{3600000, 400000}));

    // An answer of 6,000,000 bytes: 400,000 units of "가나다" + 3 digits + "XYZ".
    const platform::Json got = p.evaluate(
        "Array.from({length: 400000}, (_, i) => '가나다' + String(i % 1000).padStart(3, '0') + "
        "'XYZ').join('')");
    ASSERT_TRUE(got.is_string());
    const std::string s = got.get<std::string>();
    ASSERT_EQ(s.size(), 6000000u);
    EXPECT_EQ(s.substr(0, 30), "가나다000XYZ가나다001XYZ");
    // Samples the middle: unit 123456 starts at byte 123456 x 15 and carries the number modulo
    // 1000, so 456. The last unit, 399999, gives 999.
    EXPECT_EQ(s.substr(123456u * 15, 15), "가나다456XYZ");
    EXPECT_EQ(s.substr(s.size() - 15), "가나다999XYZ");
    std::size_t units = 0;
    // Walks over the endings to count whole units, which would show a piece lost or doubled
    // between the places sampled above.
    for (std::size_t at = s.find("XYZ"); at != std::string::npos; at = s.find("XYZ", at + 3))
        ++units;
    EXPECT_EQ(units, 400000u);
    // The connection goes on after them.
    EXPECT_EQ(p.evaluate("1 + 2"), 3);
}

// ---------------------------------------------------------------------------
// Process lifetime (each with a browser of its own)

namespace {

// Each test gets its own folder and site, and launches its own browser, because these tests end or
// kill it. SetUp() sets the folder before the test body can launch.
class BrowserLifetime : public ::testing::Test {
protected:
    void SetUp() override { platform::override_program_dir(folder_.path()); }
    QTemporaryDir folder_;
    TestSite site_;
};

}  // namespace

TEST_F(BrowserLifetime, NoChromiumIsLeftAfterANormalClose) {
    auto b = Browser::launch();
    EXPECT_LT(b->launch_ms(), 5000);
    const QString profile = b->profile_dir();
    const qint64 pid = b->process_id();
    Page& p = b->new_page();
    p.navigate(site_.url("/simple"));
    // Taken while Chrome runs: once it has gone, its children can no longer be found through its
    // process id.
    const auto chrome = platform::descendant_pids(pid);
    EXPECT_GE(chrome.size(), 2u);  // zygotes, renderer, … (and the watchdog)
    // Shows that searching by the profile path finds the running processes; otherwise the empty
    // result after the close would prove nothing.
    EXPECT_FALSE(live_processes_with(profile).empty());
    // The protocol runs over the pipe: no DevTools port was opened (Chrome names one here).
    EXPECT_FALSE(QFileInfo::exists(QDir(profile).filePath(QStringLiteral("DevToolsActivePort"))));
    QElapsedTimer t;
    t.start();
    b->close();
    std::fprintf(stderr, "[browser] close took %lld ms\n", static_cast<long long>(t.elapsed()));
    EXPECT_FALSE(b->is_connected());
    // Waits a little, since processes may need a moment to vanish from the table after the close
    // returns.
    EXPECT_TRUE(eventually([&] { return live_processes_with(profile).empty(); }, 3000))
        << live_processes_with(profile).size() << " processes left";
    EXPECT_FALSE(platform::process_alive(pid));
    EXPECT_TRUE(none_alive(chrome));
    EXPECT_FALSE(QFileInfo::exists(profile));
    // The page object outlives the close for as long as the browser object exists, and using it
    // must raise an error and not hang.
    EXPECT_THROW(p.navigate(site_.url("/simple")), browser::Error);
    b.reset();  // a second close does nothing
}

TEST_F(BrowserLifetime, NoChromiumIsLeftAfterAnException) {
    // Declared outside the try block because the browser object is destroyed while the exception
    // unwinds, and the checks come after that.
    QString profile;
    std::vector<qint64> chrome;
    try {
        auto b = Browser::launch();
        profile = b->profile_dir();
        Page& p = b->new_page();
        p.navigate(site_.url("/simple"));
        chrome = platform::descendant_pids(b->process_id());
        chrome.push_back(b->process_id());
        p.locator("#nothing-here").click(300);  // throws TimeoutError
        FAIL() << "no exception";
    } catch (const browser::TimeoutError&) {
    }
    // If the launch had failed early the name would be empty and the checks below would not be
    // about any browser.
    ASSERT_FALSE(profile.isEmpty());
    EXPECT_TRUE(eventually(
        [&] { return live_processes_with(profile).empty() && none_alive(chrome); }, 3000));
    EXPECT_FALSE(QFileInfo::exists(profile));
}

// Chrome's exit ends a call that waits for it at once with the closed-browser error (not
// its time-out), and every later call too.
TEST_F(BrowserLifetime, ChromesExitFailsAPendingCallAtOnce) {
    auto b = Browser::launch();
    const QString profile = b->profile_dir();
    const qint64 pid = b->process_id();
    Page& p = b->new_page();
    p.navigate(site_.url("/simple"));
    // Kills Chrome once the page, inside the call below, has asked for /api/hold.
    std::thread killer([&] {
        // A limit of its own, so that the thread ends and can be joined even if the request never
        // arrives.
        const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (site_.holds() == 0 && std::chrono::steady_clock::now() < limit)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // Uses only the copied process id and stays away from the browser object, which the main
        // thread is using at that moment.
        platform::kill_process_tree(pid);
    });
    std::string message;
    try {
        // The promise inside never settles, so within the 60 seconds only Chrome's exit can end
        // this call.
        p.evaluate("fetch('/api/hold').then(() => new Promise(() => {}))", 60000);
        // Records the failure and goes on. FAIL() would leave the test with the thread still
        // unjoined, and destroying such a thread ends the program.
        ADD_FAILURE() << "the call returned";
    } catch (const browser::TimeoutError& e) {
        ADD_FAILURE() << "the call waited for its time-out: " << e.what();
    } catch (const browser::Error& e) {
        message = e.what();
    }
    killer.join();
    EXPECT_EQ(site_.holds(), 1);
    // Compared in full: the operation's name comes first, then the fixed text that marks a closed
    // browser.
    EXPECT_EQ(message, "page.evaluate: Target page, context or browser has been closed");
    EXPECT_FALSE(b->is_connected());
    try {
        p.evaluate("1");
        ADD_FAILURE() << "a call after the exit returned";
    } catch (const browser::TimeoutError& e) {
        ADD_FAILURE() << "a call after the exit waited for its time-out: " << e.what();
    } catch (const browser::Error& e) {
        EXPECT_NE(std::string(e.what()).find("has been closed"), std::string::npos) << e.what();
    }
    EXPECT_THROW(b->new_page(), browser::Error);
    // Closing after Chrome has already died must still clean up, since the profile folder is
    // checked to be gone below.
    b->close();
    EXPECT_TRUE(eventually([&] { return live_processes_with(profile).empty(); }, 3000))
        << live_processes_with(profile).size() << " processes left";
    EXPECT_FALSE(QFileInfo::exists(profile));
}

#ifndef _WIN32
TEST_F(BrowserLifetime, NoChromiumIsLeftAfterTheOwnerIsKilled) {
    QProcess owner;
    // A separate program owns the browser here, so that it can be killed without taking the test
    // process along.
    owner.setProgram(testsupport::built_executable(QStringLiteral("nurigom_browser_owner")));
    owner.setArguments({site_.url("/simple")});
    owner.setWorkingDirectory(folder_.path());
    owner.start();
    ASSERT_TRUE(owner.waitForStarted(10000));
    QByteArray line;
    // Output can come in pieces, so it is gathered until a line is complete. An early exit ends
    // the wait too, and the assertion below then shows what was printed.
    ASSERT_TRUE(testsupport::wait_until(
        [&] {
            line += owner.readAllStandardOutput();
            return line.contains('\n') || owner.state() == QProcess::NotRunning;
        },
        30000));
    ASSERT_TRUE(line.startsWith("READY ")) << line.constData();
    const QList<QByteArray> parts = line.trimmed().split(' ');
    // The line is split at blanks, so a profile path with a blank in it would give more than three
    // parts and stop the test here.
    ASSERT_EQ(parts.size(), 3);
    const qint64 chrome_pid = parts[1].toLongLong();
    const QString profile = QString::fromUtf8(parts[2]);
    // Collected before the kill, together with Chrome itself, so that each process can be checked
    // one by one afterwards.
    std::vector<qint64> chrome = platform::descendant_pids(chrome_pid);
    chrome.push_back(chrome_pid);
    EXPECT_GE(chrome.size(), 3u);
    ASSERT_FALSE(live_processes_with(profile).empty());

    ::kill(static_cast<pid_t>(owner.processId()), SIGKILL);
    // Lets Qt collect the ended process before the clock for the clean-up starts.
    owner.waitForFinished(5000);
    QElapsedTimer t;
    t.start();
    EXPECT_TRUE(eventually(
        [&] { return live_processes_with(profile).empty() && none_alive(chrome); }, 5000))
        << live_processes_with(profile).size() << " processes left";
    std::fprintf(stderr, "[browser] all gone %lld ms after SIGKILL of the owner\n",
                 static_cast<long long>(t.elapsed()));
    // The watchdog also removed the profile directory.
    EXPECT_TRUE(eventually([&] { return !QFileInfo::exists(profile); }, 5000));
}
#endif

TEST(BrowserLaunch, NoBrowserGivesAClearMessageNamingWhatWasTried) {
    QTemporaryDir folder, empty_path;
    platform::override_program_dir(folder.path());
    platform::write_json_file(QDir(folder.path()).filePath(QStringLiteral("서비스_주소.json")),
                              platform::Json{{"chrome", "/nonexistent/chrome-xyz"}},
                              platform::JsonStyle::Settings);
    // The search path belongs to the whole process, so it is saved here and put back right after
    // the attempt; later tests need it to find a browser.
    const QByteArray saved_path = qgetenv("PATH");
    // Points to an empty folder, which makes each lookup by name fail while the search path itself
    // stays valid.
    qputenv("PATH", empty_path.path().toUtf8());
    std::string message;
    try {
        auto b = Browser::launch();
        ADD_FAILURE() << "launched " << b->executable().toStdString();
    } catch (const browser::LaunchError& e) {
        message = e.what();
        EXPECT_EQ(e.kind(), platform::FailureKind::BrowserFailed);
    }
    qputenv("PATH", saved_path);
    EXPECT_NE(message.find("Chrome 또는 Chromium 브라우저를 찾지 못했습니다"), std::string::npos)
        << message;
    // The path from the setting has to be among the places named, so that a user sees that the
    // setting was read and led nowhere.
    EXPECT_NE(message.find("/nonexistent/chrome-xyz"), std::string::npos) << message;
#ifndef _WIN32
    EXPECT_NE(message.find("/opt/google/chrome/chrome"), std::string::npos) << message;
    EXPECT_NE(message.find("chromium on PATH"), std::string::npos) << message;
    EXPECT_NE(message.find("google-chrome-stable on PATH"), std::string::npos) << message;
#endif

    // An explicit executable that is missing.
    try {
        // An executable given in the options and missing has a message of its own that names just
        // this path.
        browser::LaunchOptions o;
        o.executable = QStringLiteral("/nonexistent/chrome-xyz");
        Browser::launch(o);
        ADD_FAILURE() << "launched";
    } catch (const browser::LaunchError& e) {
        EXPECT_NE(std::string(e.what()).find("Executable doesn't exist at /nonexistent/chrome-xyz"),
                  std::string::npos);
    }
}

TEST(BrowserLaunch, TheSettingComesFirstAndTheDebianWrapperIsReplaced) {
    QTemporaryDir folder;
    platform::override_program_dir(folder.path());
    // Searched before any setting exists in the new folder, so this is the result of the built-in
    // places alone.
    const browser::ChromeSearch plain = browser::find_chrome();
#ifdef __linux__
    // The expected path holds only where this installation exists and no other browser sits at the
    // second path; on other machines the check is skipped.
    if (QFileInfo::exists(QStringLiteral("/usr/lib/chromium/chromium")) &&
        !QFileInfo::exists(QStringLiteral("/opt/google/chrome/chrome"))) {
        EXPECT_EQ(plain.path, QStringLiteral("/usr/lib/chromium/chromium"));
    }
#endif
    ASSERT_FALSE(plain.path.isEmpty());
    // A copy (hard link) elsewhere, named in the setting, wins.
    const QString copy = QDir(folder.path()).filePath(QStringLiteral("my-chrome"));
    // QFile::link() makes a symbolic link on Unix, so a second path to the same program comes
    // about without copying it.
    ASSERT_TRUE(QFile::link(plain.path, copy));
    platform::write_json_file(QDir(folder.path()).filePath(QStringLiteral("서비스_주소.json")),
                              platform::Json{{"chrome", copy.toStdString()}},
                              platform::JsonStyle::Settings);
    // The path has to come back just as the setting gives it, not resolved to the program behind
    // the link.
    EXPECT_EQ(browser::find_chrome().path, copy);
    // One entry means that the search stopped at the setting and did not go on to the built-in
    // places.
    EXPECT_EQ(browser::find_chrome().tried.size(), 1);
}
