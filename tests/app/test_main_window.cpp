// The main window after the login: its controls and texts, the condition cascades,
// the restore of saved conditions, the sale-date and year lists, the district picker
// and the checklist popup.
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QWheelEvent>

#include "app/checklist_popup.h"
#include "app/feature_context.h"
#include "app/features/price/manual_lookup_panel.h"
#include "app/theme.h"
#include "app/widgets.h"
#include "platform/service_addresses.h"
#include "tests/app/window_fixture.h"

using namespace windowtest;

namespace {

// A separator becomes "---", so comparing the whole list also pins down where in the menu the
// dividing line stands.
QStringList texts_of(const QList<QAction*>& actions) {
    QStringList out;
    for (QAction* a : actions) out << (a->isSeparator() ? QStringLiteral("---") : a->text());
    return out;
}

// The helpers look a control up by its object name at each call and keep no pointers, so a test
// can open another window and go on using them, as the test of the saved conditions does in its
// loop.
class MainWindowTest : public WindowTest {
protected:
    app::ChoiceBox* choice(const char* name) const {
        return find<app::ChoiceBox>(QString::fromUtf8(name));
    }
    // A missing control yields "<missing>" instead of an empty text. An expectation of "", as for
    // court_combo and year_combo, therefore cannot pass merely because the control is gone.
    QString value(const char* name) const {
        auto* c = choice(name);
        return c ? c->value() : QStringLiteral("<missing>");
    }
    // Unlike value(), a missing control gives an empty list here, so an expectation that a list is
    // empty would not notice the absence. The tests compare with at least one entry, or look for
    // one.
    QStringList values(const char* name) const {
        auto* c = choice(name);
        return c ? c->values() : QStringList();
    }
    // Gives an empty text for a missing button, which then fails the comparison with its expected
    // caption instead of crashing the test.
    QString button_text(const char* name) const {
        auto* b = find<QPushButton>(QString::fromUtf8(name));
        return b ? b->text() : QString();
    }
    // Chooses an entry as the user does: the activation signal follows.
    void choose(const char* name, const QString& text) const {
        // ASSERT_ macros return from the current function only. When the control or the entry is
        // missing, this helper ends and marks the test failed, but the calling test carries on
        // with its next line.
        app::ChoiceBox* c = choice(name);
        ASSERT_NE(c, nullptr);
        const int i = c->findText(text);
        ASSERT_GE(i, 0) << text.toStdString();
        // Qt emits activated() only for a user's action, not for setCurrentIndex(), hence the
        // explicit emit. The index is set first so that slots reading the box see the new choice.
        c->setCurrentIndex(i);
        emit c->activated(i);
    }
    // The picker is a window of its own, so it is sought among the application's top-level
    // widgets. The visibility test skips a popup that has been closed but whose object still
    // exists. Returns null when none is open.
    app::ChecklistPopup* open_popup() const {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* p = qobject_cast<app::ChecklistPopup*>(w); p && p->isVisible()) return p;
        }
        return nullptr;
    }
    // Has to be called before the window is opened, because the tests expect the restored
    // conditions to be in place as soon as open_main() returns.
    void save_conditions(const Json& cfg) const {
        folder_->write_json(QStringLiteral("검색조건.json"), cfg);
    }
};

}  // namespace

TEST_F(MainWindowTest, MenuStripRowsAndTableHaveTheirTexts) {
    app::App& w = open_main();
    QMenu* menu = find<QMenu>(QStringLiteral("settings_menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->title(), "설정");
    // The comparison is of the whole list, so an added, lost or moved action fails it. Actions
    // contributed by a feature come after these, which the feature test further down relies on.
    EXPECT_EQ(texts_of(menu->actions()),
              (QStringList{"비밀번호 변경", "카카오톡 알림 연동", "기간 한정 알림 설정",
                           "국토부 실거래가 API 키 설정", "---", "설정 백업(내보내기)",
                           "설정 복원(가져오기)"}));
    EXPECT_EQ(button_text("service_ad_button"), "🛠️ 제작 대행 문의");

    const std::pair<const char*, const char*> buttons[] = {
        {"search_button", "지금 검색"},
        {"stop_button", "중지"},
        {"facility_button", "검색결과에서 행위가능여부 확인"},
        {"case_no_button", "찾기"},
        {"watch_settings_button", "설정 변경"},
        {"naver_land_button", "선택 물건 네이버부동산 실거래가 확인"},
        {"auction1_button", "옥션원에서 사건번호로 확인"},
        {"asil_button", "아실에서 확인"},
        {"valuemap_button", "밸류맵에서 확인"},
        {"ddangya_button", "땅야에서 확인"},
        {"eum_button", "토지이음에서 확인"},
        {"molit_button", "국토부 실거래가(최저/평균/최고) 확인"},
        {"realprice_detail_button", "매매/전세/월세 상세보기"},
        {"rights_button", "권리분석"},
        {"watchlist_button", "관심물건 보기"},
        {"manual_area_59", "59㎡"},
        {"manual_area_114", "114㎡"},
    };
    // The object name is streamed into the failure message, since all the buttons share this one
    // expectation.
    for (const auto& [name, text] : buttons)
        EXPECT_EQ(button_text(name), QString::fromUtf8(text)) << name;
    // The style is a dynamic property that holds a name. A button that never got one returns an
    // empty text here and fails.
    EXPECT_EQ(
        find<QPushButton>(QStringLiteral("search_button"))->property("buttonStyle").toString(),
        "Search.TButton");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("watch_settings_button"))
                  ->property("buttonStyle")
                  .toString(),
              "Watch.TButton");
    EXPECT_EQ(find<QPushButton>(QStringLiteral("molit_button"))->property("buttonStyle").toString(),
              "Molit.TButton");
    for (const char* name : {"realprice_detail_button", "rights_button", "watchlist_button"}) {
        EXPECT_EQ(find<QPushButton>(QString::fromUtf8(name))->property("buttonStyle").toString(),
                  "Detail.TButton");
    }

    // Labels that the window owns and every visible text of the window.
    QStringList label_texts;
    // findChildren() searches the whole tree below the window, so labels inside nested panels such
    // as the manual lookup are collected too.
    for (QLabel* l : w.findChildren<QLabel*>()) label_texts << l->text();
    for (const char* text : {"지역:",
                             "물건종류:",
                             "세부물건종류:",
                             "최저매각가:",
                             "시설물 검색(토지이용계획):",
                             "사건번호로 찾기 — 법원:",
                             "타경",
                             "(법원 지정 필수 — 지금 검색조건과 무관하게 결과 표 맨 위에 추가)",
                             "매일 아침 자동알림:",
                             "매각기일 검색범위:",
                             "(법원경매정보 사이트 제한상 오늘부터 최대 2주까지만 조회 가능합니다)",
                             "조회기간(최근):",
                             "선택 물건 실거래가:",
                             "(표에서 물건을 클릭하세요)",
                             "주소로 직접 조회",
                             "(경매 목록과 무관하게 실거래가만 확인)",
                             "주소(지역 선택):",
                             "상세주소(동/번지 등, 몰라도 됨):",
                             "아파트/단지명(지역 선택 시 목록에서 고를 수 있음):",
                             "면적(누르면 바로 조회):"}) {
        EXPECT_TRUE(label_texts.contains(QString::fromUtf8(text))) << text;
    }
    EXPECT_EQ(find<QLabel>(QStringLiteral("status_lbl"))->text(), "");
    EXPECT_EQ(find<QLabel>(QStringLiteral("watch_summary_lbl"))->text(),
              "설정 안 됨 (전체 신건 알림)");
    EXPECT_EQ(find<QLabel>(QStringLiteral("source_note"))->text(),
              "※ 데이터 출처: 대법원 법원경매정보(www.courtauction.go.kr) — 무료 공식 데이터. 행을 "
              "더블클릭하면 "
              "상세 팝업에서 관심물건으로 저장할 수 있습니다.");
    EXPECT_EQ(w.windowTitle(), "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색");

    // Both period choices: 3, 6 and 12 months, 3 chosen.
    const auto auction_months = [this] {
        // checkedId() is the id given to the button within its group, so expecting 3 and later 12
        // also requires the ids to be the month counts themselves. It would be -1 with nothing
        // checked.
        return find<QRadioButton>(QStringLiteral("auction_months_3"))->group()->checkedId();
    };
    auto* manual = find<app::ManualLookupPanel>(QStringLiteral("manual_panel"));
    ASSERT_NE(manual, nullptr);
    EXPECT_EQ(auction_months(), 3);
    EXPECT_EQ(manual->manual_months(), 3);
    // The names are composed from prefix and number, for example manual_months_ and 12 give
    // manual_months_12, whose text must be 12개월.
    for (const char* prefix : {"auction_months_", "manual_months_"}) {
        for (int m : {3, 6, 12}) {
            auto* r = find<QRadioButton>(QString::fromUtf8(prefix) + QString::number(m));
            ASSERT_NE(r, nullptr);
            EXPECT_EQ(r->text(), QStringLiteral("%1개월").arg(m));
        }
    }
    // Choosing 12 months for the auction list must leave the manual panel at 3: the two rows of
    // radio buttons are separate groups and do not share a setting.
    QTest::mouseClick(find<QRadioButton>(QStringLiteral("auction_months_12")), Qt::LeftButton);
    EXPECT_EQ(auction_months(), 12);
    EXPECT_EQ(manual->manual_months(), 3);

    EXPECT_EQ(values("manual_type_combo"),
              (QStringList{"아파트", "연립다세대", "단독다가구", "토지", "일반건물", "공장창고",
                           "오피스텔"}));
    EXPECT_EQ(value("manual_type_combo"), "아파트");

    // The table: 18 headings, 용도 shown as 물건종류, the starting widths.
    app::ResultsView* tree = find<app::ResultsView>(QStringLiteral("result_tree"));
    ASSERT_NE(tree, nullptr);
    QStringList headings;
    // The headings are read from the model up to its own column count, so a surplus column fails
    // the comparison just as a missing one does.
    for (int c = 0; c < tree->model()->columnCount(); ++c) {
        headings << tree->model()->headerData(c, Qt::Horizontal).toString();
    }
    EXPECT_EQ(headings, (QStringList{"사건번호", "소재지", "물건종류", "감정가", "최저매각가",
                                     "최저가율", "매각기일", "법원", "담당계", "유찰횟수",
                                     "행위가능여부", "최저실거래가", "평균실거래가", "최고실거래가",
                                     "면적", "특이사항", "최저가/시세", "예상낙찰가(참고)"}));
    // The widths stand in heading order: index 1, 240, belongs to 소재지 and index 8, 70, to 담당계. A
    // column inserted in the middle needs its width inserted at the same place, and the bound of
    // 18 in the loop raised.
    const int widths[] = {110, 240, 80,  100, 100, 60, 90,  110, 70,
                          60,  110, 110, 110, 110, 80, 120, 80,  120};
    for (int c = 0; c < 18; ++c) EXPECT_EQ(tree->columnWidth(c), widths[c]) << c;
    EXPECT_EQ(tree->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
    EXPECT_EQ(tree->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
}

TEST_F(MainWindowTest, ExplicitFontsResolveToAKoreanFamily) {
    open_main();
    // 맑은 고딕 itself where installed, else one of the Korean families setup installs.
    const QStringList korean{"맑은 고딕", "Malgun Gothic",    "NanumGothic",
                             "나눔고딕",  "Noto Sans CJK KR", "Noto Sans KR"};
    // QFont holds the family that was asked for, while QFontInfo reports the one the system really
    // matched. Only the latter shows a silent fallback to a font outside the list.
    for (const QFont& font : {app::ui_font(10, true), app::ui_font(14, true),
                              find<QLabel>(QStringLiteral("selected_price_lbl"))->font()}) {
        EXPECT_TRUE(korean.contains(QFontInfo(font).family()))
            << QFontInfo(font).family().toStdString();
    }
    // The label has no name of its own here and is found by its text. If it is missing, the
    // default QFont comes back, and the check for bold is expected to catch that.
    const QFont bold_label = [&] {
        for (QLabel* l : app_->findChildren<QLabel*>()) {
            if (l->text() == "지역:") return l->font();
        }
        return QFont();
    }();
    EXPECT_TRUE(bold_label.bold());
    EXPECT_TRUE(korean.contains(QFontInfo(bold_label).family()))
        << QFontInfo(bold_label).family().toStdString();
    // Texts without a font of their own keep the toolkit's default, with 맑은 고딕 behind it.
    EXPECT_TRUE(QApplication::font().families().contains("맑은 고딕"));
}

TEST_F(MainWindowTest, SimulatedCourtSiteIsLabelled) {
    // The address file is written before the window opens, as title and source note are checked
    // right after opening. The note shows host and port without the scheme.
    folder_->write_json(QStringLiteral("서비스_주소.json"),
                        Json{{"court_auction", "http://127.0.0.1:18080"}});
    app::App& w = open_main();
    EXPECT_EQ(w.windowTitle(), "누리곰 부동산경매프로그램 - 법원경매정보 조건 검색 (시뮬레이터)");
    EXPECT_TRUE(
        find<QLabel>(QStringLiteral("source_note"))
            ->text()
            .startsWith(
                "※ 데이터 출처: 법원경매정보 시뮬레이터(127.0.0.1:18080) — 실제 데이터가 아닌"));
}

TEST_F(MainWindowTest, WithoutSavedConditionsEverythingStartsAtAll) {
    open_main();
    // 전체 is a real entry of these lists and stands for no restriction, so the starting state is a
    // chosen value and not an empty box.
    for (const char* name : {"sido_combo", "main_cat_combo", "mid_cat_combo", "sub_cat_combo",
                             "price_min_combo", "price_max_combo"}) {
        EXPECT_EQ(value(name), "전체") << name;
    }
    EXPECT_EQ(button_text("sigungu_button"), "전체");
    // The middle and sub lists depend on the choice above them. While the main category is 전체 they
    // offer nothing but 전체.
    EXPECT_EQ(values("mid_cat_combo"), QStringList{"전체"});
    EXPECT_EQ(values("sub_cat_combo"), QStringList{"전체"});
    const QStringList provinces = values("sido_combo");
    EXPECT_EQ(provinces.value(0), "전체");
    // value() with an index returns an empty text when the list is too short, so a missing options
    // list shows up as a failed comparison and not as an access out of range.
    EXPECT_EQ(provinces.value(1), "서울특별시") << "the order of the options file";
    EXPECT_EQ(values("main_cat_combo"), (QStringList{"전체", "토지", "건물"}));
    const QStringList steps = values("price_min_combo");
    // 전체 plus 21 price steps make 22 entries, so the last one, 10억원, has index 21.
    EXPECT_EQ(steps.size(), 22);
    EXPECT_EQ(steps.value(0), "전체");
    EXPECT_EQ(steps.value(1), "1천만원");
    EXPECT_EQ(steps.value(21), "10억원");
    EXPECT_EQ(values("price_max_combo"), steps);
    // Court and year start with nothing chosen although their lists are already filled: the first
    // court below is offered but must not be preselected.
    EXPECT_EQ(value("court_combo"), "");
    EXPECT_EQ(value("year_combo"), "");
    EXPECT_EQ(values("court_combo").value(0), "서울중앙지방법원");
    // The manual panel uses 선택 as its first entry where the search conditions use 전체, because
    // there it stands for a choice still to be made.
    EXPECT_EQ(value("manual_sido_combo"), "선택");
    EXPECT_EQ(values("manual_sigungu_combo"), QStringList{"선택"});
}

TEST_F(MainWindowTest, SaleDatesAndYears) {
    app::App& w = open_main();
    const QStringList dates = values("date_start_combo");
    // Today and the 14 days after it, both ends included, make 15 entries: 10 March to 24 March.
    // The literal dates hold only while the test's today is 10 March 2025. ASSERT is used because
    // first() and last() need a list that is not empty.
    ASSERT_EQ(dates.size(), 15);
    EXPECT_EQ(dates.first(), "2025.03.10(월)");
    EXPECT_EQ(dates.value(1), "2025.03.11(화)");
    EXPECT_EQ(dates.value(5), "2025.03.15(토)");
    EXPECT_EQ(dates.value(6), "2025.03.16(일)");
    EXPECT_EQ(dates.last(), "2025.03.24(월)");
    EXPECT_EQ(values("date_end_combo"), dates);
    // Start and end share one list but begin at its opposite ends, so an untouched search covers
    // the full two weeks.
    EXPECT_EQ(value("date_start_combo"), dates.first());
    EXPECT_EQ(value("date_end_combo"), dates.last());
    EXPECT_EQ(w.condition_panel()->sale_date_list(), dates);

    const QStringList years = values("year_combo");
    EXPECT_EQ(years.first(), "2025");
    EXPECT_EQ(years.last(), "1995");
    // The years run downwards from the current one to 1995, both included: 2025 - 1995 + 1 = 31.
    EXPECT_EQ(years.size(), 31);

    // Across a month and a year end.
    EXPECT_EQ(search::sale_date_choices(QDate(2024, 12, 25)).last(), "2025.01.08(수)");
}

TEST_F(MainWindowTest, SavedConditionsAreRestoredAndFilteredByTheOptions) {
    // One saved file and the state the window must show after reading it. A key left out of the
    // file is expected to come up as 전체.
    struct Case {
        const char* what;
        Json saved;
        const char* sido;
        // The button's text follows from the list: 전체 for no district, the name itself for one,
        // and for more the first name with the number of the others, so two districts give 송파구 외
        // 1곳.
        const char* button;
        QStringList districts;
        const char* main;
        const char* mid;
        const char* sub;
    };
    const Case cases[] = {
        {"districts kept in saved order, one no longer offered dropped",
         {{"sido", "서울특별시"},
          {"sigungu", {"송파구", "없는구", "강남구"}},
          {"대분류", "건물"},
          {"중분류", "주거용건물"},
          {"소분류", "아파트"},
          {"가격최소", "1억원"},
          {"가격최대", "5억원"}},
         "서울특별시",
         "송파구 외 1곳",
         {"송파구", "강남구"},
         "건물",
         "주거용건물",
         "아파트"},
        {"a district saved as text",
         {{"sido", "서울특별시"}, {"sigungu", "강남구"}},
         "서울특별시",
         "강남구",
         {"강남구"},
         "전체",
         "전체",
         "전체"},
        {"the text 전체 is no district",
         {{"sido", "서울특별시"}, {"sigungu", "전체"}},
         "서울특별시",
         "전체",
         {},
         "전체",
         "전체",
         "전체"},
        {"a district text that the province lacks",
         {{"sido", "부산광역시"}, {"sigungu", "강남구"}},
         "부산광역시",
         "전체",
         {},
         "전체",
         "전체",
         "전체"},
        {"a middle category no longer offered falls back to the only one, whose sub category stays",
         {{"대분류", "토지"}, {"중분류", "없는분류"}, {"소분류", "임야"}},
         "전체",
         "전체",
         {},
         "토지",
         "토지",
         "임야"},
        {"a sub category no longer offered becomes 전체",
         {{"대분류", "건물"}, {"중분류", "주거용건물"}, {"소분류", "없는세부"}},
         "전체",
         "전체",
         {},
         "건물",
         "주거용건물",
         "전체"},
        {"a province no longer offered stays shown with no districts",
         {{"sido", "없는도"}, {"sigungu", {"어딘가"}}},
         "없는도",
         "전체",
         {},
         "전체",
         "전체",
         "전체"},
        {"not an object", Json::array({1, 2}), "전체", "전체", {}, "전체", "전체", "전체"},
    };
    for (const Case& c : cases) {
        // Adds the case's description to each failure inside the loop, since all cases share the
        // same lines.
        SCOPED_TRACE(c.what);
        save_conditions(c.saved);
        app::App& w = open_main();
        EXPECT_EQ(value("sido_combo"), QString::fromUtf8(c.sido));
        // The list and the button's text are checked separately: the text names only the first
        // district, so it could look right while the rest of the list is wrong.
        EXPECT_EQ(w.condition_panel()->sigungu_list(), c.districts);
        EXPECT_EQ(button_text("sigungu_button"), QString::fromUtf8(c.button));
        EXPECT_EQ(value("main_cat_combo"), QString::fromUtf8(c.main));
        EXPECT_EQ(value("mid_cat_combo"), QString::fromUtf8(c.mid));
        EXPECT_EQ(value("sub_cat_combo"), QString::fromUtf8(c.sub));
        QFile::remove(platform::auth_path());  // the next window asks for a first password again
    }
    // The prices of the first case, and the lists that the cascade filled.
    save_conditions(cases[0].saved);
    // The file was written again first, because the last pass of the loop left the array that is
    // not an object in it.
    open_main();
    EXPECT_EQ(value("price_min_combo"), "1억원");
    EXPECT_EQ(value("price_max_combo"), "5억원");
    // A restored main category must also fill the list of the box below it. Setting only the shown
    // text would leave the user with nothing else to pick.
    EXPECT_EQ(values("mid_cat_combo"), (QStringList{"전체", "주거용건물", "상업용및업무용건물",
                                                    "산업용및기타특수용건물", "용도복합용건물"}));
    EXPECT_EQ(values("sub_cat_combo").value(0), "전체");
    EXPECT_TRUE(values("sub_cat_combo").contains("아파트"));
}

TEST_F(MainWindowTest, CascadesFollowTheUsersChoices) {
    // Two districts are saved so that the province change below has something to empty.
    save_conditions({{"sido", "서울특별시"}, {"sigungu", {"강남구", "서초구"}}});
    app::App& w = open_main();
    EXPECT_EQ(button_text("sigungu_button"), "강남구 외 1곳");

    // A province change empties the districts.
    choose("sido_combo", QStringLiteral("부산광역시"));
    EXPECT_TRUE(w.condition_panel()->sigungu_list().isEmpty());
    EXPECT_EQ(button_text("sigungu_button"), "전체");

    // A main category with exactly one middle category selects it and fills the sub list.
    choose("main_cat_combo", QStringLiteral("토지"));
    EXPECT_EQ(values("mid_cat_combo"), (QStringList{"전체", "토지"}));
    EXPECT_EQ(value("mid_cat_combo"), "토지");
    EXPECT_EQ(values("sub_cat_combo").mid(0, 3), (QStringList{"전체", "대지", "전"}));
    EXPECT_EQ(value("sub_cat_combo"), "전체");
    // Picks a sub category that does not belong to 건물, so the change of the main category that
    // follows has a stale choice to discard.
    choose("sub_cat_combo", QStringLiteral("임야"));

    // With several middle categories the middle choice becomes 전체, the sub list 전체 only.
    choose("main_cat_combo", QStringLiteral("건물"));
    EXPECT_EQ(value("mid_cat_combo"), "전체");
    EXPECT_EQ(values("sub_cat_combo"), QStringList{"전체"});
    EXPECT_EQ(value("sub_cat_combo"), "전체");
    // 건물 has several middle categories, so the sub list stays at 전체 until one of them is chosen.
    // This step shows that the choice then fills it.
    choose("mid_cat_combo", QStringLiteral("용도복합용건물"));
    EXPECT_EQ(values("sub_cat_combo"), (QStringList{"전체", "주상복합", "주거및상업용건물",
                                                    "주거및업무용건물", "상업및업무용건물"}));
    // Going back to 전체 has to shrink both dependent lists again and not just reset their chosen
    // entry.
    choose("main_cat_combo", QStringLiteral("전체"));
    EXPECT_EQ(values("mid_cat_combo"), QStringList{"전체"});
    EXPECT_EQ(value("mid_cat_combo"), "전체");
    EXPECT_EQ(values("sub_cat_combo"), QStringList{"전체"});

    // The manual panel's province fills its district choice and empties the complex names.
    auto* complex = choice("manual_complex_combo");
    // The complex names are planted by hand. In an editable box the typed text is separate from
    // the entries, so both are set here and both must be gone after the province changes.
    complex->addItem(QStringLiteral("래미안"));
    complex->setEditText(QStringLiteral("래미안"));
    choose("manual_sido_combo", QStringLiteral("서울특별시"));
    EXPECT_EQ(values("manual_sigungu_combo").value(0), "선택");
    EXPECT_EQ(values("manual_sigungu_combo").value(1), "종로구");
    EXPECT_EQ(value("manual_sigungu_combo"), "선택");
    EXPECT_EQ(complex->count(), 0);
    EXPECT_EQ(complex->currentText(), "");
}

TEST_F(MainWindowTest, DistrictPickerAppliesOnlyOnConfirmInOptionOrder) {
    app::App& w = open_main();
    // Without a province there are no districts to offer, so the click must end in a message and
    // open no picker.
    click(QStringLiteral("sigungu_button"));
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 지역(시/도)을 선택하세요."}));
    EXPECT_EQ(open_popup(), nullptr);

    choose("sido_combo", QStringLiteral("서울특별시"));
    click(QStringLiteral("sigungu_button"));
    app::ChecklistPopup* popup = open_popup();
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(popup->windowTitle(), "시/군/구 선택 (여러 개 선택 가능)");
    EXPECT_EQ(popup->size(), QSize(280, 540));
    // The picker does not block the main window, so the province can be changed while it is open.
    // The last part of this test depends on that.
    EXPECT_FALSE(popup->isModal());
    ASSERT_EQ(popup->boxes().size(), 25u);
    EXPECT_EQ(popup->boxes().front()->text(), "종로구");
    // With no district chosen the button says 전체, yet the picker starts with no box ticked: an
    // empty list stands for all districts.
    for (QCheckBox* box : popup->boxes()) EXPECT_FALSE(box->isChecked());

    // Ticked out of order; the list comes back in the order of the options file.
    for (QCheckBox* box : popup->boxes()) {
        if (box->text() == "송파구" || box->text() == "강남구" || box->text() == "중구")
            box->setChecked(true);
    }
    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("checklist_ok")),
                      Qt::LeftButton);
    // Checked straight after the click and before settle(): confirming must apply the list at
    // once. Three districts give the first name and 외 2곳.
    EXPECT_EQ(w.condition_panel()->sigungu_list(), (QStringList{"중구", "강남구", "송파구"}));
    EXPECT_EQ(button_text("sigungu_button"), "중구 외 2곳");
    // Lets pending events run before the check that no visible picker remains.
    settle();
    EXPECT_EQ(open_popup(), nullptr);

    // Reopened: the current list is ticked; 전체 선택 / 전체 해제; closing applies nothing.
    click(QStringLiteral("sigungu_button"));
    popup = open_popup();
    ASSERT_NE(popup, nullptr);
    // The picker must start from the applied districts. Otherwise confirming a reopened picker
    // unchanged would lose the earlier choice.
    EXPECT_EQ(popup->ticked(), (QStringList{"중구", "강남구", "송파구"}));
    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("checklist_select_all")),
                      Qt::LeftButton);
    EXPECT_EQ(popup->ticked().size(), 25);
    QTest::mouseClick(popup->findChild<QPushButton*>(QStringLiteral("checklist_clear_all")),
                      Qt::LeftButton);
    EXPECT_TRUE(popup->ticked().isEmpty());
    // Closed while nothing is ticked. If closing applied the boxes, the list checked below would
    // be empty instead of still holding the three districts.
    popup->close();
    settle();
    EXPECT_EQ(open_popup(), nullptr);
    EXPECT_EQ(w.condition_panel()->sigungu_list(), (QStringList{"중구", "강남구", "송파구"}));

    // A picker still open when the province changes is closed without applying.
    click(QStringLiteral("sigungu_button"));
    popup = open_popup();
    ASSERT_NE(popup, nullptr);
    choose("sido_combo", QStringLiteral("부산광역시"));
    // There is no settle() in between: the province change itself must hide the picker, whose
    // boxes belong to the former province. Confirming it afterwards would put districts of 서울특별시
    // under 부산광역시.
    EXPECT_FALSE(popup->isVisible());
    EXPECT_TRUE(w.condition_panel()->sigungu_list().isEmpty());
}

// Opens the popup by itself, without a main window or a parent, so only its scrolling and its
// callback are under test.
TEST_F(MainWindowTest, ChecklistWheelScrollsOneRowPerNotch) {
    QStringList options;
    // Sixty rows are meant to be far more than the popup can show. Without a scrolling range every
    // position below would stay 0.
    for (int i = 1; i <= 60; ++i) options << QStringLiteral("항목 %1").arg(i);
    // The starting entry tells a callback that never ran apart from one that delivered an empty
    // list.
    QStringList applied{QStringLiteral("unchanged")};
    auto* popup = app::open_checklist_popup(nullptr, QStringLiteral("제목"), options,
                                            {QStringLiteral("항목 2")},
                                            [&](const QStringList& t) { applied = t; });
    // The scroll bar gets its range from the laid-out contents, so the window has to be on screen
    // before its maximum and step are read.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(popup));
    QScrollBar* bar = popup->scroll_area()->verticalScrollBar();
    ASSERT_GT(bar->maximum(), 0);
    const int step = bar->singleStep();
    // A scroll bar's step is 1 unless something sets it, and at 1 a notch would hardly move the
    // list.
    EXPECT_GT(step, 1);
    auto wheel = [&](QWidget* target, int delta) {
        // Qt counts 120 units of angle for one wheel notch, negative when turned towards the user.
        // The pixel delta stays empty, as with an ordinary mouse. sendEvent() delivers at once, so
        // the position can be read on the next line.
        QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, delta),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(target, &e);
    };
    wheel(popup->boxes()[0], -240);  // two notches down, over a check box
    // -240 is two notches, so the bar goes from 0 to 2 * step; the two single notches up that
    // follow bring it to step and then to 0. Check box, background and viewport are tried in turn
    // because the pointer may be over any of them.
    EXPECT_EQ(bar->value(), 2 * step);
    wheel(popup->scroll_area()->widget(), 120);  // one notch up, over the background
    EXPECT_EQ(bar->value(), step);
    wheel(popup->scroll_area()->viewport(), 120);
    EXPECT_EQ(bar->value(), 0);

    popup->boxes()[0]->setChecked(true);
    // 항목 2 was ticked through the popup's starting list and 항목 1 by the line above. The result
    // must hold both, in the order of the options.
    popup->apply();
    EXPECT_EQ(applied, (QStringList{"항목 1", "항목 2"}));
}

namespace {

// A feature as later ones plug in: through its context only, it adds a menu action, a
// button after the built-in ones of the selected item's row and start-up work, and its
// controls reach it.
class RecordingFeature : public app::Feature {
public:
    explicit RecordingFeature(QStringList* log) : log_(log) {}
    // Notes whether the widget main_frame already exists when it is called, which shows that
    // features are installed into a finished window. The context's address is kept for the
    // callbacks, so the context has to outlive this object.
    void install(app::FeatureContext& context) override {
        *log_ << QStringLiteral("installed %1")
                     .arg(context.parent_window()->findChild<QWidget*>(QStringLiteral("main_frame"))
                              ? "after build"
                              : "before build");
        context_ = &context;
        action_ = context.add_menu_action(QStringLiteral("기록"));
        // The connection has no receiver object, so it lasts as long as the action does. The
        // lambda uses this, which means the feature must stay alive while its action can still be
        // triggered.
        QObject::connect(action_, &QAction::triggered,
                         [this] { *log_ << QStringLiteral("action"); });
        button_ = context.add_button(app::Place::SelectedItemActions, QStringLiteral("기록하기"),
                                     QStringLiteral("recording_button"), "Detail.TButton");
        QObject::connect(button_, &QPushButton::clicked, [this] {
            *log_ << QStringLiteral("button, %1 rows, %2")
                         .arg(context_->results()->row_count())
                         .arg(context_->selected_row() ? "selected" : "none selected");
        });
        // The delayed work is registered before the two immediate ones, so the order in the log
        // shows that the delay decides and that equal delays keep the order of registration.
        context.add_startup_work(std::chrono::milliseconds(300),
                                 [this] { *log_ << QStringLiteral("after 300 ms"); });
        context.add_startup_work(std::chrono::milliseconds(0),
                                 [this] { *log_ << QStringLiteral("at once 1"); });
        context.add_startup_work(std::chrono::milliseconds(0),
                                 [this] { *log_ << QStringLiteral("at once 2"); });
    }
    // These three are null until install() has run. They are public so that the test can compare
    // them with what the window really contains.
    app::FeatureContext* context_ = nullptr;
    QAction* action_ = nullptr;
    QPushButton* button_ = nullptr;

private:
    // Borrowed from the test, which declares the list before it opens the window.
    QStringList* log_;
};

}  // namespace

TEST_F(MainWindowTest, AFeatureAddsItsControlsThroughItsContextAndIsReachedThroughThem) {
    QStringList log;
    app::App& w = open_window();
    // The window takes the feature over, so a plain pointer is kept first. It is valid only as
    // long as the window holds the feature.
    auto feature = std::make_unique<RecordingFeature>(&log);
    RecordingFeature* f = feature.get();
    w.add_feature(std::move(feature));
    EXPECT_TRUE(log.isEmpty()) << "nothing before the login";
    // The first start asks for a new password, so the same one is typed into both fields before
    // the login button can succeed.
    type_into(QStringLiteral("password_entry"), QStringLiteral("abcd"));
    type_into(QStringLiteral("password_confirm_entry"), QStringLiteral("abcd"));
    click(QStringLiteral("login_button"));
    EXPECT_EQ(log, (QStringList{"installed after build", "at once 1", "at once 2"}));
    // The fourth entry is the work delayed by 300 ms. The wait ends as soon as it appears; ten
    // seconds is only the limit for a slow machine.
    ASSERT_TRUE(testsupport::wait_until([&] { return log.size() == 4; }, 10000));
    EXPECT_EQ(log.at(3), "after 300 ms");

    // The context is the window, with its results.
    EXPECT_EQ(f->context_->parent_window(), &w);
    EXPECT_EQ(f->context_->results(), w.results_model());
    // The action ends the settings menu; the button follows the built-in ones.
    QMenu* menu = find<QMenu>(QStringLiteral("settings_menu"));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->actions().back(), f->action_);
    EXPECT_EQ(f->action_->text(), "기록");
    EXPECT_EQ(f->button_, find<QPushButton>(QStringLiteral("recording_button")));
    EXPECT_EQ(f->button_->text(), "기록하기");
    EXPECT_EQ(f->button_->property("buttonStyle").toString(), "Detail.TButton");
    EXPECT_TRUE(w.selected_item_row()->isAncestorOf(f->button_));
    auto* watchlist = find<QPushButton>(QStringLiteral("watchlist_button"));
    ASSERT_NE(watchlist, nullptr);
    // Further right at the same height means the new button was appended to the row of the
    // built-in ones and not put on a line of its own.
    EXPECT_GT(f->button_->x(), watchlist->x());
    EXPECT_EQ(f->button_->y(), watchlist->y());

    click(QStringLiteral("recording_button"));
    f->action_->trigger();
    // mid(4) skips the four entries from the start-up: the installation, the two immediate works
    // and the delayed one.
    EXPECT_EQ(log.mid(4), (QStringList{"button, 0 rows, none selected", "action"}));
    // The built-in features answer their own button and action: no row is selected for
    // the rights, and the backup asks where to save the stored ministry key (the
    // answer: cancel).
    click(QStringLiteral("rights_button"));
    // The action is picked by its text, so this does not depend on its place in a menu to which
    // the feature has added an entry.
    for (QAction* action : menu->actions()) {
        if (action->text() == QStringLiteral("설정 백업(내보내기)")) action->trigger();
    }
    // Exactly one message in the whole test: the one for the missing selection. The cancelled
    // backup must end without a message of its own.
    EXPECT_EQ(boxes(), (std::vector<std::string>{"info|안내|먼저 표에서 물건을 선택하세요."}));
    EXPECT_EQ(fake_.file_dialogs.size(), 1u);
}

// However short the window is made, the table keeps five rows in view under its headings:
// the window stops shrinking before the layout would squeeze the table.
TEST_F(MainWindowTest, AShortWindowKeepsFiveRowsOfTheTableInView) {
    Json items = Json::array();
    // Eight rows are three more than the five that must stay in view, with case numbers running
    // from 2024타경101 to 2024타경108.
    for (int i = 1; i <= 8; ++i)
        items.push_back(item("2024타경10" + std::to_string(i), "서울특별시 강남구 역삼동 1",
                             "d" + std::to_string(i)));
    write_script(Json{{"out", {{"ok", true}, {"results", items}, {"total", 8}}}});
    app::App& w = open_main();
    click(QStringLiteral("search_button"));
    // The search runs in the background; its job pointer becomes null when it has ended, and only
    // then are the rows counted.
    ASSERT_TRUE(
        testsupport::wait_until([&] { return app_->searches().search_job() == nullptr; }, 30000));
    ASSERT_EQ(row_count(), 8);
    app::ResultsView* table = tree();
    // contains() wants the whole rectangle of the row inside the viewport, so a row cut at its
    // lower edge does not count as shown. Rows count from 0, which makes index 4 the fifth.
    const auto in_view = [table](int shown) {
        return table->viewport()->rect().contains(
            table->visualRect(table->model()->index(shown, 0)));
    };
    EXPECT_EQ(w.size(), QSize(1220, 640));
    EXPECT_TRUE(in_view(4));

    w.resize(1220, 200);
    settle();
    // The window was asked for a height of 200 and must refuse it, because its minimum height
    // includes the room for the five rows.
    EXPECT_GT(w.height(), 200);
    EXPECT_TRUE(in_view(0));
    EXPECT_TRUE(in_view(4));
    // The last row must be out of view. This proves that the window did shrink and that the checks
    // above were not met simply by a window tall enough for everything.
    EXPECT_FALSE(in_view(7));
}

// The addresses that count as local include any 127.x.x.x, the bracketed IPv6 loopback and
// localhost in any case. One in the local network does not, nor does a host name that merely
// begins with localhost, so comparing prefixes would not do.
TEST_F(MainWindowTest, OnlyAnAddressOnThisMachineCountsAsSimulated) {
    const std::pair<const char*, bool> cases[] = {
        {"http://127.0.0.1:18080", true},   {"http://localhost:9000", true},
        {"http://LOCALHOST", true},         {"http://[::1]:8080", true},
        {"http://127.5.0.1", true},         {"https://www.courtauction.go.kr", false},
        {"http://192.168.0.5:8080", false}, {"http://localhost.example.com", false},
    };
    for (const auto& [address, local] : cases) {
        SCOPED_TRACE(address);
        folder_->write_json(QStringLiteral("서비스_주소.json"), Json{{"court_auction", address}});
        EXPECT_EQ(platform::service_is_local("court_auction"), local);
        // The title carries its mark before any login, so opening the window is enough. Checking
        // it beside service_is_local() ties what the user reads to the same decision.
        app::App& w = open_window();
        EXPECT_EQ(w.windowTitle().endsWith(" (시뮬레이터)"), local);
    }
}

// A cut label shows what fits, has the whole text as its tooltip while it is cut, asks
// its row for no room of its text, and leaves a tooltip its owner set alone.
TEST(ElidedLabel, CutsWhatDoesNotFitAndTellsTheWholeTextInItsTooltip) {
    const QString long_text =
        QStringLiteral("(법원 지정 필수 — 지금 검색조건과 무관하게 결과 표 맨 위에 추가)");
    app::ElidedLabel label(long_text);
    // The bounds hold although the text is far wider than 10 pixels: the label must not widen its
    // row or the window's minimum width on account of its text.
    EXPECT_LT(label.sizeHint().width(), 10);
    EXPECT_LT(label.minimumSizeHint().width(), 10);
    // A third of the text's own width in the label's font is too narrow whatever font is
    // installed, so the test does not depend on a fixed number of pixels.
    label.resize(label.fontMetrics().horizontalAdvance(long_text) / 3, 30);
    label.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&label));
    // repaint() draws at once, while update() would wait for the event loop, so the checks that
    // follow see the state for the present text and width.
    label.repaint();
    EXPECT_TRUE(label.elided());
    EXPECT_EQ(label.toolTip(), long_text);
    EXPECT_EQ(label.text(), long_text) << "the text stays whole";

    // The short text fits, so the tooltip the label had set for itself must go again. Otherwise it
    // would go on showing the former text.
    label.setText(QStringLiteral("짧음"));
    label.repaint();
    EXPECT_FALSE(label.elided());
    EXPECT_EQ(label.toolTip(), QString());

    // Set while the label is not cut, so this tooltip can only be the owner's. When the long text
    // is cut afterwards, the label must not replace it with its own.
    label.setToolTip(QStringLiteral("주인의 설명"));
    label.setText(long_text);
    label.repaint();
    EXPECT_TRUE(label.elided());
    EXPECT_EQ(label.toolTip(), QStringLiteral("주인의 설명"));
}
