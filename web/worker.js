// The table's worker: runs quorvel-table's own main (compiled to
// WebAssembly, createQuorvel above this text) on the chosen files in the
// module's in-memory file system, so the page's download is what
// quorvel-table writes. Each run gets a fresh module: main runs once.
// gzip is inflated here first (gzipMembers, above: the module has no
// zlib). The page cancels a run by ending this worker.
'use strict';

const ROWS_SHOWN = 100;      // rows of the result sent for the sortable view
const POINTS_DRAWN = 20000;  // rows, evenly spaced, sent for the plots

let quiet = false;  // a warming run reports nothing

function progress(stage, fraction) {
  if (!quiet) postMessage({ type: 'progress', stage, fraction });
}

// About how many lines: those of the first 64 KiB, scaled to the whole
// (for the progress bar and the plots' sampling; the rows are counted later).
function estimateLines(bytes) {
  const head = Math.min(bytes.length, 1 << 16);
  let n = 0;
  for (let i = bytes.indexOf(10); i >= 0 && i < head; i = bytes.indexOf(10, i + 1)) n++;
  return head ? Math.ceil((n + 1) * bytes.length / head) : 0;
}

// The first rows, and every k-th row for the plots, with the MA plot's
// coordinates from the module: quorvel-table -plot's own item_am, at the
// sizes in use (the column totals, -diff's or -norm's effective sizes),
// so that the page's MA plot is -plot's: A the log2 of the arithmetic mean
// of the two counts per million (not log2_mean_cpm, a geometric mean).
// The volcano's height is the table's log10_p (p_two_sided stops at the
// smallest double, about 5e-324, and so near 323).
function summarise(module, out, size1, size2, rows) {
  const decoder = new TextDecoder();
  const fields = (start, end) => decoder.decode(out.subarray(start, end)).split('\t');
  const headerEnd = out.indexOf(10);
  const header = fields(0, headerEnd);
  const shown = [];
  for (let start = headerEnd + 1; shown.length < Math.min(rows, ROWS_SHOWN); start = out.indexOf(10, start) + 1)
    shown.push(fields(start, out.indexOf(10, start)));
  // For the plots every row, or the rows that start after evenly spaced
  // places of the output (rows differ little in length).
  const sampled = [];
  if (rows <= POINTS_DRAWN) {
    for (let start = headerEnd + 1; start < out.length; start = out.indexOf(10, start) + 1)
      sampled.push(fields(start, out.indexOf(10, start)));
  } else {
    const body = out.length - headerEnd - 1;
    for (let j = 0; j < POINTS_DRAWN; j++) {
      const start = j === 0 ? headerEnd + 1 : out.indexOf(10, headerEnd + Math.floor(j * body / POINTS_DRAWN)) + 1;
      sampled.push(fields(start, out.indexOf(10, start)));
    }
  }
  const col = (name) => header.indexOf(name);
  const ix = col('x'), iy = col('y'), il = col('log10_p'), iq = col('q_value'), ic = col('change');
  const a = new Float64Array(sampled.length), m = new Float64Array(sampled.length);
  const lp = new Float64Array(sampled.length), kind = new Uint8Array(sampled.length);
  const room = module._malloc(16);
  for (let j = 0; j < sampled.length; j++) {
    const f = sampled[j];
    module._quorvel_web_am(+f[ix], +f[iy], size1, size2, room);
    a[j] = module.HEAPF64[room >> 3];
    m[j] = module.HEAPF64[(room >> 3) + 1];
    lp[j] = il < 0 || f[il] === 'NA' ? NaN : -f[il];
    kind[j] = kinds.kindOf(ic >= 0 ? f[ic] : undefined, iq >= 0 ? f[iq] : undefined);
  }
  module._free(room);
  return { header, shown, rows, a, m, lp, kind, sampled: sampled.length };
}

// The module compiled once for all runs, so that every run after the
// first has the engine's optimised code at once. Its bytes are the ones
// embedded in createQuorvel (the page's single file holds no other copy).
let compiled = null;
async function compiledModule() {
  if (!compiled) {
    const embedded = /data:application\/octet-stream;base64,([A-Za-z0-9+/=]+)"/.exec(createQuorvel.toString());
    if (!embedded) return null;
    const text = atob(embedded[1]);
    const bytes = new Uint8Array(text.length);
    for (let i = 0; i < text.length; i++) bytes[i] = text.charCodeAt(i);
    compiled = await WebAssembly.compile(bytes);
  }
  return compiled;
}

// A fresh instance of the module on the compiled code, its output lines
// handed to print and printErr.
async function newModule(print, printErr) {
  const wasm = await compiledModule();
  return createQuorvel({
    noInitialRun: true,
    instantiateWasm: wasm ? (imports, receive) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    } : undefined,
    print,
    printErr,
  });
}

async function run(message) {
  const started = performance.now();
  progress('reading', 0);
  const files = [];
  const stderr = [];
  let lines = 0;
  for (const f of message.files) {
    let bytes = new Uint8Array(f.bytes);
    if (gzipMembers.isGzip(bytes)) {
      progress('decompressing ' + f.path, 0.02);
      try {
        const got = await gzipMembers.gunzip(bytes, gzipMembers.browserInflate);
        bytes = got.bytes;
        for (const w of got.warnings) stderr.push(`quorvel-table: ${f.path}: warning: ${w}`);
      } catch (e) {
        if (!quiet) postMessage({ type: 'done', status: 1, stderr: [...stderr, `quorvel-table: ${f.path}: ${e.message}`], ms: 0 });
        return;
      }
    }
    lines += estimateLines(bytes);
    files.push({ path: f.path, bytes });
  }
  const timings = { read: performance.now() - started };
  let size1 = 0, size2 = 0;
  const module = await newModule(() => {}, (text) => {
    stderr.push(text);
    // the sizes in use, as -plot takes them: n1 and n2, or -norm's
    // effective sizes (which come after them)
    const sizes = /library sizes n1 = (\d+), n2 = (\d+)/.exec(text) ||
      /effective sizes size1 = ([0-9.e+-]+), size2 = ([0-9.e+-]+)/.exec(text);
    if (sizes) {
      size1 = +sizes[1];
      size2 = +sizes[2];
      progress('computing', 0.3);
    }
  });
  timings.instantiate = performance.now() - started;
  const FS = module.FS;
  FS.mkdir('/data');
  FS.chdir('/data');
  for (const dir of fileNames.folders(files)) FS.mkdir(dir);
  for (const f of files) FS.writeFile(f.path, f.bytes);
  files.length = 0;
  // Standard output on fd 1 (the first one free once closed), its bytes
  // kept as written: a growing in-memory file would be copied over and over.
  FS.close(FS.getStream(1));
  const out = FS.open('/output.tsv', 'w');
  if (out.fd !== 1) throw new Error('standard output is not fd 1');
  const chunks = [];
  let written = 0, lineEnds = 0;
  const batches = Math.max(1, Math.ceil(lines / 65536));
  out.stream_ops = Object.assign({}, out.stream_ops, {
    write(stream, buffer, offset, length) {
      chunks.push(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      written += length;
      lineEnds += module._quorvel_web_count_lines(buffer.byteOffset + offset, length);
      progress('writing', 0.6 + 0.4 * Math.min(1, chunks.length / (batches + 1)));
      return length;
    },
  });
  const args = message.args;
  timings.files = performance.now() - started;
  let status;
  try {
    status = module.callMain(args);
  } catch (e) {
    stderr.push('quorvel-table: ' + e);
    status = 1;
  }
  const ms = performance.now() - started;
  let result = null;
  if (status === 0 || status === 1) {
    const bytes = new Uint8Array(written);
    for (let i = 0, at = 0; i < chunks.length; at += chunks[i].length, i++) bytes.set(chunks[i], at);
    chunks.length = 0;
    if (bytes.length > 0) {
      progress('summarising', 1);
      timings.main = performance.now() - started;
      result = summarise(module, bytes, size1, size2, Math.max(0, lineEnds - 1));
      timings.summarise = performance.now() - started;
      result.bytes = bytes;
    }
  }
  const transfer = result ? [result.bytes.buffer, result.a.buffer, result.m.buffer, result.lp.buffer, result.kind.buffer] : [];
  if (!quiet) postMessage({ type: 'done', status, stderr, ms, result, timings }, transfer);
}

// A small table run once at load, so that the engine has optimised the
// hot code (shared through the compiled module) before the user's table.
function warmTable() {
  const lines = ['id\tx\ty'];
  for (let i = 0; i < 50000; i++) lines.push(`i${i}\t${(i * 7919) % 97}\t${(i * 104729) % 89}`);
  return new TextEncoder().encode(lines.join('\n') + '\n').buffer;
}

// quorvel-table's help, for the options the page offers only where this
// build has them.
async function helpText() {
  const lines = [];
  const module = await newModule((text) => lines.push(text), (text) => lines.push(text));
  try {
    module.callMain(['-h']);
  } catch (e) {
    // the help is all that is wanted
  }
  return lines.join('\n');
}

let queue = Promise.resolve();  // one run at a time

onmessage = (event) => {
  if (event.data.type === 'warm') {  // while the user chooses a file
    queue = queue.then(async () => {
      try {
        postMessage({ type: 'help', text: await helpText() });
      } catch (e) {
        postMessage({ type: 'help', text: '' });
      }
      quiet = true;
      try {
        await run({ files: [{ path: 'warm.tsv', bytes: warmTable() }], args: ['-threads', '1', '-sig', '0.01', 'warm.tsv'] });
      } catch (e) {
        // only a warm-up: the user's run reports its own failure
      }
      quiet = false;
    });
    return;
  }
  queue = queue.then(() => run(event.data)).catch((e) => postMessage({ type: 'done', status: 1, stderr: ['quorvel-table: ' + e], ms: 0 }));
};
