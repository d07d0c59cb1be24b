// The rights retrievals in headless Chrome: the walk from the front page to an
// item's detail, the facts, and the statement viewer's address. The court site's
// selectors and the shared waits come from search/ (browser_court_site.h,
// court_timing.h); the waits of this walk alone are RIGHTS_TIMING.
#include <QSet>
#include <exception>
#include <memory>

#include "platform/browser/browser.h"
#include "platform/debug_log.h"
#include "rights/case_rights.h"
#include "rights/case_rights_p.h"
#include "search/auction_item_p.h"
#include "search/auction_search.h"
#include "search/browser_court_site.h"
#include "search/court_timing.h"

namespace rights {

namespace {

namespace sel = search::sel;
constexpr const search::CourtTiming& T = search::COURT_TIMING;
constexpr const RightsTiming& R = RIGHTS_TIMING;

browser::Locator at(browser::Page& page, const char* selector) {
    return page.locator(QString::fromUtf8(selector));
}

// Gives the short label that opens a trace and appears in the log. The narrower types are tested
// before browser::Error, so an exception that is also an Error keeps its more telling name; one
// that matches none of the three reads "Exception".
QString kind_of(const std::exception& e) {
    if (dynamic_cast<const browser::TimeoutError*>(&e)) return QStringLiteral("TimeoutError");
    if (dynamic_cast<const browser::LaunchError*>(&e)) return QStringLiteral("LaunchError");
    if (dynamic_cast<const browser::Error*>(&e)) return QStringLiteral("BrowserError");
    return QStringLiteral("Exception");
}

// Only a browser::Error carries a kind. Any other exception, such as a JSON error from an answer,
// is reported as Other.
platform::FailureKind failure_kind_of(const std::exception& e) {
    const auto* error = dynamic_cast<const browser::Error*>(&e);
    return error ? error->kind() : platform::FailureKind::Other;
}

// The steps taken so far, for the trace of an unexpected failure.
class Walk {
public:
    // Must be called before the action it names, because trace() takes the last entry as the step
    // that was under way when the exception came.
    void step(const QString& what) {
        steps_ << what;
        platform::append_process_log("worker", QStringLiteral("rights: %1").arg(what));
    }
    // Builds the lines shown after "[상세]": the exception's label and text, the step that failed,
    // the page's address if a page is given, then the steps in order. A time-out while waiting for
    // the list thus gives "TimeoutError: …", "failed during: search", and a list that ends with "
    // - search".
    QStringList trace(const std::exception& e, browser::Page* page) const {
        QStringList t;
        t << QStringLiteral("%1: %2").arg(kind_of(e), QString::fromUtf8(e.what()));
        if (!steps_.isEmpty()) t << QStringLiteral("failed during: %1").arg(steps_.back());
        if (page) {
            // Asking a page for its address can itself fail after a browser error. That line is
            // then left out, so the rest of the trace still reaches the user.
            try {
                t << QStringLiteral("page: %1").arg(page->url());
            } catch (const std::exception&) {
            }
        }
        t << QStringLiteral("steps:");
        for (const QString& s : steps_) t << QStringLiteral("  - %1").arg(s);
        return t;
    }

private:
    QStringList steps_;
};

// The walk's own outcome: the detail answer's JSON, or the message for the user.
struct Navigation {
    // When ok is true, detail holds the answer and error is empty; when false, error holds the
    // user's message and detail stays null. Callers must look at ok before they use detail.
    bool ok = false;
    QString error;
    Json detail;
};

// The detail search link with three tries, without a pause before the first, up to
// the case-number field. A notice that the site raises a moment after loading can
// take a click that was already on its way to the link; the form then does not
// open, and that counts as a blocked try too (popups dismissed, clicked again).
void open_case_form(browser::Page& page) {
    // The loop has no end condition of its own: it ends by return once the field shows, by the
    // rethrow when the last click times out, or by the break after the last click. With link_tries
    // = 3, tries 1 and 2 check the form for 4000 ms each, and try 3 goes on to the longer wait
    // below the loop.
    for (int attempt = 1;; ++attempt) {
        // Repeated on every try, since a notice may have come up after the previous dismissal.
        search::dismiss_popups(page);
        try {
            page.link(QString::fromUtf8(sel::DETAIL_LINK_NAME)).click(T.link_timeout_ms);
        } catch (const browser::TimeoutError&) {
            // On the last try the time-out passes to the caller, where it ends as an unexpected
            // failure with a trace. Earlier ones pause and start over, with popups dismissed
            // again.
            if (attempt >= R.link_tries) throw;
            page.wait_for_timeout(T.link_retry_ms);
            continue;
        }
        if (attempt >= R.link_tries) break;
        try {
            at(page, sel::CASE_NO).wait_for(browser::ElementState::Visible, R.form_check_ms);
            return;
        } catch (const browser::TimeoutError&) {
            platform::append_process_log(
                "worker",
                QStringLiteral("rights: the detail search form did not open (notice?), again"));
        }
    }
    // Reached only after the last click. A time-out here is not caught, so a form that never opens
    // fails the walk instead of letting it type into a missing field.
    at(page, sel::CASE_NO).wait_for(browser::ElementState::Visible, T.case_field_timeout_ms);
}

// Front-page failures (the link, the form, the year) throw; the answers of the site
// give a failure with its message.
// NOLINTBEGIN(bugprone-easily-swappable-parameters): the item's two hints
Navigation _navigate_to_case_detail(browser::Page& page, const QString& case_no,
                                    const std::optional<QString>& address_hint,
                                    const std::optional<QString>& court_name, Walk& walk) {
    // "2008타경25092" gives year "2008" and number "25092", which go into two separate fields of the
    // form. Both retrievals have already made this check before starting a browser; here the parts
    // themselves are needed.
    const std::optional<CaseNo> no = _parse_case_no(case_no);
    if (!no) return {false, _case_no_message(case_no), {}};

    walk.step(QStringLiteral("open the detail search"));
    open_case_form(page);

    walk.step(QStringLiteral("choose the court"));
    const browser::Locator courts = at(page, sel::COURT);
    bool court_chosen = false;
    // The court only narrows the search, so trouble with it does not stop the walk. A name that is
    // blank, not among the options or not selectable leaves court_chosen false, and the entry for
    // all courts is tried instead.
    if (court_name && !court_name->trimmed().isEmpty()) {
        try {
            if (courts.option_texts().contains(court_name->trimmed())) {
                courts.select_option(court_name->trimmed());
                court_chosen = true;
            }
        } catch (const std::exception&) {
        }
    }
    if (!court_chosen) {
        try {
            // If this fails too, the search goes on with whatever court the form has selected.
            courts.select_option(QStringLiteral("전체"), T.case_field_timeout_ms);
        } catch (const std::exception&) {
        }
    }

    walk.step(
        QStringLiteral("choose the year %1 and type the number %2").arg(no->year, no->number));
    const browser::Locator years = at(page, sel::CASE_YEAR);
    // Checked first so that a year the site does not offer gives an error naming that year. The
    // exception leaves this function and becomes a general failure with a trace.
    if (!years.option_texts().contains(no->year))
        throw browser::Error(QStringLiteral("the case-year select offers no %1").arg(no->year));
    years.select_option(no->year);
    at(page, sel::CASE_NO).fill(no->number);
    page.wait_for_timeout(T.case_no_typed_ms);

    walk.step(QStringLiteral("search"));
    Json list;
    try {
        // Click and wait are one call, so an answer that arrives right after the click is not
        // missed. Only a time-out becomes the "no answer" message below; other errors pass to the
        // caller.
        const browser::Response r = page.click_and_wait_for_response(
            at(page, sel::SEARCH_BUTTON), QString::fromUtf8(sel::SEARCH_RESPONSE),
            T.case_response_timeout_ms);
        list = r.json();
    } catch (const browser::TimeoutError&) {
        return {false, _no_list_message(), {}};
    }
    // An answer of another form than the site sends is a failure, never "not found".
    if (const QString problem = search::_answer_shape_problem(list); !problem.isEmpty()) {
        platform::append_process_log(
            "worker",
            QStringLiteral("rights: the list answer has an unexpected form: %1").arg(problem));
        return {false, QString::fromUtf8(search::SHAPE_MESSAGE), {}};
    }
    // Stays an empty array if a level is absent or of another type, which then reads as "not
    // found". This is sound only because the shape check above has already turned away answers of
    // an unexpected form.
    Json rows = Json::array();
    if (list.is_object() && list.contains("data") && list["data"].is_object() &&
        list["data"].contains("dlt_srchResult") && list["data"]["dlt_srchResult"].is_array())
        rows = list["data"]["dlt_srchResult"];
    platform::append_process_log(
        "worker", QStringLiteral("rights: the list holds %1 item(s)").arg(rows.size()));
    if (rows.empty()) return {false, _not_found_message(case_no), {}};

    page.wait_for_timeout(R.list_settle_ms);
    // rows is not empty here, so an empty target text means the first row offered neither a
    // building text nor a lot number. The click then falls back to the first "#" link.
    const ItemClick target = _choose_item(rows, address_hint);
    walk.step(QStringLiteral("open the item %1")
                  .arg(target.text.isEmpty() ? QStringLiteral("(first link)") : target.text));
    try {
        const browser::Locator click = target.text.isEmpty()
                                           ? page.locator(QStringLiteral("a[href=\"#\"]"))
                                           : page.text(target.text);
        const browser::Response r = page.click_and_wait_for_response(
            click, QString::fromUtf8(DETAIL_RESPONSE), R.detail_timeout_ms);
        // Parsing happens inside the try, so a browser::Error from the click, the wait or the
        // reading of the answer gives the same message. Other exceptions go on to the caller.
        return {true, {}, r.json()};
    } catch (const browser::Error&) {
        return {false, _no_detail_message(), {}};
    }
}
// NOLINTEND(bugprone-easily-swappable-parameters)

}  // namespace

RightsInfo fetch_case_rights_info(const QString& case_no,
                                  const std::optional<QString>& address_hint,
                                  const std::optional<QString>& court_name) {
    // Refuses a malformed number before Chrome is started, which would cost time for nothing.
    if (!_parse_case_no(case_no)) return RightsInfo::failure(_case_no_message(case_no));
    Walk walk;
    Json detail;
    browser::Page* page = nullptr;
    try {
        walk.step(QStringLiteral("open the court site"));
        // The browser lives only inside this try block. An exception destroys it before the
        // handler runs, so page must not be used there, and trace() gets a null page.
        std::unique_ptr<browser::Browser> b = search::open_court_page(page);
        const Navigation nav =
            _navigate_to_case_detail(*page, case_no, address_hint, court_name, walk);
        b->close();
        // A failure from the site's own answers keeps the kind Other; only the handler below
        // passes on a kind from the browser.
        if (!nav.ok) return RightsInfo::failure(nav.error);
        detail = nav.detail;
    } catch (const std::exception& e) {
        platform::append_process_log(
            "worker",
            QStringLiteral("rights: failed (%1): %2").arg(kind_of(e), QString::fromUtf8(e.what())));
        return RightsInfo::failure(
            _general_failure(QString::fromUtf8(e.what()), walk.trace(e, nullptr)),
            failure_kind_of(e));
    }
    // Stands outside the try on purpose: a DetailShapeError must reach the caller and not be
    // turned into a general failure. The browser is already closed by then.
    return _rights_record(detail);
}

DocumentUrl fetch_case_document_url(const QString& case_no,
                                    const std::optional<QString>& address_hint,
                                    const std::optional<QString>& court_name,
                                    const QString& doc_type) {
    bool supported = false;
    for (const char* t : SUPPORTED_DOCUMENT_TYPES)
        supported = supported || doc_type == QString::fromUtf8(t);
    if (!supported)
        return DocumentUrl::failure(
            QStringLiteral("지원하지 않는 문서 종류입니다: %1").arg(doc_type));
    if (!_parse_case_no(case_no)) return DocumentUrl::failure(_case_no_message(case_no));

    Walk walk;
    browser::Page* page = nullptr;
    // Declared outside the try so that the handlers can still close it. It is null there if
    // opening the site was what failed.
    std::unique_ptr<browser::Browser> b;
    try {
        walk.step(QStringLiteral("open the court site"));
        b = search::open_court_page(page);
        const Navigation nav =
            _navigate_to_case_detail(*page, case_no, address_hint, court_name, walk);
        if (!nav.ok) {
            b->close();
            return DocumentUrl::failure(nav.error);
        }
        page->wait_for_timeout(R.document_settle_ms);

        walk.step(QStringLiteral("look for the %1 button").arg(doc_type));
        // The document's name may occur in several elements, such as headings or labels, so the
        // matches are filtered by class below and the first visible trigger wins.
        const browser::Locator candidates = page->text(doc_type);
        std::optional<browser::Locator> target;
        bool hidden_seen = false;
        const int n = candidates.count();
        for (int i = 0; i < n && !target; ++i) {
            const browser::Locator c = candidates.nth(i);
            std::optional<QString> cls;
            try {
                cls = c.get_attribute(QStringLiteral("class"), 2000);
            } catch (const std::exception&) {
                // An element whose class cannot be read within 2000 ms is passed over, so one that
                // has vanished does not end the search.
                continue;
            }
            if (!cls || !cls->contains(QString::fromUtf8(TRIGGER_CLASS))) continue;
            if (c.is_visible())
                target = c;
            else
                hidden_seen = true;
        }
        if (!target) {
            b->close();
            if (hidden_seen)
                return DocumentUrl::failure(
                    QStringLiteral(
                        "이 물건은 아직 %1가 공개되지 않은 것으로 보입니다(통상 매각기일이 "
                        "가까워지면 공개됩니다). 법원경매정보 사이트에서 직접 확인해주세요.")
                        .arg(doc_type));
            return DocumentUrl::failure(
                QStringLiteral("%1 버튼을 화면에서 찾지 못했습니다. 법원경매정보 사이트에서 직접 "
                               "확인해주세요.")
                    .arg(doc_type));
        }

        walk.step(QStringLiteral("open the %1 window").arg(doc_type));
        // Snapshot of the open windows, taken before the click; a window counts as the viewer only
        // if it is not in this set. Taken later, it could already contain the viewer, which would
        // then never be found.
        QSet<browser::Page*> before;
        for (browser::Page* p : b->pages()) before.insert(p);
        target->force_click();
        browser::Page* window = nullptr;
        // Polls because the window opens some time after the click. With 40 looks and a pause of
        // 200 ms after each empty one, it gives up after about 8 seconds. If several new windows
        // are open, the last in the browser's list is taken.
        for (int look = 1; look <= R.window_looks && !window; ++look) {
            std::vector<browser::Page*> fresh;
            for (browser::Page* p : b->pages())
                if (!before.contains(p) && !p->is_closed()) fresh.push_back(p);
            if (!fresh.empty())
                window = fresh.back();
            else
                page->wait_for_timeout(R.window_look_ms);
        }
        if (!window) {
            b->close();
            return DocumentUrl::failure(
                QStringLiteral("%1 문서 창을 여는 데 실패했습니다. 법원경매정보 사이트에서 직접 "
                               "확인해주세요.")
                    .arg(doc_type));
        }
        try {
            // Only the window's address is needed, not its content, so a document that is slow to
            // load is no failure.
            window->wait_for_load_state(browser::LoadState::Load, R.window_load_timeout_ms);
        } catch (const browser::TimeoutError&) {
        }
        DocumentUrl out;
        out.ok = true;
        // Read before close(), since the window belongs to the browser.
        out.url = window->url();
        b->close();
        platform::append_process_log(
            "worker", QStringLiteral("rights: the %1 window shows %2").arg(doc_type, out.url));
        return out;
    } catch (const std::exception& e) {
        platform::append_process_log("worker", QStringLiteral("rights: document failed (%1): %2")
                                                   .arg(kind_of(e), QString::fromUtf8(e.what())));
        QStringList trace = walk.trace(e, nullptr);
        if (b) b->close();
        return DocumentUrl::failure(_general_failure(QString::fromUtf8(e.what()), trace),
                                    failure_kind_of(e));
    } catch (...) {
        // Catches what does not derive from std::exception. There is no text to report, so the
        // message carries a fixed phrase and an empty trace.
        if (b) b->close();
        return DocumentUrl::failure(_general_failure(QStringLiteral("unknown failure"), {}));
    }
}

}  // namespace rights
