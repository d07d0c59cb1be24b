// The driver's page script: one expression that installs the library as
// globalThis.__nurigom in an execution context of the driver's isolated world and
// evaluates to true. Compiled into the program as a Qt resource (utility_world.cpp
// loads it).
(() => {
  if (globalThis.__nurigom) return true;
  const SKIP = new Set(['SCRIPT', 'NOSCRIPT', 'STYLE', 'TEMPLATE', 'HEAD']);
  const norm = (s) => String(s == null ? '' : s).replace(/[\u200b\u00ad]/g, '').replace(/\s+/g, ' ').trim();
  const style = (e) => (e.ownerDocument.defaultView || window).getComputedStyle(e);

  function hiddenForAria(el) {
    for (let e = el; e; e = e.parentElement) {
      if (e.getAttribute('aria-hidden') === 'true') return true;
      if (style(e).display === 'none') return true;
    }
    return style(el).visibility !== 'visible';
  }
  function contentName(node) {
    let out = '';
    for (const c of node.childNodes) {
      if (c.nodeType === 3) { out += c.data; continue; }
      if (c.nodeType !== 1 || SKIP.has(c.nodeName)) continue;
      const cs = style(c);
      if (cs.display === 'none' || c.getAttribute('aria-hidden') === 'true') continue;
      let t;
      if (c.nodeName === 'IMG' || (c.nodeName === 'INPUT' && String(c.type).toLowerCase() === 'image')) t = c.getAttribute('alt') || '';
      else if (c.nodeName === 'BR') t = '';
      else { const al = c.getAttribute('aria-label'); t = al && al.trim() ? al : contentName(c); }
      if (cs.display !== 'inline' || c.nodeName === 'BR') t = ' ' + t + ' ';
      out += t;
    }
    return out;
  }
  function accessibleName(el) {
    const ids = (el.getAttribute('aria-labelledby') || '').split(/\s+/).filter(Boolean);
    if (ids.length) {
      const s = norm(ids.map((id) => {
        const r = el.ownerDocument.getElementById(id);
        if (!r) return '';
        const al = r.getAttribute('aria-label');
        return al && al.trim() ? al : contentName(r);
      }).join(' '));
      if (s) return s;
    }
    const al = el.getAttribute('aria-label');
    if (al && al.trim()) return norm(al);
    const c = norm(contentName(el));
    if (c) return c;
    return norm(el.getAttribute('title') || '');
  }
  function isLink(el) {
    const role = (el.getAttribute('role') || '').trim().split(/\s+/)[0];
    if (role) return role === 'link';
    return (el.nodeName === 'A' || el.nodeName === 'AREA') && el.hasAttribute('href');
  }
  function textOf(el, memo) {
    let t = memo.get(el);
    if (t !== undefined) return t;
    if (el.nodeName === 'INPUT' && /^(submit|button|reset)$/i.test(el.type)) t = el.value;
    else {
      t = '';
      for (const c of el.childNodes) {
        if (c.nodeType === 3) t += c.data;
        else if (c.nodeType === 1 && !SKIP.has(c.nodeName)) t += textOf(c, memo);
      }
    }
    memo.set(el, t);
    return t;
  }
  function byText(doc, q) {
    const needle = norm(q).toLowerCase();
    const memo = new Map();
    const out = [];
    const visit = (el) => {
      let child = false;
      for (const c of el.children) {
        if (SKIP.has(c.nodeName)) continue;
        if (visit(c)) child = true;
      }
      const m = norm(textOf(el, memo)).toLowerCase().includes(needle);
      if (m && !child) out.push(el);
      return m;
    };
    if (doc.documentElement) visit(doc.documentElement);
    return out;
  }
  function query(spec) {
    const doc = document;
    if (spec.kind === 'css') return Array.from(doc.querySelectorAll(spec.arg));
    if (spec.kind === 'text') return byText(doc, spec.arg);
    const n = norm(spec.arg);
    return Array.from(doc.querySelectorAll('a,area,[role]')).filter((e) => {
      if (!isLink(e) || hiddenForAria(e)) return false;
      const name = accessibleName(e);
      return spec.kind === 'link' ? name === n : name.includes(n);
    });
  }
  function pick(spec) {
    const all = query(spec);
    return all[spec.index || 0] || null;
  }
  function visible(el) {
    if (!el || !el.isConnected) return false;
    if (typeof el.checkVisibility === 'function' && !el.checkVisibility()) return false;
    if (style(el).visibility !== 'visible') return false;
    const r = el.getBoundingClientRect();
    return r.width > 0 && r.height > 0;
  }
  const FORM = new Set(['BUTTON', 'INPUT', 'SELECT', 'TEXTAREA', 'OPTION', 'OPTGROUP', 'FIELDSET']);
  function enabled(el) {
    if (FORM.has(el.nodeName) && el.matches(':disabled')) return false;
    for (let e = el; e; e = e.parentElement) if (e.getAttribute('aria-disabled') === 'true') return false;
    return true;
  }
  function editable(el) {
    if (el.nodeName === 'INPUT' || el.nodeName === 'TEXTAREA') return !el.readOnly;
    if (el.getAttribute('aria-readonly') === 'true') return false;
    return true;
  }
  function problem(el, need) {
    if (need.includes('visible') && !visible(el)) return 'element is not visible';
    if (need.includes('enabled') && !enabled(el)) return 'element is not enabled';
    if (need.includes('editable') && !editable(el)) return 'element is not editable';
    return '';
  }
  const frame = () => new Promise((resolve) => {
    let done = false;
    const f = () => { if (!done) { done = true; resolve(); } };
    requestAnimationFrame(f);
    setTimeout(f, 50);
  });
  // Polls every animation frame, up to budget ms, for the element of spec in the states of
  // need. Answers the element, null (hidden/detached reached), 'wait:<reason>' (not yet) or
  // 'error:<message>' (can never succeed).
  async function waitFor(spec, need, budget) {
    const end = performance.now() + budget;
    let prevEl = null, prevBox = '';
    for (;;) {
      let el;
      try { el = pick(spec); } catch (e) { return 'error:' + (e && e.message ? e.message : String(e)); }
      let why = '';
      if (need.includes('detached')) {
        if (!el) return null;
        why = 'element is still attached';
      } else if (need.includes('hidden')) {
        if (!el || !visible(el)) return null;
        why = 'element is visible';
      } else if (el) {
        why = problem(el, need);
        if (!why && need.includes('stable')) {
          const r = el.getBoundingClientRect();
          const box = [r.x, r.y, r.width, r.height].join(',');
          if (prevEl === el && prevBox === box) return el;
          prevEl = el;
          prevBox = box;
          why = 'element is not stable';
        } else if (!why) {
          return el;
        }
      }
      if (performance.now() >= end) return 'wait:' + why;
      await frame();
    }
  }
  function describe(e) {
    const tag = e.nodeName.toLowerCase();
    let s = '<' + tag;
    if (e.id) s += ' id="' + e.id + '"';
    const c = e.getAttribute('class');
    if (c) s += ' class="' + c + '"';
    s += '>';
    const t = norm(e.textContent);
    if (t) s += t.length > 40 ? t.slice(0, 40) + '…' : t;
    return s + '</' + tag + '>';
  }
  // Click point from a content quad, clipped to the viewport, then (check) the hit test.
  function point(el, q, check) {
    const xs = [q[0], q[2], q[4], q[6]], ys = [q[1], q[3], q[5], q[7]];
    const l = Math.max(0, Math.min(...xs)), r = Math.min(window.innerWidth, Math.max(...xs));
    const t = Math.max(0, Math.min(...ys)), b = Math.min(window.innerHeight, Math.max(...ys));
    if (r - l < 1 || b - t < 1) return { problem: 'element is outside of the viewport' };
    const x = (l + r) / 2, y = (t + b) / 2;
    if (!check || el.ownerDocument !== document) return { x, y };
    let hit = document.elementFromPoint(x, y);
    while (hit && hit.shadowRoot) {
      const h = hit.shadowRoot.elementFromPoint(x, y);
      if (!h || h === hit) break;
      hit = h;
    }
    if (!hit) return { problem: 'no element at the click point' };
    for (let e = hit; e; e = e.parentNode || e.host) if (e === el) return { x, y };
    return { problem: describe(hit) + ' intercepts pointer events' };
  }
  // The click's hit check as its events arrive: the first pointer or mouse event decides
  // whether the click reached the element (it lies on the event's path); one that did
  // not marks the click as intercepted, and every event of that click is then stopped
  // before the page sees it, so that whatever lay on top does not act on it.
  const HIT_EVENTS = ['pointerdown', 'mousedown', 'pointerup', 'mouseup', 'click'];
  let hitCheck = null;
  function disarmHitCheck() {
    const h = hitCheck;
    if (!h) return '';
    hitCheck = null;
    clearTimeout(h.timer);
    for (const t of HIT_EVENTS) window.removeEventListener(t, h.listener, true);
    return h.verdict || '';
  }
  function armHitCheck(el) {
    disarmHitCheck();
    const h = { verdict: null, timer: 0, listener: null };
    h.listener = (e) => {
      if (h.verdict === null) {
        const path = typeof e.composedPath === 'function' ? e.composedPath() : [];
        const t = e.target;
        h.verdict = path.includes(el) ? ''
          : (t && t.nodeType === 1 ? describe(t) : String(t && t.nodeName)) + ' intercepts pointer events';
      }
      if (h.verdict) { e.stopImmediatePropagation(); e.preventDefault(); }
    };
    for (const t of HIT_EVENTS) window.addEventListener(t, h.listener, true);
    h.timer = setTimeout(() => { if (hitCheck === h) disarmHitCheck(); }, 10000);
    hitCheck = h;
    return true;
  }
  // waitFor, then act.call(element, arg), in one evaluation: an action that needs no
  // element handle costs a single round trip. Answers { value } (act's result),
  // { wait: reason } (not ready within budget), { error: message } or { gone: true }
  // (hidden/detached reached).
  async function withElement(spec, need, budget, act, arg) {
    const el = await waitFor(spec, need, budget);
    if (el === null) return { gone: true };
    if (typeof el === 'string') return el.startsWith('error:') ? { error: el.slice(6) } : { wait: el.slice(5) };
    const value = await act.call(el, arg);
    return { value: value === undefined ? null : value };
  }
  function firstBox(el) {
    for (const r of el.getClientRects()) {
      if (r.width * r.height > 0.99) return [r.left, r.top, r.right, r.top, r.right, r.bottom, r.left, r.bottom];
    }
    return null;
  }
  // Everything a click needs before its mouse events, in one evaluation: (notices) a
  // visible control of the page's notices answers { notices: true } at once, so that the
  // driver closes them first; the element in the states of need (as waitFor); scrolled
  // into view when it is not; (check) its box the same in two consecutive animation
  // frames, the click point free of covering elements and the in-page hit check armed.
  // Answers { x, y }, { wait: reason } (not ready within budget: waiting goes on),
  // { problem: reason } (the driver retries after a back-off) or { error: message }.
  async function clickPrep(spec, need, budget, notices, check) {
    const end = performance.now() + budget;
    if (notices && visibleIndices(notices).length > 0) return { notices: true };
    const el = await waitFor(spec, need, budget);
    if (el === null) return { problem: 'element was detached from the DOM, retrying' };
    if (typeof el === 'string') return el.startsWith('error:') ? { error: el.slice(6) } : { wait: el.slice(5) };
    if (typeof el.scrollIntoViewIfNeeded === 'function') el.scrollIntoViewIfNeeded(true);
    else el.scrollIntoView({ block: 'center', inline: 'center' });
    let box = firstBox(el);
    if (check) {
      for (;;) {
        await frame();
        if (!el.isConnected) return { problem: 'element was detached from the DOM, retrying' };
        const now = firstBox(el);
        if (box === now || (box && now && box.join(',') === now.join(','))) break;
        box = now;
        if (performance.now() >= end) return { wait: 'element is not stable' };
      }
      const why = problem(el, need);
      if (why) return { wait: why };
    }
    if (!box) return { problem: 'element has no box (it is not visible)' };
    const pt = point(el, box, check);
    if (pt.problem) return pt;
    if (check) armHitCheck(el);
    return pt;
  }
  // Indices (into query(spec)) of the visible matches.
  function visibleIndices(spec) {
    const out = [];
    query(spec).forEach((e, i) => { if (visible(e)) out.push(i); });
    return out;
  }
  function selectByLabel(el, label) {
    if (el.nodeName !== 'SELECT') return 'error:Element is not a <select> element';
    const n = norm(label);
    const opts = Array.from(el.options);
    const o = opts.find((x) => x.label === label || norm(x.label) === n);
    if (!o) return 'wait:did not find some options';
    if (o.disabled || (o.parentElement && o.parentElement.nodeName === 'OPTGROUP' && o.parentElement.disabled))
      return 'wait:option being selected is not enabled';
    if (el.multiple) for (const x of opts) x.selected = false;
    o.selected = true;
    el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
    el.dispatchEvent(new Event('change', { bubbles: true }));
    return '';
  }
  const TEXTLIKE = new Set(['', 'email', 'number', 'password', 'search', 'tel', 'text', 'url']);
  const DATELIKE = new Set(['color', 'date', 'time', 'datetime-local', 'month', 'range', 'week']);
  function fillPrep(el, value) {
    if (el.nodeName === 'INPUT') {
      const type = String(el.getAttribute('type') || '').toLowerCase();
      if (DATELIKE.has(type)) {
        el.focus();
        el.value = value;
        if (el.value !== value) return 'error:Malformed value';
        el.dispatchEvent(new Event('input', { bubbles: true, composed: true }));
        el.dispatchEvent(new Event('change', { bubbles: true }));
        return 'done';
      }
      if (!TEXTLIKE.has(type)) return 'error:Input of type "' + type + '" cannot be filled';
      el.select();
      el.focus();
      return 'type';
    }
    if (el.nodeName === 'TEXTAREA') { el.select(); el.focus(); return 'type'; }
    if (el.isContentEditable) {
      const range = el.ownerDocument.createRange();
      range.selectNodeContents(el);
      const sel = el.ownerDocument.getSelection();
      sel.removeAllRanges();
      sel.addRange(range);
      el.focus();
      return 'type';
    }
    return 'error:Element is not an <input>, <textarea> or [contenteditable] element';
  }
  function optionTexts(el) {
    const opts = el.options ? Array.from(el.options) : Array.from(el.querySelectorAll('option'));
    return opts.map((o) => o.text);
  }
  globalThis.__nurigom = { query, pick, visible, waitFor, point, selectByLabel, fillPrep, optionTexts, accessibleName, norm,
    armHitCheck, disarmHitCheck, visibleIndices, withElement, clickPrep };
  return true;
})()
