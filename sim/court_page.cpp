// The entry page of the simulated court auction site: one HTML document with its
// style and script inline, so that loading it makes a single request and the page
// is idle at once. The front page, the detail search form, the notice popups and
// the site's alert are all built by the script; the form talks to the site's paths
// with fetch() and JSON bodies as the real WebSquare pages do.
#include <string>

#include "sim/court_site.h"

namespace sim::court {

namespace {

// Joins fixed HTML, CSS and script with a JSON configuration into the whole page, which then runs
// in the browser. The four script constants form one function scope. Their start code draws the
// home view, and a click listener on the document switches views by rewriting the main frame. In
// the search view, onSearch checks the fields, conditions gathers them, send posts them, and
// render fills the grid and the pager, whose links call send again. The variables view,
// lastConditions and searchSeq tie these steps together and let late timers and answers be
// dropped. Clicks on result links go to the script from detail_script.
const char* const PAGE_HEAD = R"HTML(<!DOCTYPE html>
<html lang="ko">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=1200">
<title>법원경매정보</title>
<style>
* { box-sizing: border-box; }
html, body { margin: 0; padding: 0; }
body { font-family: "Malgun Gothic", "맑은 고딕", "NanumGothic", "Noto Sans CJK KR", sans-serif; font-size: 13px; color: #333; background: #f2f4f7; }
a { color: inherit; text-decoration: none; }
ul { list-style: none; margin: 0; padding: 0; }
#mf_wrap { max-width: 1200px; margin: 0 auto; background: #fff; min-height: 100vh; box-shadow: 0 0 8px rgba(0,0,0,.08); }
.sim_ribbon { background: #fff4d6; color: #7a5a00; font-size: 12px; text-align: center; padding: 3px 0; border-bottom: 1px solid #f0dca0; }
.util { display: flex; justify-content: flex-end; gap: 14px; padding: 6px 24px; font-size: 12px; color: #666; border-bottom: 1px solid #eee; }
.header { display: flex; align-items: center; padding: 14px 24px; gap: 18px; }
.logo { display: flex; align-items: center; gap: 10px; }
.logo .emblem { width: 40px; height: 40px; border-radius: 50%; background: radial-gradient(circle at 35% 35%, #3d7bd9, #0b3c7b); color: #fff; font-weight: bold; display: flex; align-items: center; justify-content: center; font-size: 15px; }
.logo .name { font-size: 24px; font-weight: bold; color: #0b3c7b; letter-spacing: -1px; }
.logo .sub { font-size: 12px; color: #777; }
.header .srch_top { margin-left: auto; display: flex; }
.header .srch_top input { width: 240px; height: 32px; border: 2px solid #0b3c7b; padding: 0 8px; }
.header .srch_top span { background: #0b3c7b; color: #fff; padding: 0 14px; line-height: 32px; }
.gnb { background: #0b3c7b; }
.gnb > ul { display: flex; padding: 0 24px; }
.gnb_item { position: relative; }
.gnb_link { display: block; color: #fff; font-size: 15px; font-weight: bold; padding: 12px 26px; }
.gnb_item:hover .gnb_link { background: #082c5c; }
.gnb_sub { display: none; position: absolute; left: 0; top: 100%; background: #fff; border: 1px solid #0b3c7b; min-width: 170px; z-index: 50; }
.gnb_item:hover .gnb_sub { display: block; }
.gnb_sub a { display: block; padding: 8px 14px; color: #333; }
.gnb_sub a:hover { background: #eef3fb; }
.topnotice { display: flex; gap: 16px; align-items: center; padding: 8px 24px; background: #eef3fb; border-bottom: 1px solid #d7e2f3; font-size: 12px; }
.topnotice b { color: #0b3c7b; }
.topnotice a { color: #1d5bb8; text-decoration: underline; }
.body { display: flex; min-height: 640px; }
.lnb { width: 200px; flex: none; border-right: 1px solid #e3e7ee; padding: 18px 0; background: #fafbfd; }
.lnb h2 { margin: 0 18px 12px; font-size: 17px; color: #0b3c7b; border-bottom: 2px solid #0b3c7b; padding-bottom: 10px; }
.lnb li a { display: block; padding: 9px 20px; font-size: 14px; color: #444; border-bottom: 1px solid #eef0f4; }
.lnb li a:hover, .lnb li a.on { color: #0b3c7b; font-weight: bold; background: #eef3fb; }
.lnb .lnb_help { margin: 18px; padding: 12px; border: 1px solid #d7e2f3; background: #fff; font-size: 12px; }
.lnb .lnb_help a { color: #1d5bb8; text-decoration: underline; }
#mf_wfm_mainFrame { flex: 1; padding: 20px 26px 40px; min-width: 860px; }
.page_title { display: flex; align-items: flex-end; justify-content: space-between; border-bottom: 1px solid #ccd3de; padding-bottom: 10px; margin-bottom: 16px; }
.page_title h2 { margin: 0; font-size: 21px; color: #222; }
.page_title .loc { font-size: 12px; color: #888; }
.home_visual { background: linear-gradient(120deg, #0b3c7b, #3d7bd9); color: #fff; padding: 26px 28px; border-radius: 4px; }
.home_visual h2 { margin: 0 0 6px; font-size: 22px; }
.home_visual p { margin: 0; opacity: .9; }
.quick { display: grid; grid-template-columns: repeat(4, 1fr); gap: 12px; margin: 18px 0; }
.quick a { display: block; border: 1px solid #d7e2f3; border-radius: 4px; padding: 16px; text-align: center; background: #fff; font-weight: bold; color: #0b3c7b; }
.quick a span { display: block; font-weight: normal; color: #777; font-size: 12px; margin-top: 4px; }
.boards { display: grid; grid-template-columns: 1fr 1fr; gap: 18px; }
.board h3 { margin: 0 0 8px; font-size: 15px; border-bottom: 2px solid #333; padding-bottom: 6px; }
.board li { display: flex; justify-content: space-between; padding: 7px 0; border-bottom: 1px dotted #ddd; }
.board li span { color: #999; font-size: 12px; }
.help_box { border: 1px solid #d7e2f3; background: #f7f9fd; padding: 16px 20px; line-height: 1.8; }
.srch_box { border: 2px solid #0b3c7b; border-radius: 3px; padding: 14px 16px 10px; background: #fbfcfe; }
table.w2tb { width: 100%; border-collapse: collapse; }
table.w2tb th { width: 120px; text-align: left; background: #eef2f8; font-weight: bold; padding: 8px 10px; border: 1px solid #dde3ec; color: #334; }
table.w2tb td { padding: 7px 10px; border: 1px solid #dde3ec; background: #fff; }
select.w2selectbox, input.w2input { height: 28px; border: 1px solid #b8c2d0; padding: 0 6px; font-size: 13px; font-family: inherit; background: #fff; }
select.w2selectbox { min-width: 130px; }
select.w2selectbox:disabled, input.w2input:disabled { background: #eceff3; color: #999; }
input.w2calendar_input { width: 110px; padding-right: 26px; background: #fff url("data:image/svg+xml;utf8,<svg xmlns='http://www.w3.org/2000/svg' width='16' height='16'><rect x='1' y='3' width='14' height='12' fill='none' stroke='%230b3c7b'/><rect x='1' y='3' width='14' height='3' fill='%230b3c7b'/></svg>") no-repeat right 6px center; }
.tilde { margin: 0 6px; color: #666; }
.w2radio { display: inline-flex; gap: 22px; }
.w2radio_item { position: relative; display: inline-block; }
.w2radio_input { position: absolute; left: 1px; top: 2px; width: 16px; height: 16px; margin: 0; opacity: 0; }
.w2radio_label { position: relative; z-index: 1; display: inline-block; padding-left: 24px; line-height: 20px; cursor: pointer; background: transparent; }
.w2radio_label::before { content: ""; position: absolute; left: 0; top: 1px; width: 16px; height: 16px; border: 1px solid #7a8799; border-radius: 50%; background: #fff; }
.w2radio_input:checked + .w2radio_label::after { content: ""; position: absolute; left: 5px; top: 6px; width: 8px; height: 8px; border-radius: 50%; background: #0b3c7b; }
.w2radio_input:checked + .w2radio_label { color: #0b3c7b; font-weight: bold; }
.btn_area { text-align: center; margin-top: 12px; }
.btn_area input { height: 34px; padding: 0 28px; font-size: 14px; font-family: inherit; cursor: pointer; border: 1px solid #0b3c7b; }
input.btn_srch { background: #0b3c7b; color: #fff; font-weight: bold; }
input.btn_init { background: #fff; color: #0b3c7b; }
.result_head { display: flex; justify-content: space-between; align-items: center; margin: 22px 0 8px; }
.result_head .cnt b { color: #d33; font-size: 15px; }
.result_head .sort { font-size: 12px; color: #888; }
.w2processMsg { display: none; pointer-events: none; color: #0b3c7b; font-weight: bold; }
.grid_msg { display: none; margin: 6px 0; padding: 8px 12px; border: 1px solid #f0c0c0; background: #fff3f3; color: #b22; }
table.w2grid { width: 100%; border-collapse: collapse; table-layout: fixed; border-top: 2px solid #0b3c7b; }
table.w2grid th { background: #f1f4f9; padding: 8px 4px; border-bottom: 1px solid #ccd3de; font-size: 12px; }
table.w2grid td { padding: 8px 6px; border-bottom: 1px solid #e4e8ee; vertical-align: top; font-size: 12px; line-height: 1.5; word-break: keep-all; overflow-wrap: anywhere; }
table.w2grid tr:hover td { background: #f8fbff; }
.c_case b { color: #0b3c7b; }
.c_case .court, .c_case .dept, .c_date .hh, .c_no .usg { color: #777; }
.c_addr a { color: #1d4f9c; font-weight: bold; }
.c_addr a:hover { text-decoration: underline; }
.c_addr .bld { color: #666; white-space: pre-line; margin-top: 2px; }
.c_price { text-align: right; }
.c_price .min { color: #d33; font-weight: bold; }
.c_stat, .c_date, .c_no { text-align: center; }
.no_data td { text-align: center; color: #888; padding: 30px 0 !important; }
.w2pageList { display: flex; justify-content: center; align-items: center; gap: 4px; margin: 16px 0; }
.w2pageList_ul { display: flex; gap: 4px; }
.w2pageList a { display: inline-block; min-width: 28px; height: 28px; line-height: 26px; text-align: center; border: 1px solid #ccd3de; background: #fff; color: #444; padding: 0 4px; }
.w2pageList a.w2pageList_label_selected { background: #0b3c7b; color: #fff; border-color: #0b3c7b; font-weight: bold; }
.footer { border-top: 1px solid #dde3ec; padding: 18px 24px; color: #888; font-size: 12px; line-height: 1.7; background: #f7f8fa; }
.w2modal { display: none; position: fixed; inset: 0; background: rgba(0,0,0,.35); z-index: 999; }
.w2window { position: fixed; width: 440px; background: #fff; border: 1px solid #0b3c7b; box-shadow: 0 6px 24px rgba(0,0,0,.3); }
.w2window_header { display: flex; align-items: center; height: 38px; background: #0b3c7b; color: #fff; padding: 0 8px 0 14px; }
.w2window_title { flex: 1; margin: 0; font-size: 14px; }
.w2window_close { width: 26px; height: 26px; border: 0; background: transparent; color: #fff; font-size: 20px; line-height: 24px; cursor: pointer; }
.w2window_content { padding: 16px 18px; line-height: 1.7; min-height: 120px; }
.w2window_content p { margin: 0 0 8px; }
.w2window_footer { display: flex; align-items: center; justify-content: space-between; padding: 8px 12px; background: #f3f5f8; border-top: 1px solid #dde3ec; font-size: 12px; }
.w2window_footer input[type=button] { height: 28px; padding: 0 16px; border: 1px solid #7a8799; background: #fff; cursor: pointer; font-family: inherit; }
.w2alert { width: 380px; left: calc(50% - 190px); top: 30%; }
.w2alert .w2window_content { min-height: 70px; text-align: center; padding-top: 22px; }
.w2alert .w2window_footer { justify-content: center; }
.w2alert .w2window_footer input { background: #0b3c7b; color: #fff; border-color: #0b3c7b; }
</style>
</head>
)HTML";

// The main element is empty here; showHome, showHelp and showSearch fill it. Links act through
// js_gdsDtlSrch, js_help or the id mf_logo, and the other links here do nothing but have their
// default action stopped. Menu entries under gnb_sub are in the DOM even while hidden, so a class
// such as js_gdsDtlSrch is found more than once. The block wframe_alert_old stays hidden and has
// no dialog role, so refreshLayer does not count it, though its button shares class and value with
// the real alert's and comes first in the document. The text ends inside an open script element,
// which PAGE_SCRIPT_1 continues.
const char* const PAGE_BODY = R"HTML(<body>
<div id="mf_wrap">
  <div class="sim_ribbon">모의 사이트 · 누리곰 시뮬레이터가 만든 가상 자료입니다 (실제 법원경매정보가 아닙니다)</div>
  <div class="util"><a href="#">로그인</a><a href="#">회원가입</a><a href="#">사이트맵</a><a href="#">English</a></div>
  <div class="header">
    <a href="#" class="logo" id="mf_logo"><span class="emblem">법원</span><span><span class="name">법원경매정보</span><br><span class="sub">대한민국 법원 · Court Auction</span></span></a>
    <div class="srch_top"><input type="text" id="mf_ibx_totalSrch" title="통합검색" placeholder="사건번호 또는 소재지"><span>검색</span></div>
  </div>
  <nav class="gnb">
    <ul>
      <li class="gnb_item"><a href="#" class="gnb_link">경매공고</a>
        <ul class="gnb_sub"><li><a href="#">부동산매각공고</a></li><li><a href="#">동산매각공고</a></li><li><a href="#">배당요구종기공고</a></li></ul></li>
      <li class="gnb_item"><a href="#" class="gnb_link">경매물건</a>
        <ul class="gnb_sub"><li><a href="#" class="js_gdsDtlSrch">물건상세검색</a></li><li><a href="#">지도검색</a></li><li><a href="#">다수관심물건</a></li><li><a href="#">새로나온물건</a></li></ul></li>
      <li class="gnb_item"><a href="#" class="gnb_link">매각통계</a>
        <ul class="gnb_sub"><li><a href="#">법원별통계</a></li><li><a href="#">용도별통계</a></li></ul></li>
      <li class="gnb_item"><a href="#" class="gnb_link">경매지식</a>
        <ul class="gnb_sub"><li><a href="#">경매절차</a></li><li><a href="#">경매용어</a></li><li><a href="#">경매서식</a></li></ul></li>
      <li class="gnb_item"><a href="#" class="gnb_link">나의경매</a>
        <ul class="gnb_sub"><li><a href="#">관심물건</a></li><li><a href="#">알림설정</a></li></ul></li>
      <li class="gnb_item"><a href="#" class="gnb_link">이용안내</a>
        <ul class="gnb_sub"><li><a href="#" class="js_help">물건상세검색 안내</a></li><li><a href="#">자주하는 질문</a></li></ul></li>
    </ul>
  </nav>
  <div class="topnotice"><b>알림</b><span>매각기일 검색은 오늘부터 2주 이내로만 가능합니다.</span><a href="#" class="js_help">물건상세검색 안내</a><a href="#">물건 상세검색 이용방법</a></div>
  <div class="body">
    <aside class="lnb">
      <h2>경매물건</h2>
      <ul>
        <li><a href="#" id="mf_lnb_gdsDtlSrch" class="js_gdsDtlSrch">물건상세검색</a></li>
        <li><a href="#">지도검색</a></li>
        <li><a href="#">다수관심물건</a></li>
        <li><a href="#">다수조회물건</a></li>
        <li><a href="#">새로나온물건</a></li>
        <li><a href="#">매각결과검색</a></li>
        <li><a href="#">경매사건검색</a></li>
      </ul>
      <div class="lnb_help">매각기일 2주 이내의 물건을 소재지, 용도, 가격으로 찾을 수 있습니다.<br><a href="#" class="js_help">물건상세검색 도움말</a></div>
    </aside>
    <main id="mf_wfm_mainFrame"></main>
  </div>
  <div class="w2window w2alert" id="mf_wfm_wframe_alert_old" style="display:none"><div class="w2window_footer"><input type="button" id="mf_wfm_wframe_btn_confirm_old" class="w2trigger btn_confirm" value="확인"></div></div>
  <div class="footer">법원경매정보 (모의) · 이 화면과 자료는 시험과 시연을 위한 가상 자료이며 실제 경매 정보가 아닙니다.<br>대표전화 02-0000-0000 · 평일 09:00~18:00</div>
</div>
<script>
)HTML";

// Opens the function that PAGE_SCRIPT_4 closes. parseDate takes 20250307, 2025.03.07 and
// 2025-03-07, but not 2025.3.7. Date rolls 30 February over into March, so the month and day are
// compared afterwards and such input gives null. daysBetween rounds because a change of clocks
// makes a day 23 or 25 hours long. refreshLayer counts the open dialogs in the DOM and keeps no
// counter, so windows must be opened and closed through openWindow and closeWindow. The layer lies
// at z-index 999 and the first window gets 1001, each later one a higher number. siteAlert reuses
// an alert that is still open and changes only its text.
const char* const PAGE_SCRIPT_1 = R"JS((function () {
'use strict';
var CFG = /*CONFIG*/null;
var P = 'mf_wfm_mainFrame_';
var view = 'home';
function $(id) { return document.getElementById(id); }
function esc(s) {
  return String(s === null || s === undefined ? '' : s).replace(/[&<>"]/g, function (c) {
    return { '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' }[c];
  });
}
function comma(v) {
  if (v === null || v === undefined || v === '') return '-';
  var n = Number(v);
  return isFinite(n) ? n.toLocaleString('ko-KR') : esc(v);
}
function pad(n, w) { n = String(n); while (n.length < w) n = '0' + n; return n; }
function parseDate(text) {
  var m = /^\s*(\d{4})[.\-]?(\d{2})[.\-]?(\d{2})\s*$/.exec(text || '');
  if (!m) return null;
  var d = new Date(Number(m[1]), Number(m[2]) - 1, Number(m[3]));
  if (d.getMonth() !== Number(m[2]) - 1 || d.getDate() !== Number(m[3])) return null;
  return d;
}
function dotted(d) { return d.getFullYear() + '.' + pad(d.getMonth() + 1, 2) + '.' + pad(d.getDate(), 2); }
function ymd(d) { return d ? d.getFullYear() + pad(d.getMonth() + 1, 2) + pad(d.getDate(), 2) : ''; }
function daysBetween(a, b) { return Math.round((b.getTime() - a.getTime()) / 86400000); }

// ------------------------------------------------------------ modal windows
var layer = null, zTop = 1000;
function refreshLayer() {
  if (!layer) {
    layer = document.createElement('div');
    layer.id = 'mf_w2modal';
    layer.className = 'w2modal';
    document.body.appendChild(layer);
  }
  var open = document.querySelectorAll('div[role="dialog"][aria-modal="true"]').length;
  layer.style.display = open ? 'block' : 'none';
}
function openWindow(w) { w.style.zIndex = String(++zTop); document.body.appendChild(w); refreshLayer(); }
function closeWindow(w) { if (w.parentNode) w.parentNode.removeChild(w); refreshLayer(); }

var NOTICES = [
  { key: 'guide', close: 'both', title: '[공지] 법원경매정보 홈페이지 이용 안내',
    body: '<p>법원경매정보 홈페이지를 이용해 주셔서 감사합니다.</p><p>물건상세검색은 매각기일 기준 2주 이내의 물건을 조회할 수 있으며, 사건번호 검색 시에는 법원을 반드시 선택하여야 합니다.</p>' },
  { key: 'change', close: 'x', title: '[안내] 매각기일 및 매각장소 변경 공고',
    body: '<p>일부 법원의 매각기일 및 매각장소가 변경되었습니다.</p><p>입찰 전 해당 법원 경매계에 반드시 확인하시기 바랍니다.</p>' },
  { key: 'maint', close: 'button', title: '[알림] 시스템 정기점검 안내',
    body: '<p>안정적인 서비스 제공을 위하여 매월 둘째 주 일요일 02:00 ~ 06:00 정기점검을 실시합니다.</p><p>점검 시간에는 서비스 이용이 제한됩니다.</p>' },
  { key: 'privacy', close: 'both', title: '[공지] 개인정보 처리방침 개정 안내',
    body: '<p>개인정보 처리방침이 개정되어 시행됩니다.</p><p>자세한 내용은 홈페이지 하단의 개인정보처리방침을 확인하여 주십시오.</p>' },
  { key: 'fraud', close: 'x', title: '[주의] 경매 사칭 사기 주의 안내',
    body: '<p>법원을 사칭하여 입찰보증금 등을 요구하는 사례가 있습니다.</p><p>법원은 전화나 문자로 금전을 요구하지 않습니다.</p>' }
];
var noticeCount = 0;
function noticeHidden(t) {
  try { return localStorage.getItem('pgj_notice_' + t.key) === CFG.today; } catch (e) { return false; }
}
function showNotice(i) {
  var t = NOTICES[i % NOTICES.length];
  if (noticeHidden(t)) return;
  var n = ++noticeCount;
  var id = 'mf_wfm_popup_notice' + n;
  var w = document.createElement('div');
  w.id = id;
  w.className = 'w2window w2popup_window notice';
  w.setAttribute('role', 'dialog');
  w.setAttribute('aria-modal', 'true');
  w.setAttribute('aria-labelledby', id + '_title');
  var k = (n - 1) % 8;
  w.style.left = (150 + 44 * k) + 'px';
  w.style.top = (110 + 44 * k) + 'px';
  var x = t.close !== 'button'
    ? '<button type="button" class="w2window_close" id="' + id + '_close" title="창 닫기" aria-label="창 닫기">&times;</button>' : '';
  var btn = t.close !== 'x'
    ? '<input type="button" class="w2trigger btn_close" id="' + id + '_btn_close" value="닫기">' : '<span></span>';
  w.innerHTML = '<div class="w2window_header"><h3 class="w2window_title" id="' + id + '_title">' + t.title + '</h3>' + x + '</div>' +
    '<div class="w2window_content">' + t.body + '</div>' +
    '<div class="w2window_footer"><label><input type="checkbox" class="chk_today"> 오늘 하루 이 창을 열지 않음</label>' + btn + '</div>';
  var close = function () {
    if (w.querySelector('.chk_today').checked) {
      try { localStorage.setItem('pgj_notice_' + t.key, CFG.today); } catch (e) { /* private mode */ }
    }
    closeWindow(w);
  };
  var controls = w.querySelectorAll('.w2window_close, input[value="닫기"]');
  for (var c = 0; c < controls.length; c++) controls[c].addEventListener('click', close);
  openWindow(w);
}

function siteAlert(message) {
  var w = $(P + 'wframe_alert');
  if (!w) {
    w = document.createElement('div');
    w.id = P + 'wframe_alert';
    w.className = 'w2window w2alert';
    w.setAttribute('role', 'dialog');
    w.setAttribute('aria-modal', 'true');
    w.setAttribute('aria-labelledby', P + 'wframe_alert_title');
    w.innerHTML = '<div class="w2window_header"><h3 class="w2window_title" id="' + P + 'wframe_alert_title">알림</h3></div>' +
      '<div class="w2window_content"><p class="msg" id="' + P + 'wframe_tbx_msg"></p></div>' +
      '<div class="w2window_footer"><input type="button" id="' + P + 'wframe_btn_confirm" class="w2trigger btn_confirm" value="확인"></div>';
    w.querySelector('input').addEventListener('click', function () { closeWindow(w); });
    openWindow(w);
  }
  w.querySelector('.msg').textContent = message;
}
)JS";

// frame is looked up once, when the script runs, and stays valid because the views replace its
// content and not the element itself. FORM is plain text until showSearch puts it into the frame;
// its ids start with the prefix P from PAGE_SCRIPT_1, and the later parts find the fields by the
// same ids, so an id must be changed in both places. options puts 전체 with an empty value first,
// unless its third argument is false, so a choice left alone is sent as an empty string. Each view
// sets the variable view before it draws, and the timers and search answers check that variable.
const char* const PAGE_SCRIPT_2 = R"JS(
// ------------------------------------------------------------ views
var frame = $('mf_wfm_mainFrame');
function setMenu(on) {
  var lnb = $('mf_lnb_gdsDtlSrch');
  if (lnb) lnb.className = 'js_gdsDtlSrch' + (on ? ' on' : '');
}
function showHome() {
  view = 'home';
  setMenu(false);
  frame.innerHTML =
    '<div class="home_visual"><h2>법원경매정보에 오신 것을 환영합니다</h2><p>전국 법원의 부동산 경매 물건과 매각 일정을 한 곳에서 확인하세요.</p></div>' +
    '<div class="quick"><a href="#" class="js_help">물건상세검색 안내<span>검색 조건 설정 방법</span></a>' +
    '<a href="#">지도검색<span>지도에서 물건 찾기</span></a><a href="#">매각결과검색<span>지난 매각 결과</span></a>' +
    '<a href="#">경매절차<span>처음 오신 분께</span></a></div>' +
    '<div class="boards"><div class="board"><h3>공지사항</h3><ul>' +
    '<li><a href="#">법원경매정보 홈페이지 이용 안내</a><span>' + CFG.today + '</span></li>' +
    '<li><a href="#">매각기일 및 매각장소 변경 공고</a><span>' + CFG.today + '</span></li>' +
    '<li><a href="#">시스템 정기점검 안내</a><span>' + CFG.today + '</span></li>' +
    '<li><a href="#">경매 사칭 사기 주의 안내</a><span>' + CFG.today + '</span></li></ul></div>' +
    '<div class="board"><h3>경매 일정</h3><ul>' +
    '<li><a href="#">매각기일 검색 가능 기간</a><span>' + CFG.defaultStart + ' ~ ' + CFG.defaultEnd + '</span></li>' +
    '<li><a href="#">전국 법원 수</a><span>' + CFG.courts.length + '개</span></li>' +
    '<li><a href="#">매각물건명세서 공개</a><span>매각기일 1주 전</span></li>' +
    '<li><a href="#">입찰 시간</a><span>10:00 ~ 11:10</span></li></ul></div></div>';
}
function showHelp() {
  view = 'help';
  setMenu(false);
  frame.innerHTML = '<div class="page_title"><h2>물건상세검색 안내</h2><span class="loc">홈 &gt; 이용안내 &gt; 물건상세검색 안내</span></div>' +
    '<div class="help_box">1. 왼쪽 메뉴의 물건상세검색을 누르면 검색 화면이 열립니다.<br>' +
    '2. 소재지로 찾을 때는 검색구분에서 소재지를 고른 뒤 시/도와 시/군/구를 선택합니다.<br>' +
    '3. 매각기일은 오늘부터 2주 이내로만 설정할 수 있습니다.<br>' +
    '4. 사건번호로 찾을 때는 법원을 반드시 선택하여야 합니다.</div>';
}

function options(select, list, first) {
  var html = first === false ? '' : '<option value="">전체</option>';
  for (var i = 0; i < list.length; i++) html += '<option value="' + esc(list[i].code) + '">' + esc(list[i].name) + '</option>';
  select.innerHTML = html;
}

var FORM =
  '<div class="page_title"><h2>물건상세검색</h2><span class="loc">홈 &gt; 경매물건 &gt; 물건상세검색</span></div>' +
  '<div class="srch_box"><table class="w2tb"><tbody>' +
  '<tr><th>검색구분</th><td colspan="3"><div class="w2radio" id="' + P + 'rad_rletSrchBtn" role="radiogroup">' +
  '<span class="w2radio_item"><input type="radio" class="w2radio_input" name="' + P + 'rad_rletSrchBtn" id="' + P + 'rad_rletSrchBtn_input_0" value="1" checked>' +
  '<label class="w2radio_label" for="' + P + 'rad_rletSrchBtn_input_0">법원</label></span>' +
  '<span class="w2radio_item"><input type="radio" class="w2radio_input" name="' + P + 'rad_rletSrchBtn" id="' + P + 'rad_rletSrchBtn_input_1" value="2">' +
  '<label class="w2radio_label" for="' + P + 'rad_rletSrchBtn_input_1">소재지</label></span></div></td></tr>' +
  '<tr><th>법원</th><td><select class="w2selectbox" id="' + P + 'sbx_rletCortOfc" title="법원"></select></td>' +
  '<th>사건번호</th><td><select class="w2selectbox" id="' + P + 'sbx_rletCsYear" title="사건년도" style="min-width:80px"></select>' +
  '<span class="tilde">타경</span><input type="text" class="w2input" id="' + P + 'ibx_rletCsNo" title="사건번호" maxlength="6" style="width:110px"></td></tr>' +
  '<tr><th>소재지</th><td colspan="3"><select class="w2selectbox" id="' + P + 'sbx_rletAdongSdS" title="시/도"></select> ' +
  '<select class="w2selectbox" id="' + P + 'sbx_rletAdongSggS" title="시/군/구"></select></td></tr>' +
  '<tr><th>용도</th><td colspan="3"><select class="w2selectbox" id="' + P + 'sbx_rletLclLst" title="대분류"></select> ' +
  '<select class="w2selectbox" id="' + P + 'sbx_rletMclLst" title="중분류" style="min-width:180px"></select> ' +
  '<select class="w2selectbox" id="' + P + 'sbx_rletSclLst" title="소분류" style="min-width:160px"></select></td></tr>' +
  '<tr><th>최저매각가격</th><td><select class="w2selectbox" id="' + P + 'sbx_rletLwsDspslMin" title="최저매각가격 하한"></select>' +
  '<span class="tilde">~</span><select class="w2selectbox" id="' + P + 'sbx_rletLwsDspslMax" title="최저매각가격 상한"></select></td>' +
  '<th>매각기일</th><td><input type="text" class="w2input w2calendar_input" id="' + P + 'cal_rletPerdStr_input" title="매각기일 시작" maxlength="10">' +
  '<span class="tilde">~</span><input type="text" class="w2input w2calendar_input" id="' + P + 'cal_rletPerdEnd_input" title="매각기일 종료" maxlength="10"></td></tr>' +
  '</tbody></table>' +
  '<div class="btn_area"><input type="button" class="w2trigger btn_srch" id="' + P + 'btn_gdsDtlSrch" value="검색"> ' +
  '<input type="button" class="w2trigger btn_init" id="' + P + 'btn_gdsDtlSrchInit" value="초기화"></div></div>' +
  '<div class="result_head"><span class="cnt" id="' + P + 'txt_gdsDtlSrchCnt">검색결과 <b>0</b>건</span>' +
  '<span class="w2processMsg" id="' + P + 'processMsg">조회 중입니다...</span><span class="sort">매각기일순 · 10건씩</span></div>' +
  '<div class="grid_msg" id="' + P + 'txt_gdsDtlSrchMsg"></div>' +
  '<table class="w2grid" id="' + P + 'grd_gdsDtlSrchResult"><colgroup><col style="width:128px"><col style="width:70px"><col><col style="width:80px">' +
  '<col style="width:132px"><col style="width:96px"><col style="width:70px"></colgroup>' +
  '<thead><tr><th>사건번호</th><th>물건번호<br>용도</th><th>소재지 및 내역</th><th>비고</th><th>감정평가액<br>최저매각가격</th><th>담당계<br>매각기일</th><th>진행상태</th></tr></thead>' +
  '<tbody id="' + P + 'grd_gdsDtlSrchResult_body"><tr class="no_data"><td colspan="7">검색 조건을 선택한 뒤 검색 버튼을 누르세요.</td></tr></tbody></table>' +
  '<div class="w2pageList" id="' + P + 'pgl_gdsDtlSrchPage"></div>';
)JS";

// refillSelect numbers its requests per drop-down and drops an answer whose number is no longer
// the latest. If 시/도 changes twice quickly, the requests are 1 and 2, and answer 1 is ignored even
// if it arrives last. The number is raised before the check for an empty body, so going back to 전체
// also discards an answer on its way. onMain raises the number of the 소분류 list by hand, because a
// request started by the old 중분류 could otherwise fill it after the main choice changed.
// normaliseDate turns 20250307 into 2025.03.07 and leaves unreadable input as typed, for onSearch
// to refuse.
const char* const PAGE_SCRIPT_3 = R"JS(
function mode() { return $(P + 'rad_rletSrchBtn_input_1').checked ? '2' : '1'; }
function applyMode() {
  var region = mode() === '2';
  $(P + 'sbx_rletAdongSdS').disabled = !region;
  $(P + 'sbx_rletAdongSggS').disabled = !region;
  $(P + 'sbx_rletCortOfc').disabled = region;
  $(P + 'sbx_rletCsYear').disabled = region;
  $(P + 'ibx_rletCsNo').disabled = region;
}

function postJson(url, body) {
  return fetch(url, { method: 'POST', headers: { 'Content-Type': 'application/json; charset=UTF-8' }, body: JSON.stringify(body) })
    .then(function (r) { return r.json(); });
}
// A drop-down that the choice above it refills: emptied to 전체 at once, filled when the answer comes.
var refill = {};
function refillSelect(id, url, body, listKey, codeKey, nameKey) {
  var select = $(id);
  options(select, []);
  var seq = (refill[id] || 0) + 1;
  refill[id] = seq;
  if (!body) return;
  postJson(url, body).then(function (j) {
    if (refill[id] !== seq || !$(id)) return;
    var list = ((j && j.data && j.data[listKey]) || []).map(function (x) { return { code: x[codeKey], name: x[nameKey] }; });
    options(select, list);
  }).catch(function () { /* the drop-down stays at 전체 */ });
}
function onProvince() {
  var sd = $(P + 'sbx_rletAdongSdS').value;
  refillSelect(P + 'sbx_rletAdongSggS', '/pgj/pgjComm/selectRletAdongSggLst.on',
    sd ? { dma_srchInfo: { adongSdCd: sd } } : null, 'dlt_adongSggLst', 'adongSggCd', 'adongSggNm');
}
function onMain() {
  var l = $(P + 'sbx_rletLclLst').value;
  options($(P + 'sbx_rletSclLst'), []);
  refill[P + 'sbx_rletSclLst'] = (refill[P + 'sbx_rletSclLst'] || 0) + 1;
  refillSelect(P + 'sbx_rletMclLst', '/pgj/pgjComm/selectDspslUsgLst.on',
    l ? { dma_srchInfo: { upperUsgCd: l } } : null, 'dlt_usgLst', 'usgCd', 'usgNm');
}
function onMiddle() {
  var m = $(P + 'sbx_rletMclLst').value;
  refillSelect(P + 'sbx_rletSclLst', '/pgj/pgjComm/selectDspslUsgLst.on',
    m ? { dma_srchInfo: { upperUsgCd: m } } : null, 'dlt_usgLst', 'usgCd', 'usgNm');
}
function normaliseDate(input) {
  var d = parseDate(input.value);
  if (d) input.value = dotted(d);
}

function showSearch() {
  view = 'search';
  setMenu(true);
  frame.innerHTML = FORM;
  options($(P + 'sbx_rletCortOfc'), CFG.courts);
  var years = '';
  for (var i = 0; i < CFG.years.length; i++) years += '<option value="' + CFG.years[i] + '">' + CFG.years[i] + '</option>';
  $(P + 'sbx_rletCsYear').innerHTML = years;
  options($(P + 'sbx_rletAdongSdS'), CFG.provinces);
  options($(P + 'sbx_rletAdongSggS'), []);
  options($(P + 'sbx_rletLclLst'), CFG.mains);
  options($(P + 'sbx_rletMclLst'), []);
  options($(P + 'sbx_rletSclLst'), []);
  var prices = '';
  for (var p = 0; p < CFG.prices.length; p++)
    prices += '<option value="' + CFG.prices[p].amount + '">' + esc(CFG.prices[p].label) + '</option>';
  $(P + 'sbx_rletLwsDspslMin').innerHTML = prices;
  $(P + 'sbx_rletLwsDspslMax').innerHTML = prices;
  $(P + 'cal_rletPerdStr_input').value = CFG.defaultStart;
  $(P + 'cal_rletPerdEnd_input').value = CFG.defaultEnd;
  $(P + 'rad_rletSrchBtn_input_0').addEventListener('change', applyMode);
  $(P + 'rad_rletSrchBtn_input_1').addEventListener('change', applyMode);
  applyMode();
  $(P + 'sbx_rletAdongSdS').addEventListener('change', onProvince);
  $(P + 'sbx_rletLclLst').addEventListener('change', onMain);
  $(P + 'sbx_rletMclLst').addEventListener('change', onMiddle);
  ['cal_rletPerdStr_input', 'cal_rletPerdEnd_input'].forEach(function (id) {
    $(P + id).addEventListener('change', function () { normaliseDate($(P + id)); });
    $(P + id).addEventListener('blur', function () { normaliseDate($(P + id)); });
  });
  $(P + 'btn_gdsDtlSrch').addEventListener('click', onSearch);
  $(P + 'btn_gdsDtlSrchInit').addEventListener('click', showSearch);
  $(P + 'pgl_gdsDtlSrchPage').addEventListener('click', function (e) {
    var a = e.target.closest('a[data-page]');
    if (!a) return;
    e.preventDefault();
    if (lastConditions) send(Number(a.getAttribute('data-page')));
  });
  lastConditions = null;
  lastTotal = '';
  currentPage = 0;
  window.scrollTo(0, 0);
  formPopup();
  laterNotice(CFG.afterFormPopup);
}
// The notice that opens over the detail search form: formPopupDelay ms after load, or
// when the form first opens if that is later.
var formPopupDue = false, formPopupShown = false;
function formPopup() {
  if (!formPopupDue || formPopupShown || view !== 'search') return;
  formPopupShown = true;
  showNotice(CFG.popups + CFG.latePopups);
}
// A notice that opens delay ms after a step (the form opened, the list filled) while the
// form is still shown, over it with the page's modal layer; every time (delay < 0: none).
var laterNotices = 0;
function laterNotice(delay) {
  if (delay < 0) return;
  setTimeout(function () {
    if (view === 'search') showNotice(CFG.popups + CFG.latePopups + 1 + (laterNotices++));
  }, delay);
}
)JS";

// onSearch takes one of two paths. A case number, read only in court mode, needs a court and up to
// six digits; year 2024 and number 1234 give csNo 20240130001234, and the date checks are skipped.
// Otherwise both dates must parse, the end may not precede the start, and neither today to end nor
// start to end may exceed periodLimitDays. The conditions are then kept in lastConditions, so
// paging repeats the search as it was made, even if fields have changed since. send raises
// searchSeq, and an answer with an older number is dropped, so a slow page 2 cannot overwrite page
// 3.
const char* const PAGE_SCRIPT_4 = R"JS(
// ------------------------------------------------------------ search
var lastConditions = null, lastTotal = '', currentPage = 0, searchSeq = 0;
function conditions(m) {
  var start = parseDate($(P + 'cal_rletPerdStr_input').value), end = parseDate($(P + 'cal_rletPerdEnd_input').value);
  return {
    rletDspslSpcCondCd: '', bidDvsCd: '000331', mvprpRletDvsCd: '00031R', cortAuctnSrchCondCd: '0004601',
    rprsAdongSdCd: m === '2' ? $(P + 'sbx_rletAdongSdS').value : '',
    rprsAdongSggCd: m === '2' ? $(P + 'sbx_rletAdongSggS').value : '', rprsAdongEmdCd: '',
    rdnmSdCd: '', rdnmSggCd: '', rdnmNo: '',
    mvprpDspslPlcAdongSdCd: '', mvprpDspslPlcAdongSggCd: '', mvprpDspslPlcAdongEmdCd: '',
    rdDspslPlcAdongSdCd: '', rdDspslPlcAdongSggCd: '', rdDspslPlcAdongEmdCd: '',
    cortOfcCd: m === '1' ? $(P + 'sbx_rletCortOfc').value : '', jdbnCd: '', execrOfcDvsCd: '',
    lclDspslGdsLstUsgCd: $(P + 'sbx_rletLclLst').value, mclDspslGdsLstUsgCd: $(P + 'sbx_rletMclLst').value,
    sclDspslGdsLstUsgCd: $(P + 'sbx_rletSclLst').value,
    cortAuctnMbrsId: '', aeeEvlAmtMin: '', aeeEvlAmtMax: '', lwsDspslPrcRateMin: '', lwsDspslPrcRateMax: '',
    flbdNcntMin: '', flbdNcntMax: '', objctArDtsMin: '', objctArDtsMax: '',
    mvprpArtclKndCd: '', mvprpArtclNm: '', mvprpAtchmPlcTypCd: '', notifyLoc: 'off', lafjOrderBy: '',
    pgmId: 'PGJ151F01', csNo: '', cortStDvs: m, statNum: 1,
    bidBgngYmd: ymd(start), bidEndYmd: ymd(end), dspslDxdyYmd: '',
    fstDspslHm: '', scndDspslHm: '', thrdDspslHm: '', fothDspslHm: '', dspslPlcNm: '',
    lwsDspslPrcMin: $(P + 'sbx_rletLwsDspslMin').value, lwsDspslPrcMax: $(P + 'sbx_rletLwsDspslMax').value,
    grbxTypCd: '', gdsVendNm: '', fuelKndCd: '', carMdyrMax: '', carMdyrMin: '', carMdlNm: '', sideDvsCd: ''
  };
}
function onSearch() {
  var m = mode();
  var number = m === '1' ? $(P + 'ibx_rletCsNo').value.trim() : '';
  var c = conditions(m);
  if (number) {
    if (!c.cortOfcCd) { siteAlert('사건번호로 검색하시려면 법원을 선택하여 주십시오.'); return; }
    if (!/^\d{1,6}$/.test(number)) { siteAlert('사건번호는 6자리 이내의 숫자로 입력하여 주십시오.'); return; }
    c.csNo = $(P + 'sbx_rletCsYear').value + '0130' + pad(number, 6);
  } else {
    var start = parseDate($(P + 'cal_rletPerdStr_input').value), end = parseDate($(P + 'cal_rletPerdEnd_input').value);
    var today = parseDate(CFG.today);
    if (!start || !end) { siteAlert('매각기일을 정확히 입력하여 주십시오. (예: ' + CFG.today + ')'); return; }
    if (end < start) { siteAlert('매각기일 종료일자가 시작일자보다 빠릅니다.'); return; }
    if (daysBetween(today, end) > CFG.periodLimitDays || daysBetween(start, end) > CFG.periodLimitDays) {
      siteAlert('매각기일 검색기간은 오늘부터 2주 이내로만 설정할 수 있습니다.');
      return;
    }
  }
  lastConditions = c;
  lastTotal = '';
  currentPage = 0;
  send(1);
}
function gridMessage(text) {
  var box = $(P + 'txt_gdsDtlSrchMsg');
  if (!box) return;
  box.textContent = text || '';
  box.style.display = text ? 'block' : 'none';
}
function busy(on) { var b = $(P + 'processMsg'); if (b) b.style.display = on ? 'inline' : 'none'; }
function send(page) {
  var seq = ++searchSeq;
  var body = {
    dma_pageInfo: { pageNo: page, pageSize: 10, bfPageNo: currentPage || '', startRowNo: (page - 1) * 10 + 1,
                    totalCnt: lastTotal, totalYn: 'Y', groupTotalCount: lastTotal },
    dma_srchGdsDtlSrchInfo: lastConditions
  };
  busy(true);
  gridMessage('');
  fetch('/pgj/pgjsearch/searchControllerMain.on', {
    method: 'POST',
    headers: { 'Content-Type': 'application/json; charset=UTF-8', 'submissionid': 'mf_wfm_mainFrame_sbm_gdsDtlSrch' },
    body: JSON.stringify(body)
  }).then(function (r) {
    return r.text().then(function (t) { return { status: r.status, text: t }; });
  }).then(function (res) {
    if (seq !== searchSeq || view !== 'search') return;
    busy(false);
    var j = null;
    try { j = JSON.parse(res.text); } catch (e) { j = null; }
    if (!j || typeof j !== 'object') { gridMessage('서버와의 통신 중 오류가 발생하였습니다. 잠시 후 다시 시도하여 주십시오.'); return; }
    if (res.status !== 200) { gridMessage((j.errors && j.errors.errorMessage) || '요청을 처리하지 못하였습니다.'); return; }
    var data = j.data || {};
    if (data.ipcheck === false) { siteAlert(j.message || '접속이 제한되었습니다.'); return; }
    render(data, page);
  }).catch(function () {
    if (seq !== searchSeq) return;
    busy(false);
    gridMessage('서버와의 통신 중 오류가 발생하였습니다. 잠시 후 다시 시도하여 주십시오.');
  });
}
function status(row) {
  var n = parseInt(row.yuchalCnt, 10);
  return !n ? '신건' : '유찰 ' + n + '회';
}
function saleDate(v) {
  v = String(v || '');
  return v.length === 8 ? v.substr(0, 4) + '.' + v.substr(4, 2) + '.' + v.substr(6, 2) : esc(v);
}
function render(data, page) {
  var info = data.dma_pageInfo || {};
  var rows = data.dlt_srchResult || [];
  var total = parseInt(info.totalCnt, 10) || 0;
  lastTotal = total;
  currentPage = page;
  $(P + 'txt_gdsDtlSrchCnt').innerHTML = '검색결과 <b>' + total.toLocaleString('ko-KR') + '</b>건';
  var html = '';
  for (var i = 0; i < rows.length; i++) {
    var r = rows[i];
    var hh = String(r.maeHh1 || '');
    html += '<tr class="w2grid_row">' +
      '<td class="c_case"><div class="court">' + esc(r.jiwonNm) + '</div><div><b>' + esc(r.srnSaNo) + '</b></div></td>' +
      '<td class="c_no">' + esc(r.maemulSer) + '<br><span class="usg">' + esc(r.dspslUsgNm) + '</span></td>' +
      '<td class="c_addr"><a href="#" class="w2grid_link" data-docid="' + esc(r.docid) + '">' + esc(r.printSt) + '</a>' +
      '<div class="bld">' + esc(String(r.pjbBuldList || '').replace(/\r\n/g, '\n')) + '</div></td>' +
      '<td class="c_bigo">' + esc(r.mulBigo) + '</td>' +
      '<td class="c_price"><div>' + comma(r.gamevalAmt) + '</div><div class="min">' + comma(r.minmaePrice) +
      '</div><div>(' + esc(r.notifyMinmaePriceRate1) + '%)</div></td>' +
      '<td class="c_date"><div>' + esc(r.jpDeptNm) + '</div><div>' + saleDate(r.maeGiil) + '</div>' +
      '<div class="hh">' + (hh.length === 4 ? hh.substr(0, 2) + ':' + hh.substr(2) : '') + '</div></td>' +
      '<td class="c_stat">' + status(r) + '</td></tr>';
  }
  if (!rows.length) html = '<tr class="no_data"><td colspan="7">검색결과가 없습니다.</td></tr>';
  $(P + 'grd_gdsDtlSrchResult_body').innerHTML = html;
  pager(total, page);
  if (rows.length) laterNotice(CFG.afterListPopup);
}
function pager(total, page) {
  var box = $(P + 'pgl_gdsDtlSrchPage');
  var pages = Math.ceil(total / 10);
  if (!pages) { box.innerHTML = ''; return; }
  var id = P + 'pgl_gdsDtlSrchPage_';
  var first = Math.floor((page - 1) / 10) * 10 + 1, last = Math.min(pages, first + 9);
  var html = '';
  if (first > 1) {
    html += '<a href="#" class="w2pageList_control_first" id="' + id + 'prevPage_btn" data-page="1" title="처음">&laquo;</a>' +
            '<a href="#" class="w2pageList_control_prev" id="' + id + 'prev_btn" data-page="' + (first - 1) + '" title="이전">&lsaquo;</a>';
  }
  html += '<ul class="w2pageList_ul">';
  for (var n = first; n <= last; n++) {
    html += '<li><a href="#" id="' + id + 'page_' + n + '" class="w2pageList_control_label' +
            (n === page ? ' w2pageList_label_selected' : '') + '" data-page="' + n + '">' + n + '</a></li>';
  }
  html += '</ul>';
  if (last < pages) {
    html += '<a href="#" class="w2pageList_control_next" id="' + id + 'next_btn" data-page="' + (last + 1) + '" title="다음">&rsaquo;</a>' +
            '<a href="#" class="w2pageList_control_last" id="' + id + 'nextPage_btn" data-page="' + pages + '" title="마지막">&raquo;</a>';
  }
  box.innerHTML = html;
}

// ------------------------------------------------------------ start
document.addEventListener('click', function (e) {
  var a = e.target.closest ? e.target.closest('a') : null;
  if (!a) return;
  if (a.getAttribute('href') === '#') e.preventDefault();
  if (a.classList.contains('js_gdsDtlSrch')) showSearch();
  else if (a.classList.contains('js_help')) showHelp();
  else if (a.id === 'mf_logo') showHome();
});
showHome();
for (var i = 0; i < CFG.popups; i++) showNotice(i);
for (var k = 0; k < CFG.latePopups; k++) {
  (function (k) {
    setTimeout(function () { if (view === 'home') showNotice(CFG.popups + k); }, CFG.lateDelay + k * CFG.lateInterval);
  })(k);
}
if (CFG.formPopupDelay >= 0)
  setTimeout(function () { formPopupDue = true; formPopup(); }, CFG.formPopupDelay);
})();
</script>
</body>
</html>
)JS";

}  // namespace

// config becomes CFG in the script and has to hold what the script reads. today must be a date
// parseDate accepts, since onSearch measures the period from it, and defaultStart and defaultEnd
// go into the date fields as they are. courts, provinces and mains are lists of objects with code
// and name, prices of objects with amount and label, and years a plain list. The popup counts and
// delays are numbers: a negative formPopupDelay, afterFormPopup or afterListPopup turns that
// notice off. No value is checked here.
std::string index_page(const Catalog&, const Json& config) {
    std::string page;
    // Two style rules matter for how the page can be operated. The radio input has opacity 0 and
    // lies beneath its label, which has z-index 1 and covers it through its left padding, so a
    // click at the circle lands on the label and reaches the input through the for attribute. The
    // w2modal layer is fixed over the whole window at z-index 999, above the menus at 50, so while
    // a notice or alert is open it takes the clicks meant for the page beneath. The submenus show
    // only while the pointer is over their menu item.
    page += PAGE_HEAD;
    // Must come before the scripts. They run as soon as the browser has parsed them and at once
    // look up mf_wfm_mainFrame and the menu link, which have to be in the document by then. For
    // the same reason the script needs no load event. As PAGE_BODY ends with the opening script
    // tag, nothing but script text may be added between this line and the end of PAGE_SCRIPT_4.
    page += PAGE_BODY;
    // A copy, since the constant itself cannot be edited and the configuration has to be put into
    // it. Only this part holds the marker, so the search below runs over this text alone and not
    // over the whole page.
    std::string script = PAGE_SCRIPT_1;
    // Compact JSON with non-ASCII letters left as they are, which the page's utf-8 charset allows.
    // The replace handler puts the Unicode replacement character where a string holds invalid
    // UTF-8; the default handler would throw and the page would fail. In JSON "</" can occur only
    // inside a string, where a backslash before the slash changes nothing: "</b>" is written as
    // "<\/b>" and the script reads "</b>" again. The replacement is three characters long, hence
    // the step of 3 in the loop below.
    std::string cfg = config.dump(-1, ' ', false, Json::error_handler_t::replace);
    // Inside a script element "</" must not appear as such.
    for (size_t pos = 0; (pos = cfg.find("</", pos)) != std::string::npos; pos += 3)
        cfg.replace(pos, 2, "<\\/");
    // Has to match the text in PAGE_SCRIPT_1 character by character, spaces included. The word
    // null belongs to the marker so that it is replaced too; with the comment alone as marker, the
    // configuration would be followed directly by null, which is a syntax error. Until it is
    // replaced, the script text is still valid and CFG is null.
    const std::string marker = "/*CONFIG*/null";
    // Replaces the first occurrence only. If the marker were not found, find would give npos and
    // replace would throw std::out_of_range, so a change to the CFG line must be made in both
    // places. This happens after the loop above, so that loop touches only the configuration and
    // never the page's own markup strings, which contain many closing tags.
    script.replace(script.find(marker), marker.size(), cfg);
    // Notices use their running number twice. noticeCount goes up only for a notice that is really
    // shown, so the ids mf_wfm_popup_notice1, 2 and so on have no gaps even when one is skipped.
    // The position follows from it: number 1 stands at 150 px from the left, number 2 at 194,
    // number 8 at 458, and number 9 is back at 150. Ticking the box before closing stores
    // CFG.today under the notice's key, and the notice is skipped while the stored date equals
    // CFG.today. Storage that throws counts as nothing stored. Depending on its close value a
    // notice has the cross, the button or both.
    page += script;
    // Drawing a view discards the form's elements together with their listeners, so showSearch has
    // to fill the lists and attach the listeners each time. The 초기화 button simply calls showSearch
    // again, which also restores the default dates and clears lastConditions, lastTotal and
    // currentPage. The click listener for the page links sits on the pager box and not on the
    // links, because pager rewrites its content after each answer. applyMode must run once after
    // the form is built: 법원 is checked at first, so the two 소재지 lists have to start disabled.
    // conditions follows the same mode and sends the other mode's fields as empty strings.
    page += PAGE_SCRIPT_2;
    // Notices share one running index: those at load, then the late ones, then the form's, then
    // the later ones, and showNotice wraps it over its five texts. With popups 2 and latePopups 1,
    // the load uses 0 and 1, the late one 2, the form's 3, and the later ones 4, then 5, which is
    // text 0 again. formPopup is called by its timer and by showSearch, so it opens at whichever
    // comes second, and formPopupShown limits it to one per load. laterNotice has no such limit,
    // and it checks the view when its timer fires, not when it is set.
    page += PAGE_SCRIPT_3;
    // Has to come last, because its final lines start the page. Functions are known throughout the
    // scope from the beginning, but variables such as FORM, refill and formPopupDue get their
    // values only when their line runs. In pager, 123 hits make 13 pages; page 12 lies in the
    // block from 11 to 13, with links back to 10 and 1 and none forward. The id prevPage_btn
    // belongs to the jump to page 1 and prev_btn to the previous block; likewise nextPage_btn
    // leads to the last page and next_btn to the next block.
    page += PAGE_SCRIPT_4;
    // Takes the last occurrence, which is the closing tag at the end of PAGE_SCRIPT_4. A "</body>"
    // inside the configuration could not be mistaken for it, since the loop above has already put
    // a backslash before its slash.
    const size_t end = page.rfind("</body>");
    // At this point the main script element is closed, so the detail script becomes an element of
    // its own, and an error in one does not keep the other from running. Both listen for clicks on
    // the document, and the main script's listener is registered first; for a result link it only
    // stops the default action, and the detail script then fetches and draws. The main script's
    // view remains search meanwhile, so a notice timed by laterNotice can still open over the
    // detail. Without a closing body tag the script goes to the end of the page.
    page.insert(end == std::string::npos ? page.size() : end, detail_script());
    return page;
}

}  // namespace sim::court
