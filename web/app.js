// The page: reads the fields, asks the WebAssembly module (quorvel's own
// library and quorvel-table, built by web/build.sh) for every number, and
// shows what it returns. Nothing is computed here but the places of marks
// in the charts.
'use strict';

const $ = (id) => document.getElementById(id);
const SVG = 'http://www.w3.org/2000/svg';
const ITEM_FIELDS = ['x', 'y', 'n1', 'n2', 'sig'];
const CHART_POINTS = 2000;

let quorvel = null;  // the module on this thread, for the single item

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

function computeItem() {
  if (!quorvel) return;
  const text = quorvel.ccall('quorvel_web_item', 'string',
    ['string', 'string', 'string', 'string', 'string', 'number'],
    [...ITEM_FIELDS.map((f) => $(f).value), CHART_POINTS]);
  for (const f of [...ITEM_FIELDS, 'result']) $(f + '-error').textContent = '';
  for (const f of ITEM_FIELDS) $(f).removeAttribute('aria-invalid');
  for (const id of ['p-lower', 'p-upper', 'p-two-sided', 'interval']) $(id).textContent = '';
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
    } else {
      $(f[0].replace(/_/g, '-')).textContent = f[1];
    }
  }
  drawChart(chart ? chart.first : 0, chart ? chart.step : 1, chart ? chart.values : [], mark, shade);
}

// ---- a table

let chosen = [];      // the File objects chosen
let worker = null;
let download = null;  // the object URL of the last result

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

async function choose(files) {
  chosen = Array.from(files).slice(0, 2);
  $('table-files').textContent = chosen.length
    ? 'Chosen: ' + chosen.map((f) => `${f.name} (${f.size.toLocaleString('en')} bytes)`).join(', ')
    : '';
  $('join-choice').hidden = chosen.length !== 2;
  $('column-choice').hidden = true;
  if (chosen.length === 1) {
    const fields = headerFields(firstLine(await headText(chosen[0])));
    if (fields.length > 3) {
      // a count matrix: its libraries by name, the last two at first
      for (const id of ['column-a', 'column-b']) {
        const select = $(id);
        select.replaceChildren();
        fields.forEach((name, i) => {
          if (!name) return;
          const o = document.createElement('option');
          // by number where a name would not do: a comma, or a number (no header)
          const byNumber = name.includes(',') || /^[0-9]+$/.test(name);
          o.value = byNumber ? String(i + 1) : name;
          o.textContent = byNumber ? `column ${i + 1} (${name})` : name;
          select.appendChild(o);
        });
      }
      $('column-a').selectedIndex = $('column-a').options.length - 2;
      $('column-b').selectedIndex = $('column-b').options.length - 1;
      $('column-choice').hidden = false;
    }
  }
  $('table-run').disabled = chosen.length === 0;
}

// quorvel-table's command line for the page's choices.
function tableArguments() {
  const args = ['-threads', '1'];
  const sig = $('table-sig').value.trim();
  if (sig) args.push('-sig', sig);
  for (const extra of document.querySelectorAll('[data-option]')) {
    const v = extra.type === 'checkbox' ? extra.checked : extra.value.trim();
    if (v === true) args.push(extra.dataset.option);
    else if (v && v !== false) args.push(extra.dataset.option, v);
  }
  const n1 = $('table-n1').value.trim(), n2 = $('table-n2').value.trim();
  if (n1 || n2) args.push('-diff', n1, n2);
  const name = (f) => (f.name.startsWith('-') ? './' + f.name : f.name);
  if (chosen.length === 2) {
    args.push('-join', name(chosen[0]), name(chosen[1]));
    if ($('join-missing').checked) args.push('-join-missing', 'zero');
  } else {
    if (!$('column-choice').hidden) args.push('-columns', $('column-a').value + ',' + $('column-b').value);
    args.push(name(chosen[0]));
  }
  return args;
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

function finished(message) {
  stages.received = performance.now() - clicked;
  $('table-run').disabled = false;
  $('table-progress').hidden = true;
  $('table-stage').textContent = '';
  $('table-messages').textContent = message.stderr.join('\n');
  const r = message.result;
  if (!r || message.status !== 0 && message.status !== 1) {
    $('table-summary').textContent = 'No table: see the message above.';
    return;
  }
  if (download) URL.revokeObjectURL(download);
  download = URL.createObjectURL(new Blob([r.bytes], { type: 'text/tab-separated-values' }));
  const a = $('download');
  const base = (chosen[0] ? chosen[0].name : 'table').replace(/\.b?gz$/, '').replace(/\.[^.]*$/, '');
  a.href = download;
  a.download = base + '.quorvel.tsv';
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
    const volcanoY = Float64Array.from(r.p, (p) => (p > 0 ? -Math.log10(p) : NaN));
    scatter($('volcano'), r.m, volcanoY, r.kind, 'M', '\u2212log10 p');
    const counts = [0, 0, 0, 0];
    for (const k of r.kind) counts[k]++;
    const sampled = r.sampled < r.rows ? ` (plots: ${r.sampled.toLocaleString('en')} items spread evenly)` : '';
    const calls = r.header.includes('change')
      ? `; in the plots ${counts[1]} up, ${counts[2]} down`
      : `; in the plots ${counts[3]} with a q-value \u2264 0.05`;
    $('table-summary').dataset.ms = message.ms;
    $('table-summary').dataset.timings = JSON.stringify(message.timings);
    $('table-summary').dataset.pageMs = performance.now() - clicked;
    $('table-summary').dataset.stages = JSON.stringify(stages);
    $('table-summary').textContent =
      `${r.rows.toLocaleString('en')} items in ${((performance.now() - clicked) / 1000).toFixed(2)} s${calls}${sampled}.` +
      (message.status ? ' Some items have NA: see the messages above.' : '');
  }));
}

function startWorker() {
  if (worker) return;
  const source = $('quorvel-glue').textContent + '\n' + $('quorvel-worker').textContent;
  worker = new Worker(URL.createObjectURL(new Blob([source], { type: 'text/javascript' })));
  worker.onmessage = (event) => {
    const m = event.data;
    if (m.type === 'progress') {
      $('table-progress').value = m.fraction;
      $('table-stage').textContent = m.stage;
    } else {
      finished(m);
    }
  };
  worker.postMessage({ type: 'warm' });
}

let clicked = 0;  // when the run was asked for, for the summary's timing

async function runTable() {
  if (!chosen.length) return;
  clicked = performance.now();
  $('table-run').disabled = true;
  $('download').hidden = true;
  $('table-messages').textContent = '';
  $('table-summary').textContent = '';
  const bar = $('table-progress');
  bar.hidden = false;
  bar.value = 0;
  const files = [];
  for (const f of chosen) files.push({ name: f.name, bytes: await f.arrayBuffer() });
  stages.read = performance.now() - clicked;
  startWorker();
  worker.postMessage({ files, args: tableArguments() }, files.map((f) => f.bytes));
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
  createQuorvel({ noInitialRun: true }).then((m) => {
    quorvel = m;
    document.body.dataset.ready = 'true';
    computeItem();
    startWorker();
  });
}

init();
