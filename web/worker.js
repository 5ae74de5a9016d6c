// The table's worker: runs quorvel-table's own main (compiled to
// WebAssembly, createQuorvel above this text) on the chosen files in the
// module's in-memory file system, so the page's download is what
// quorvel-table writes. Each run gets a fresh module: main runs once.
'use strict';

const ROWS_SHOWN = 100;      // rows of the result sent for the sortable view
const POINTS_DRAWN = 20000;  // rows, evenly spaced, sent for the plots

function progress(stage, fraction) {
  postMessage({ type: 'progress', stage, fraction });
}

function isGzip(bytes) {
  return bytes.length >= 2 && bytes[0] === 0x1f && bytes[1] === 0x8b;
}

// The browser's own gzip decoder (DecompressionStream) reads one member;
// quorvel-table reads files of many, as bgzip and `cat a.gz b.gz` write them.
async function gunzipMember(bytes) {
  const stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
  return new Uint8Array(await new Response(stream).arrayBuffer());
}

// The size of the bgzip member at `at` (its header's BC field), or 0.
function bgzfSize(b, at) {
  if (b.length - at < 18 || b[at] !== 0x1f || b[at + 1] !== 0x8b || b[at + 2] !== 8 || !(b[at + 3] & 4)) return 0;
  const xlen = b[at + 10] | (b[at + 11] << 8);
  for (let i = at + 12; i + 4 <= at + 12 + xlen && i + 4 <= b.length;) {
    const slen = b[i + 2] | (b[i + 3] << 8);
    if (b[i] === 66 && b[i + 1] === 67 && slen === 2) return (b[i + 4] | (b[i + 5] << 8)) + 1;
    i += 4 + slen;
  }
  return 0;
}

// Members one after another. A member's end is not in its header (except
// bgzip's): it is the first place after which a member starts (or the data
// end) such that the bytes before it decompress as one member.
async function gunzip(b) {
  const end = b.length;
  let zeros = end;  // zeros after the last member end the data
  while (zeros > 0 && b[zeros - 1] === 0) zeros--;
  const parts = [];
  let at = 0;
  while (at < end && !(at >= zeros && at > 0)) {
    const size = bgzfSize(b, at);
    if (size >= 26 && at + size <= end) {
      parts.push(gunzipMember(b.subarray(at, at + size)));
      at += size;
      continue;
    }
    let done = false;
    for (let next = at + 18; next <= end && !done; next++) {
      if (next < zeros && !(b[next] === 0x1f && b[next + 1] === 0x8b && b[next + 2] === 8)) continue;
      try {
        parts.push(Promise.resolve(await gunzipMember(b.subarray(at, next))));
        at = next;
        done = true;
      } catch (e) {
        // not the end of this member: a later place is
      }
    }
    if (!done) throw new Error(at === 0 ? 'not a valid gzip file' : 'damaged or truncated gzip data');
  }
  const pieces = await Promise.all(parts);
  const out = new Uint8Array(pieces.reduce((n, p) => n + p.length, 0));
  let k = 0;
  for (const p of pieces) {
    out.set(p, k);
    k += p.length;
  }
  return out;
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
// coordinates from the module (the same as quorvel-table -plot draws).
function summarise(module, out, n1, n2, items) {
  const decoder = new TextDecoder();
  const step = Math.max(1, Math.ceil(items / POINTS_DRAWN));
  let end = out.indexOf(10);
  const header = decoder.decode(out.subarray(0, end)).split('\t');
  const shown = [];
  const sampled = [];
  let rows = 0;
  for (let start = end + 1; start < out.length; start = end + 1, rows++) {
    end = out.indexOf(10, start);
    if (rows < ROWS_SHOWN || rows % step === 0) {
      const fields = decoder.decode(out.subarray(start, end)).split('\t');
      if (rows < ROWS_SHOWN) shown.push(fields);
      if (rows % step === 0) sampled.push(fields);
    }
  }
  const col = (name) => header.indexOf(name);
  const ix = col('x'), iy = col('y'), ip = col('p_two_sided'), iq = col('q_value'),
    ic = col('change');
  const a = new Float64Array(sampled.length), m = new Float64Array(sampled.length);
  const p = new Float64Array(sampled.length), kind = new Uint8Array(sampled.length);
  const room = module._malloc(16);
  for (let j = 0; j < sampled.length; j++) {
    const f = sampled[j];
    module._quorvel_web_am(+f[ix], +f[iy], n1, n2, room);
    a[j] = module.HEAPF64[room >> 3];
    m[j] = module.HEAPF64[(room >> 3) + 1];
    p[j] = f[ip] === 'NA' ? NaN : +f[ip];
    // 0 none, 1 up, 2 down, 3 q-value <= 0.05 (without -sig), as -plot colours them
    if (ic >= 0) kind[j] = f[ic] === 'up' ? 1 : f[ic] === 'down' ? 2 : 0;
    else kind[j] = f[iq] !== 'NA' && +f[iq] <= 0.05 ? 3 : 0;
  }
  module._free(room);
  return { header, shown, rows, a, m, p, kind, step };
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

async function run(message) {
  const started = performance.now();
  progress('reading', 0);
  const files = [];
  let lines = 0;
  for (const f of message.files) {
    let bytes = new Uint8Array(f.bytes);
    if (isGzip(bytes)) {
      progress('decompressing ' + f.name, 0.02);
      try {
        bytes = await gunzip(bytes);
      } catch (e) {
        postMessage({ type: 'done', status: 1, stderr: ['quorvel-table: ' + f.name + ': ' + e.message], ms: 0 });
        return;
      }
    }
    lines += estimateLines(bytes);
    files.push({ name: f.name, bytes });
  }
  const stderr = [];
  const timings = { read: performance.now() - started };
  let n1 = 0, n2 = 0;
  const wasm = await compiledModule();
  const module = await createQuorvel({
    noInitialRun: true,
    instantiateWasm: wasm ? (imports, receive) => {
      WebAssembly.instantiate(wasm, imports).then((instance) => receive(instance, wasm));
      return {};
    } : undefined,
    print: () => {},
    printErr: (text) => {
      stderr.push(text);
      const sizes = /library sizes n1 = (\d+), n2 = (\d+)/.exec(text);
      if (sizes) {
        n1 = +sizes[1];
        n2 = +sizes[2];
        progress('computing', 0.3);
      }
    },
  });
  timings.instantiate = performance.now() - started;
  const FS = module.FS;
  FS.mkdir('/data');
  FS.chdir('/data');
  for (const f of files) FS.writeFile(f.name, f.bytes);
  files.length = 0;
  // Standard output on fd 1 (the first one free once closed), its bytes
  // kept as written: a growing in-memory file would be copied over and over.
  FS.close(FS.getStream(1));
  const out = FS.open('/output.tsv', 'w');
  if (out.fd !== 1) throw new Error('standard output is not fd 1');
  const chunks = [];
  let written = 0;
  const batches = Math.max(1, Math.ceil(lines / 65536));
  out.stream_ops = Object.assign({}, out.stream_ops, {
    write(stream, buffer, offset, length) {
      chunks.push(new Uint8Array(buffer.buffer, buffer.byteOffset + offset, length).slice());
      written += length;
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
      result = summarise(module, bytes, n1, n2, lines);
      timings.summarise = performance.now() - started;
      result.bytes = bytes;
    }
  }
  const transfer = result ? [result.bytes.buffer, result.a.buffer, result.m.buffer, result.p.buffer, result.kind.buffer] : [];
  postMessage({ type: 'done', status, stderr, ms, result, n1, n2, timings }, transfer);
}

onmessage = (event) => {
  if (event.data.type === 'warm') {  // compile while the user chooses a file
    compiledModule();
    return;
  }
  run(event.data).catch((e) => postMessage({ type: 'done', status: 1, stderr: ['quorvel-table: ' + e], ms: 0 }));
};
