#!/usr/bin/env node
// The page's gzip member search (web/lib/gzip_members.js) on random gzip
// files whose members are known: several members with names, comments,
// extra fields and bgzip blocks (some with a wrong size), stored blocks and
// names full of decoy magic bytes 1f 8b 08, zeros after the end; then the
// same files cut inside a member or followed by bytes that are no member.
// The decoder is node's zlib, told to say what the browser's says: the
// bytes are one whole member, end inside it, or go on past its end. Each
// result is compared with what the file was made of (the bytes of its
// members, bgzip's end-of-file warning, quorvel-table's message for the
// cut or the trailing bytes). Then the time per byte on files of growing
// size with many decoys, which should stay flat.
//
// Prints each disagreement (and exits with status 1 after the first 20),
// then the counts and the times.
//
// Usage: node bench/fuzz_gzip_members.js [seconds] [seed]
'use strict';

const zlib = require('zlib');
const path = require('path');
const gzipMembers = require(path.join(__dirname, '..', 'web', 'lib', 'gzip_members.js'));

const seconds = Number(process.argv[2] || 20);
let state = Number(process.argv[3] || 1) >>> 0 || 1;

// xorshift32: a small generator that a seed reproduces
function rand() {
  state ^= state << 13; state >>>= 0;
  state ^= state >>> 17;
  state ^= state << 5; state >>>= 0;
  return state / 4294967296;
}
const below = (n) => Math.floor(rand() * n);

const CRC_TABLE = (() => {
  const t = new Uint32Array(256);
  for (let n = 0; n < 256; n++) {
    let c = n;
    for (let k = 0; k < 8; k++) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    t[n] = c >>> 0;
  }
  return t;
})();
function crc32(b) {
  let c = 0xffffffff;
  for (let i = 0; i < b.length; i++) c = CRC_TABLE[(c ^ b[i]) & 0xff] ^ (c >>> 8);
  return (c ^ 0xffffffff) >>> 0;
}
const le32 = (v) => [v & 0xff, (v >>> 8) & 0xff, (v >>> 16) & 0xff, (v >>> 24) & 0xff];

// One member as the browser's decoder sees it (see gzip_members.js).
let inflateCalls = 0;
function nodeInflate(view) {
  inflateCalls++;
  const b = Buffer.from(view.buffer, view.byteOffset, view.length);
  if (b.length < 10) {
    if (b.length >= 1 && b[0] !== 0x1f) return { kind: 'bad', why: 'incorrect header check' };
    if (b.length >= 2 && b[1] !== 0x8b) return { kind: 'bad', why: 'incorrect header check' };
    return { kind: 'short' };
  }
  if (b[0] !== 0x1f || b[1] !== 0x8b) return { kind: 'bad', why: 'incorrect header check' };
  if (b[2] !== 8) return { kind: 'bad', why: 'unknown compression method' };
  const flags = b[3];
  let at = 10;
  if (flags & 4) {
    if (at + 2 > b.length) return { kind: 'short' };
    at += 2 + (b[at] | (b[at + 1] << 8));
  }
  for (const bit of [8, 16]) {
    if (!(flags & bit)) continue;
    while (at < b.length && b[at] !== 0) at++;
    at++;
  }
  if (flags & 2) at += 2;
  if (at > b.length) return { kind: 'short' };
  let out, used;
  try {
    const r = zlib.inflateRawSync(b.subarray(at), { info: true });
    out = r.buffer;
    used = r.engine.bytesWritten;
  } catch (e) {
    if (e.code === 'Z_BUF_ERROR') return { kind: 'short' };
    return { kind: 'bad', why: e.message };
  }
  const tail = at + used;
  if (tail + 8 > b.length) return { kind: 'short' };
  const crc = (b[tail] | (b[tail + 1] << 8) | (b[tail + 2] << 16) | (b[tail + 3] << 24)) >>> 0;
  const size = (b[tail + 4] | (b[tail + 5] << 8) | (b[tail + 6] << 16) | (b[tail + 7] << 24)) >>> 0;
  if (crc !== crc32(out)) return { kind: 'bad', why: 'incorrect data check' };
  if (size !== (out.length >>> 0)) return { kind: 'bad', why: 'incorrect length check' };
  if (tail + 8 < b.length) return { kind: 'past' };
  return { kind: 'ok', bytes: new Uint8Array(out) };
}

const DECOY = [0x1f, 0x8b, 0x08];
// Content with decoys and zeros in it, sometimes empty.
function content() {
  const n = below(4) === 0 ? 0 : below(3000);
  const c = new Uint8Array(n);
  const kind = below(3);
  for (let i = 0; i < n; i++) c[i] = kind === 0 ? below(256) : kind === 1 ? 97 + below(4) : 0;
  for (let d = below(8); d > 0 && n >= 3; d--) c.set(DECOY, below(n - 2));
  return c;
}
// A zero-terminated field of decoys and letters.
function field() {
  const f = [];
  for (let i = below(12); i > 0; i--) f.push(...(below(2) ? DECOY : [65 + below(26)]));
  f.push(0);
  return f;
}

// A member: { bytes, bgzf (a bgzip block whose size field is right) }.
function member(data, level = below(10)) {
  const body = zlib.deflateRawSync(data, { level });
  const bgzipBlock = below(3) === 0;
  let flags = 0;
  const extra = [];
  if (bgzipBlock || below(4) === 0) {
    flags |= 4;
    if (below(2)) extra.push(0x41, 0x42, 3, 0, ...DECOY);  // another subfield first
    if (bgzipBlock) extra.push(66, 67, 2, 0, 0, 0);  // BSIZE filled in below
  }
  const name = below(3) === 0 ? field() : null;
  const comment = below(4) === 0 ? field() : null;
  if (name) flags |= 8;
  if (comment) flags |= 16;
  const head = [0x1f, 0x8b, 8, flags, 0, 0, 0, 0, 0, 255];
  if (flags & 4) head.push(extra.length & 0xff, extra.length >> 8, ...extra);
  if (name) head.push(...name);
  if (comment) head.push(...comment);
  const bytes = new Uint8Array(head.length + body.length + 8);
  bytes.set(head, 0);
  bytes.set(body, head.length);
  bytes.set([...le32(crc32(data)), ...le32(data.length)], head.length + body.length);
  let bgzf = false;
  if (bgzipBlock) {
    const bsizeAt = 12 + extra.length - 2;
    const wrong = below(4) === 0;
    const bsize = bytes.length - 1 + (wrong ? 1 + below(20) : 0);
    if (bsize <= 0xffff) {
      bytes[bsizeAt] = bsize & 0xff;
      bytes[bsizeAt + 1] = bsize >> 8;
      bgzf = !wrong;
    }
  }
  return { bytes, bgzf };
}

function concat(parts) {
  const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let k = 0;
  for (const p of parts) { out.set(p, k); k += p.length; }
  return out;
}

// A file of random members: { file, members, contents, bgzfAll, lastEmpty, starts }.
function randomFile() {
  const n = 1 + below(6);
  const members = [], contents = [], starts = [];
  let size = 0, bgzfAll = true;
  for (let i = 0; i < n; i++) {
    const c = content();
    const m = member(c);
    starts.push(size);
    size += m.bytes.length;
    members.push(m.bytes);
    contents.push(c);
    bgzfAll = bgzfAll && m.bgzf;
  }
  const zeros = below(3) === 0 ? new Uint8Array(1 + below(30)) : new Uint8Array(0);
  return {
    file: concat([...members, zeros]), members, contents, starts, size, bgzfAll,
    lastEmpty: contents[n - 1].length === 0, padded: zeros.length > 0,
  };
}

const same = (a, b) => a.length === b.length && a.every((v, i) => v === b[i]);
let failures = 0;
function disagree(what, f) {
  failures++;
  console.log(`disagrees: ${what} (${f.members.length} members, ${f.file.length} bytes)`);
  if (failures >= 20) process.exit(1);
}

async function expectMessage(bytes, want, what, f) {
  try {
    await gzipMembers.gunzip(bytes, nodeInflate);
    disagree(`${what}: no error, expected "${want}"`, f);
  } catch (e) {
    if (e.message !== want) disagree(`${what}: "${e.message}", expected "${want}"`, f);
  }
}

async function fuzz() {
  const until = Date.now() + seconds * 1000;
  let files = 0, cut = 0, trailing = 0;
  while (Date.now() < until) {
    const f = randomFile();
    files++;
    // The whole file: its members' bytes, and the warning where every
    // member is a bgzip block and the last is not bgzip's empty one.
    try {
      const r = await gzipMembers.gunzip(f.file, nodeInflate);
      if (!same(r.bytes, concat(f.contents))) disagree('the bytes differ', f);
      const warn = f.bgzfAll && !f.lastEmpty;
      if ((r.warnings.length === 1) !== warn) disagree(`warnings ${JSON.stringify(r.warnings)}`, f);
    } catch (e) {
      disagree(`whole file: ${e.message}`, f);
    }
    // Cut inside a member (at least its first byte and its trailer's
    // last byte apart, and not where only zeros would remain of it).
    const i = below(f.members.length);
    const start = f.starts[i], len = f.members[i].length;
    const end = start + 1 + below(len - 1);
    let z = end;
    while (z > start && f.file[z - 1] === 0) z--;
    if (z > start + 3) {
      cut++;
      await expectMessage(f.file.subarray(0, end),
        `truncated gzip data: the file ends inside member ${i + 1}`, `cut at ${end}`, f);
    }
    // Bytes after the last member that are no member (not a magic, not
    // all zeros).
    if (!f.padded) {
      const junk = new Uint8Array(1 + below(40)).map(() => below(256));
      if (junk[0] !== 0x1f && junk.some((v) => v !== 0)) {
        trailing++;
        await expectMessage(concat([f.file, junk]),
          `data after the end of the gzip stream (at byte ${f.size})`, 'trailing bytes', f);
      }
    }
  }
  console.log(`${files} files, ${cut} cut inside a member, ${trailing} with trailing bytes: ` +
    `${failures} disagreements`);
}

// Files of one stored member after another (level 0: the decoys stay in
// the compressed bytes), each holding decoys every few bytes: the time per
// byte of the whole search, and the decoder's calls per member (about
// log2 of the places where a member could start).
async function timing() {
  for (const n of [10, 100, 1000]) {
    const parts = [];
    for (let i = 0; i < n; i++) {
      const c = new Uint8Array(1000);
      for (let k = 0; k + 3 <= c.length; k += 7) c.set(DECOY, k);
      parts.push(member(c, 0).bytes);
    }
    const file = concat(parts);
    inflateCalls = 0;
    const t0 = process.hrtime.bigint();
    await gzipMembers.gunzip(file, nodeInflate);
    const s = Number(process.hrtime.bigint() - t0) / 1e9;
    console.log(`${n} members, ${file.length} bytes: ${(s / file.length * 1e9).toFixed(1)} ns a byte, ` +
      `${(inflateCalls / n).toFixed(1)} decoder calls a member`);
  }
}

fuzz().then(timing).then(() => process.exit(failures ? 1 : 0), (e) => {
  console.log(e.stack);
  process.exit(1);
});
