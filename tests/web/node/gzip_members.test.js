// The page's search for the ends of gzip members. The decoder is node's
// zlib behind a stand-in that knows where each member of the test file
// ends (as the browser's decoder tells: too early, too late, right) and
// counts what it is asked to inflate, so that the search's cost is seen.
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const zlib = require('node:zlib');
const gzipMembers = require('../../../web/lib/gzip_members.js');

// A file of members: its bytes and the stand-in decoder.
function file(pieces) {
  const members = [];
  let at = 0;
  for (const p of pieces) {
    if (p.member) members.push({ start: at, end: p.truncated ? Infinity : at + p.bytes.length });
    at += p.bytes.length;
  }
  const b = new Uint8Array(Buffer.concat(pieces.map((p) => p.bytes)));
  const cost = { tries: 0, bytes: 0 };
  const inflate = async (view) => {
    cost.tries++;
    const at = view.byteOffset, p = at + view.length;
    const m = members.find((x) => x.start === at);
    if (!m) return { kind: 'bad', why: 'incorrect header check' };
    cost.bytes += Math.min(p, m.end) - at;  // the decoder stops at a member's end
    if (p < m.end) return { kind: 'short' };
    if (p > m.end) return { kind: 'past' };
    try {
      return { kind: 'ok', bytes: new Uint8Array(zlib.gunzipSync(view)) };
    } catch (e) {
      return { kind: 'bad', why: e.message };
    }
  };
  return { b, inflate, cost };
}

const member = (text, options) => ({ member: true, bytes: zlib.gzipSync(Buffer.from(text, 'latin1'), options) });
const other = (bytes) => ({ member: false, bytes: Buffer.from(bytes) });

// A bgzip block: the BC field states the member's size.
function bgzfBlock(text) {
  const data = zlib.deflateRawSync(Buffer.from(text));
  const header = Buffer.from([0x1f, 0x8b, 8, 4, 0, 0, 0, 0, 0, 0xff, 6, 0, 66, 67, 2, 0, 0, 0]);
  const trailer = Buffer.alloc(8);
  trailer.writeUInt32LE(zlib.crc32(Buffer.from(text)), 0);
  trailer.writeUInt32LE(Buffer.byteLength(text), 4);
  const bytes = Buffer.concat([header, data, trailer]);
  bytes.writeUInt16LE(bytes.length - 1, 16);
  return { member: true, bytes };
}
const text = (b) => Buffer.from(b).toString('latin1');

test('members one after another, and zeros after them', async () => {
  const f = file([member('id\tx\ty\n'), member('a\t1\t2\n'), member('b\t3\t4\n'), other([0, 0, 0])]);
  const got = await gzipMembers.gunzip(f.b, f.inflate);
  assert.strictEqual(text(got.bytes), 'id\tx\ty\na\t1\t2\nb\t3\t4\n');
  assert.deepStrictEqual(got.warnings, []);
});

test('a member whose data hold the magic bytes everywhere: tries grow as their logarithm', async () => {
  // stored blocks (level 0) of identifiers that hold 1f 8b 08: a place
  // where a member could start every 16 bytes, about 26,000 of them
  const lines = [];
  for (let i = 0, length = 0; length < 420000; i++) {
    lines.push(`g\x1f\x8b\x08${String(i).padStart(6, '0')}\t1\t2\n`);
    length += lines[i].length;
  }
  const f = file([member(lines.join(''), { level: 0 }), member('tail\t1\t1\n')]);
  const got = await gzipMembers.gunzip(f.b, f.inflate);
  assert.strictEqual(text(got.bytes), lines.join('') + 'tail\t1\t1\n');
  assert.ok(f.cost.tries < 40, `${f.cost.tries} tries`);
  assert.ok(f.cost.bytes < 40 * f.b.length, `${f.cost.bytes} bytes inflated for ${f.b.length}`);
});

test('many small members: each costs about its own size', async () => {
  const pieces = [];
  let want = '';
  for (let i = 0; i < 300; i++) { pieces.push(member(`g${i}\t${i}\t${2 * i}\n`)); want += `g${i}\t${i}\t${2 * i}\n`; }
  const f = file(pieces);
  const got = await gzipMembers.gunzip(f.b, f.inflate);
  assert.strictEqual(text(got.bytes), want);
  assert.ok(f.cost.bytes < 30 * f.b.length, `${f.cost.bytes} bytes inflated for ${f.b.length}`);
});

test('bgzip: the end-of-file block, or a warning that the file may be cut short', async () => {
  const eof = bgzfBlock('');
  assert.strictEqual(eof.bytes.length, 28);
  const whole = file([bgzfBlock('id\tx\ty\n'), bgzfBlock('a\t1\t2\n'), eof]);
  const got = await gzipMembers.gunzip(whole.b, whole.inflate);
  assert.strictEqual(text(got.bytes), 'id\tx\ty\na\t1\t2\n');
  assert.deepStrictEqual(got.warnings, []);
  const cut = file([bgzfBlock('id\tx\ty\n'), bgzfBlock('a\t1\t2\n')]);
  const short = await gzipMembers.gunzip(cut.b, cut.inflate);
  assert.strictEqual(text(short.bytes), 'id\tx\ty\na\t1\t2\n');
  assert.deepStrictEqual(short.warnings, [gzipMembers.EOF_WARNING]);
  assert.match(gzipMembers.EOF_WARNING, /^the bgzip data end without bgzip's end-of-file block: the file may be truncated/);
  // plain gzip has no such block: no warning
  const plain = file([member('a\t1\t2\n')]);
  assert.deepStrictEqual((await gzipMembers.gunzip(plain.b, plain.inflate)).warnings, []);
});

test('faults named as quorvel-table names them', async () => {
  const first = member('id\tx\ty\n');
  const damaged = Buffer.from(first.bytes);
  damaged[damaged.length - 6] ^= 0xff;  // the CRC
  const cases = [
    [[first, other('junk\n')], `data after the end of the gzip stream (at byte ${first.bytes.length})`],
    [[{ member: true, bytes: damaged }], 'gzip checksum mismatch: the data are damaged'],
    [[first, { member: true, bytes: damaged }], 'gzip checksum mismatch in member 2: the data are damaged'],
    [[first, { member: true, truncated: true, bytes: first.bytes.subarray(0, 15) }], 'truncated gzip data: the file ends inside member 2'],
  ];
  for (const [pieces, message] of cases) {
    const f = file(pieces);
    await assert.rejects(gzipMembers.gunzip(f.b, f.inflate), { message });
  }
});
