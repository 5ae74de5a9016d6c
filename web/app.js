// The page: reads the fields, asks the WebAssembly module (quorvel's own
// library and quorvel-table, built by web/build.sh) for every number, and
// shows what it returns. Nothing is computed here but the places of marks
// in the charts. Both run in workers: the single item in one (ended and
// started afresh when a newer keystroke comes while it computes), the
// table in another (ended by Cancel). The page's own logic (the command
// line, file names, messages, plot classes) is in web/lib, shared with
// its node tests.
'use strict';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';
const ITEM_FIELDS = ['x', 'y', 'n1', 'n2', 'sig'];
const CHART_POINTS = 2000;

// The module's WebAssembly, compiled once on this thread for every worker.
let compiledWasm = null;
async function compileWasm() {
  const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/.exec(createQuorvel.toString());
  if (!embedded) return null;
  const text = atob(embedded[1]);
  const bytes = new Uint8Array(text.length);
  for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
  return WebAssembly.compile(bytes);
}

const workerUrls = {};
function workerUrl(parts) {
  const key = parts.join(' ');
  if (!workerUrls[key]) {
    const source = parts.map((id) => $(id).textContent).join('\n');
    workerUrls[key] = URL.createObjectURL(new Blob([source], { type: 'text/javascript' }));
  }
  return workerUrls[key];
}

function postWithWasm(w, message) {
  try {
    w.postMessage({ ...message, wasm: compiledWasm });
  } catch (e) {  // a module that cannot be sent: the worker compiles its own
    w.postMessage(message);
  }
}

// ---- one item

function svgElement(name, attributes, parent) {
  const e = document.createElementNS(SVG, name);
  for (const [k, v] of Object.entries(attributes)) e.setAttribute(k, v);
  if (parent) parent.appendChild(e);
  return e;
}

// The bars of P(y' = k | x) for k = first, first + step, ...
function drawChart(first, step, values, mark, shade) {
  const svg = $('chart');
  svg.replaceChildren();
  if (!values.length) return;
  const W = 640, H = 260, left = 64, right = 24, top = 12, bottom = 40;
  const most = Math.max(...values) || 1;
  const n = values.length, last = first + (n - 1) * step;
  const bar = (W - left - right) / n;
  const xOf = (k) => left + (k - first) / step * bar;
  const yOf = (v) => top + (H - top - bottom) * (1 - v / most);
  if (shade) {
    const lo = Math.max(first, shade[0]), hi = Math.min(last + step - 1, shade[1]);
    if (lo <= hi)
      svgElement('rect', { x: xOf(lo), y: top, width: (hi - lo + 1) / step * bar, height: H - top - bottom, class: 'shade' }, svg);
  }
  const path = [];
  values.forEach((v, j) => {
    const x0 = left + j * bar;
    path.push(`M${x0.toFixed(2)} ${yOf(0).toFixed(2)}V${yOf(v).toFixed(2)}h${Math.max(bar * 0.8, 0.5).toFixed(2)}V${yOf(0).toFixed(2)}`);
  });
  svgElement('path', { d: path.join(''), class: 'bars' }, svg);
  if (mark !== null && mark >= first && mark < last + step) {
    const mx = xOf(mark) + bar * 0.4;
    svgElement('line', { x1: mx, x2: mx, y1: top, y2: H - bottom, class: 'mark' }, svg);
    svgElement('text', { x: mx + 4, y: top + 12, class: 'label' }, svg).textContent = 'y = ' + mark;
  } else if (mark !== null) {  // far out: an arrow at the side it lies on
    const after = mark >= last + step;
    svgElement('text', { x: after ? W - right : left + 4, y: top + 12, class: 'mark-label',
      'text-anchor': after ? 'end' : 'start' }, svg).textContent = after ? `y = ${mark} \u2192` : `\u2190 y = ${mark}`;
  }
  // axes: k below, the probability at the left
  svgElement('line', { x1: left, x2: W - right, y1: H - bottom, y2: H - bottom, class: 'axis' }, svg);
  svgElement('line', { x1: left, x2: left, y1: top, y2: H - bottom, class: 'axis' }, svg);
  const ticks = 6;
  for (let t = 0; t <= ticks; t++) {
    const k = first + Math.round((n - 1) * t / ticks) * step;
    const anchor = t === 0 ? 'start' : t === ticks ? 'end' : 'middle';  // the ends inside the frame
    svgElement('text', { x: Math.min(xOf(k) + bar * 0.4, W - 2), y: H - bottom + 16, class: 'tick', 'text-anchor': anchor }, svg).textContent = k;
  }
  svgElement('text', { x: left - 6, y: top + 8, class: 'tick', 'text-anchor': 'end' }, svg).textContent = values[values.indexOf(most)] ? String(+most.toPrecision(2)) : '';
  svgElement('text', { x: left - 6, y: H - bottom, class: 'tick', 'text-anchor': 'end' }, svg).textContent = '0';
  svgElement('text', { x: (left + W - right) / 2, y: H - 6, class: 'label', 'text-anchor': 'middle' }, svg).textContent = "count k of library 2";
}

// The item's worker: one item at a time; a newer item while one computes
// ends that worker and starts another, so that the page never waits for
// an item it no longer shows.
let itemWorker = null, itemBusy = false, itemSeq = 0;

function startItemWorker() {
  itemWorker = new Worker(workerUrl(['quorvel-glue', 'quorvel-item-worker']));
  const mine = itemWorker;
  itemWorker.onmessage = (event) => {
    if (mine !== itemWorker) return;
    const m = event.data;
    if (m.type === 'ready') {
      if (m.version) $('version').textContent = 'version ' + m.version;
      if (document.body.dataset.ready !== 'true') {
        document.body.dataset.ready = 'true';
        computeItem();
      }
    } else if (m.type === 'item' && m.id === itemSeq) {
      itemBusy = false;
      showItem(m.text);
    }
  };
  postWithWasm(itemWorker, { type: 'init' });
}

function computeItem() {
  if (!itemWorker) return;
  if (itemBusy) {
    itemWorker.terminate();
    startItemWorker();
  }
  itemBusy = true;
  document.body.dataset.itemState = 'busy';
  $('item-status').textContent = 'computing\u2026';
  const fields = Object.fromEntries(ITEM_FIELDS.map((f) => [f, $(f).value]));
  itemWorker.postMessage({ type: 'item', id: ++itemSeq, ...fields, points: CHART_POINTS });
}

function showItem(text) {
  $('item-status').textContent = '';
  for (const f of [...ITEM_FIELDS, 'result']) $(f + '-error').textContent = '';
  for (const f of ITEM_FIELDS) $(f).removeAttribute('aria-invalid');
  for (const id of ['p-lower', 'p-upper', 'p-two-sided', 'interval', 'bounds']) $(id).textContent = '';
  let chart = null, mark = null, shade = null;
  for (const line of text.split('\n')) {
    if (!line) continue;
    const f = line.split('\t');
    if (f[0] === 'error') {
      $(f[1] + '-error').textContent = f[2];
      if (f[1] !== 'result') $(f[1]).setAttribute('aria-invalid', 'true');
    } else if (f[0] === 'chart') {
      chart = { first: +f[1], step: +f[2], values: f.slice(3).map(Number) };
    } else if (f[0] === 'mark') {
      mark = +f[1];
    } else if (f[0] === 'shade') {
      shade = [+f[1], +f[2]];
    } else if (f[0] === 'interval') {
      $('bounds').textContent = f[1];
    } else if (f[0] === 'not_significant') {
      $('interval').textContent = `${f[1]} to ${f[2]}`;
    } else {
      $(f[0].replace(/_/g, '-')).textContent = f[1];
    }
  }
  drawChart(chart ? chart.first : 0, chart ? chart.step : 1, chart ? chart.values : [], mark, shade);
  document.body.dataset.itemState = 'done';
}

// ---- a table

let chosen = [];      // the File objects chosen
let worker = null;
let download = null;  // the object URL of the last result
let running = null;   // the run under way: { files, args, command, label }
let supports = { test: false, bcv: false, groups: false };  // quorvel-table's options beyond the page's first ones

function firstLine(text) {
  for (const line of text.split(/\r?\n/)) if (line && line[0] !== '#') return line;
  return '';
}

// Header fields, unquoted, as a matrix's reader sees them.
function headerFields(line) {
  const sep = line.includes('\t') ? '\t' : ',';
  return line.replace(/^\uFEFF/, '').split(sep).map((s) => s.replace(/^"(.*)"$/, '$1'));
}

async function headText(file) {
  let bytes = new Uint8Array(await file.slice(0, 1 << 16).arrayBuffer());
  if (bytes[0] === 0x1f && bytes[1] === 0x8b) {
    // the start of a gzip file: as much as decompresses from its first 64 KiB
    try {
      const reader = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip')).getReader();
      const got = await reader.read();
      bytes = got.value || new Uint8Array(0);
      reader.cancel().catch(() => {});
    } catch (e) {
      return '';
    }
  }
  return new TextDecoder().decode(bytes);
}

function option(select, value, text) {
  const o = document.createElement('option');
  o.value = value;
  o.textContent = text;
  select.appendChild(o);
}

let matrixChosen = false;  // the file chosen is a count matrix (its columns offered)
let choosing = 0;  // the latest choice: an older one's header read comes too late

async function choose(files) {
  const mine = ++choosing;
  chosen = Array.from(files).slice(0, 2);
  $('table-files').textContent = chosen.length
    ? 'Chosen: ' + chosen.map((f) => `${f.name} (${f.size.toLocaleString('en')} bytes)`).join(', ')
    : '';
  $('join-choice').hidden = chosen.length !== 2;
  $('column-choice').hidden = true;
  matrixChosen = false;
  $('three-columns').textContent = '';
  for (const id of ['group-1', 'group-2']) $(id).replaceChildren();
  clearFieldErrors();
  const first = $('library-1');
  first.replaceChildren();
  if (chosen.length === 2) {
    // which file is library 1: the user's to say
    option(first, '', 'choose the file of library 1');
    chosen.forEach((f, i) => option(first, String(i), `${f.name} (file ${i + 1})`));
  }
  if (chosen.length === 1) {
    const fields = headerFields(firstLine(await headText(chosen[0])));
    if (mine !== choosing) return;
    if (fields.length > 3) {
      // a count matrix: its libraries by name, none chosen (as the command
      // line asks for -columns)
      for (const id of ['column-a', 'column-b', 'group-1', 'group-2']) {
        const select = $(id);
        select.replaceChildren();
        if (id.startsWith('column-'))
          option(select, '', id === 'column-a' ? "choose library 1's column" : "choose library 2's column");
        fields.forEach((name, i) => {
          if (!name || i === 0) return;
          const c = tableArgs.columnChoice(name, i);
          option(select, c.value, c.text);
        });
      }
      matrixChosen = true;
      $('column-choice').hidden = $('table-test').value === 'groups';
    } else if (fields.length === 3) {
      $('three-columns').textContent =
        `Three columns: library 1 is column 2 (${fields[1]}), library 2 column 3 (${fields[2]}).`;
    }
  }
  $('table-run').disabled = chosen.length === 0 || running !== null;
}

// The page's choices, for tableArgs.build; the files in the command
// line's order, library 1 first.
function currentChoice() {
  let files = chosen;
  let unchosen = false;
  if (chosen.length === 2) {
    const first = $('library-1').value;
    if (first === '') unchosen = true;
    else if (first === '1') files = [chosen[1], chosen[0]];
  }
  const placed = fileNames.place(files);
  const options = [];
  for (const extra of document.querySelectorAll('[data-option]'))
    options.push({ option: extra.dataset.option, value: extra.type === 'checkbox' ? extra.checked : extra.value });
  return {
    unchosen,
    placed,
    files: placed.map((p, i) => ({ path: p.path, file: files[i] })),
    columns: $('column-choice').hidden ? null : { a: $('column-a').value, b: $('column-b').value },
    sig: $('table-sig').value,
    n1: $('table-n1').value,
    n2: $('table-n2').value,
    options,
    joinMissing: chosen.length === 2 && $('join-missing').checked,
    round: $('table-round').checked,
    test: supports.test ? $('table-test').value : '',
    bcv: $('table-bcv').value,
    groups: {
      g1: Array.from($('group-1').selectedOptions, (o) => o.value),
      g2: Array.from($('group-2').selectedOptions, (o) => o.value),
      dispersion: $('group-dispersion').value,
      d: $('group-d').value,
    },
  };
}

// The fields of the test chosen: the BCV, or the groups (in place of the
// two libraries' columns).
function showTestFields() {
  const test = $('table-test').value;
  $('bcv-field').hidden = test !== 'negative-binomial';
  $('groups-choice').hidden = test !== 'groups';
  $('group-d-field').hidden = $('group-dispersion').value !== 'given';
  $('column-choice').hidden = !matrixChosen || test === 'groups';
}

const FIELD_ERRORS = ['table-file', 'library-1', 'column-a', 'column-b', 'table-n1', 'table-n2', 'table-bcv',
  'table-sig', 'group-1', 'group-2', 'group-dispersion', 'group-d'];

function clearFieldErrors() {
  for (const id of FIELD_ERRORS) {
    $(id + '-error').textContent = '';
    $(id).removeAttribute('aria-invalid');
  }
}

function showFieldErrors(errors) {
  clearFieldErrors();
  for (const e of errors) {
    if (!$(e.field + '-error').textContent) $(e.field + '-error').textContent = e.message;
    $(e.field).setAttribute('aria-invalid', 'true');
  }
}

function showRows(header, rows) {
  const table = $('table-view');
  const head = table.tHead, body = table.tBodies[0];
  head.replaceChildren();
  const tr = head.insertRow();
  let order = { column: -1, up: true };
  const fill = () => {
    body.replaceChildren();
    for (const r of rows) {
      const row = body.insertRow();
      for (const v of r) row.insertCell().textContent = v;
    }
  };
  header.forEach((name, c) => {
    const th = document.createElement('th');
    th.scope = 'col';
    const b = document.createElement('button');
    b.type = 'button';
    b.textContent = name;
    b.addEventListener('click', () => {
      order = { column: c, up: order.column === c ? !order.up : true };
      const numeric = rows.every((r) => r[c] === 'NA' || !isNaN(+r[c]));
      rows.sort((p, q) => {
        const a = p[c], b2 = q[c];
        let d;
        if (numeric) d = (a === 'NA' ? Infinity : +a) - (b2 === 'NA' ? Infinity : +b2);
        else d = a < b2 ? -1 : a > b2 ? 1 : 0;
        return order.up ? d : -d;
      });
      for (const other of tr.cells) other.removeAttribute('aria-sort');
      th.setAttribute('aria-sort', order.up ? 'ascending' : 'descending');
      fill();
    });
    th.appendChild(b);
    tr.appendChild(th);
  });
  fill();
  $('table-view-box').hidden = false;
}

const KIND_COLOURS = ['rgba(90,90,90,0.45)', '#c0392b', '#1f5fbf', '#c0392b'];

function scatter(canvas, xs, ys, kind, xLabel, yLabel) {
  const ctx = canvas.getContext('2d');
  const W = canvas.width, H = canvas.height, left = 56, right = 12, top = 12, bottom = 44;
  ctx.clearRect(0, 0, W, H);
  let x0 = Infinity, x1 = -Infinity, y0 = Infinity, y1 = -Infinity;
  for (let i = 0; i < xs.length; i++) {
    if (!isFinite(xs[i]) || !isFinite(ys[i])) continue;
    x0 = Math.min(x0, xs[i]); x1 = Math.max(x1, xs[i]);
    y0 = Math.min(y0, ys[i]); y1 = Math.max(y1, ys[i]);
  }
  if (!(x0 <= x1)) return;
  if (x0 === x1) { x0 -= 1; x1 += 1; }
  if (y0 === y1) { y0 -= 1; y1 += 1; }
  const labels = [x0, x1, y0, y1].map((v) => v.toFixed(1).replace(/^-0\.0$/, '0.0'));  // the data's extent
  const padX = (x1 - x0) * 0.04, padY = (y1 - y0) * 0.04;  // no point on the frame
  x0 -= padX; x1 += padX; y0 -= padY; y1 += padY;
  const px = (v) => left + (W - left - right) * (v - x0) / (x1 - x0);
  const py = (v) => top + (H - top - bottom) * (1 - (v - y0) / (y1 - y0));
  ctx.strokeStyle = '#333';
  ctx.strokeRect(left, top, W - left - right, H - top - bottom);
  for (const pass of [0, 1, 2, 3]) {  // the calls drawn over the rest
    ctx.fillStyle = KIND_COLOURS[pass];
    for (let i = 0; i < xs.length; i++)
      if (kind[i] === pass && isFinite(xs[i]) && isFinite(ys[i])) ctx.fillRect(px(xs[i]) - 1.5, py(ys[i]) - 1.5, 3, 3);
  }
  ctx.fillStyle = '#222';
  ctx.font = '13px sans-serif';
  ctx.textAlign = 'center';
  ctx.fillText(xLabel, (left + W - right) / 2, H - 8);
  ctx.fillText(labels[0], px(+labels[0]), H - bottom + 16);
  ctx.fillText(labels[1], px(+labels[1]), H - bottom + 16);
  ctx.textAlign = 'right';
  ctx.fillText(labels[3], left - 4, py(+labels[3]) + 4);
  ctx.fillText(labels[2], left - 4, py(+labels[2]) + 4);
  ctx.save();
  ctx.translate(14, (top + H - bottom) / 2);
  ctx.rotate(-Math.PI / 2);
  ctx.textAlign = 'center';
  ctx.fillText(yLabel, 0, 0);
  ctx.restore();
}

const stages = {};  // ms from the click: where a run's time goes (shown to benchmarks)

function endRun() {
  running = null;
  $('table-run').disabled = chosen.length === 0;
  $('table-cancel').hidden = true;
  $('table-progress').hidden = true;
  $('table-stage').textContent = '';
}

function finished(message) {
  const run = running;
  if (!run) return;
  stages.received = performance.now() - clicked;
  endRun();
  $('table-messages').textContent = pageMessages.lines(message.stderr).join('\n');
  $('table-result-label').textContent = run.label;
  $('table-command').textContent = run.command;
  $('table-command-line').hidden = false;
  const r = message.result;
  if (!r || message.status !== 0 && message.status !== 1) {
    $('table-summary').textContent = 'No table: see the message above.';
    return;
  }
  if (download) URL.revokeObjectURL(download);
  download = URL.createObjectURL(new Blob([r.bytes], { type: 'text/tab-separated-values' }));
  const a = $('download');
  a.href = download;
  a.download = fileNames.downloadName(run.files[0].name);
  a.textContent = `Download the table (${a.download}, ${r.bytes.length.toLocaleString('en')} bytes)`;
  a.hidden = false;
  // The rest in tasks of their own, so that the page answers in between;
  // the summary comes last.
  const later = (fn) => new Promise((resolve) => setTimeout(() => resolve(fn()), 0));
  later(() => {
    stages.download = performance.now() - clicked;
    showRows(r.header, r.shown);
    stages.rows = performance.now() - clicked;
  }).then(() => later(() => {
    $('plots').hidden = false;
    scatter($('ma-plot'), r.a, r.m, r.kind, 'A', 'M');
  })).then(() => later(() => {
    scatter($('volcano'), r.m, r.lp, r.kind, 'M', '\u2212log10 p');
    const counts = [0, 0, 0, 0];
    for (const k of r.kind) counts[k]++;
    const sampled = r.sampled < r.rows ? ` (plots: ${r.sampled.toLocaleString('en')} items spread evenly)` : '';
    const calls = r.header.includes('change')
      ? `; in the plots ${counts[kinds.UP]} up, ${counts[kinds.DOWN]} down`
      : `; in the plots ${counts[kinds.SIGNIFICANT]} with a q-value \u2264 ${kinds.Q_LEVEL}`;
    const summary = $('table-summary');
    summary.dataset.ms = message.ms;
    summary.dataset.timings = JSON.stringify(message.timings);
    summary.dataset.pageMs = performance.now() - clicked;
    summary.dataset.stages = JSON.stringify(stages);
    // the plots' data, for tests that compare them with -plot's
    summary.dataset.plot = JSON.stringify({ a: Array.from(r.a.slice(0, 50)), m: Array.from(r.m.slice(0, 50)),
      lp: Array.from(r.lp.slice(0, 50)), kind: Array.from(r.kind.slice(0, 50)) });
    summary.textContent =
      `${r.rows.toLocaleString('en')} items in ${((performance.now() - clicked) / 1000).toFixed(2)} s${calls}${sampled}.` +
      (message.status ? ' Some items have NA: see the messages above.' : '');
  }));
}

function startWorker() {
  if (worker) return;
  worker = new Worker(workerUrl(['quorvel-glue', 'quorvel-lib', 'quorvel-worker']));
  const mine = worker;
  worker.onmessage = (event) => {
    if (mine !== worker) return;
    const m = event.data;
    if (m.type === 'progress') {
      $('table-progress').value = m.fraction;
      $('table-stage').textContent = m.stage;
    } else if (m.type === 'help') {
      // the choice of test where this quorvel-table has it
      supports = { test: /(^|\s)-test\b/.test(m.text), bcv: /(^|\s)-bcv\b/.test(m.text),
        groups: /(^|\s)-groups\b/.test(m.text) };
      $('test-choice').hidden = !(supports.test && supports.bcv);
      $('groups-test').hidden = $('groups-test').disabled = !supports.groups;
      document.body.dataset.testChoice = String(!$('test-choice').hidden);
    } else {
      finished(m);
    }
  };
  worker.postMessage({ type: 'warm' });
}

// Cancel: the worker ends where it stands, and a fresh one waits for the next run.
function cancelTable() {
  if (!running) return;
  worker.terminate();
  worker = null;
  endRun();
  $('table-summary').textContent = 'Cancelled.';
  startWorker();
}

let clicked = 0;  // when the run was asked for, for the summary's timing

async function runTable() {
  if (!chosen.length || running) return;
  const choice = currentChoice();
  const built = tableArgs.build(choice);
  const errors = built.errors.slice();
  if (choice.unchosen) errors.unshift({ field: 'library-1', message: 'choose which file is library 1' });
  showFieldErrors(errors);
  if (errors.length) return;
  clicked = performance.now();
  // the run's own inputs, for its result whatever is chosen meanwhile
  const files = choice.files.map((f) => ({ path: f.path, name: f.file.name, file: f.file }));
  running = {
    files,
    args: built.args,
    command: tableArgs.commandLine(built.args),
    label: 'The table of ' + files.map((f, i) => (files.length === 2 ? `library ${i + 1}: ` : '') + f.path).join(', ') +
      (choice.test === 'groups' ? ` (group 1: ${choice.groups.g1.join(', ')}; group 2: ${choice.groups.g2.join(', ')})`
        : choice.columns ? ` (library 1: ${choice.columns.a}, library 2: ${choice.columns.b})` : ''),
  };
  $('table-run').disabled = true;
  $('table-cancel').hidden = false;
  $('download').hidden = true;
  $('table-messages').textContent = '';
  $('table-summary').textContent = '';
  $('table-result-label').textContent = '';
  $('table-command-line').hidden = true;
  const bar = $('table-progress');
  bar.hidden = false;
  bar.value = 0;
  const run = running;
  const sent = [];
  for (const f of files) sent.push({ path: f.path, bytes: await f.file.arrayBuffer() });
  if (running !== run) return;  // cancelled while reading
  stages.read = performance.now() - clicked;
  startWorker();
  worker.postMessage({ files: sent, args: built.args }, sent.map((f) => f.bytes));
}

// ---- wiring

function init() {
  $('item-form').addEventListener('submit', (e) => { e.preventDefault(); computeItem(); });
  for (const f of ITEM_FIELDS) $(f).addEventListener('input', computeItem);
  $('table-file').addEventListener('change', (e) => choose(e.target.files));
  const zone = $('drop-zone');
  zone.addEventListener('dragover', (e) => { e.preventDefault(); zone.classList.add('over'); });
  zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    zone.classList.remove('over');
    choose(e.dataTransfer.files);
  });
  $('table-run').addEventListener('click', runTable);
  $('table-cancel').addEventListener('click', cancelTable);
  $('table-test').addEventListener('change', showTestFields);
  $('group-dispersion').addEventListener('change', showTestFields);
  compileWasm().catch(() => null).then((wasm) => {
    compiledWasm = wasm;
    startItemWorker();
    startWorker();
  });
}

init();
