// gzip input on the page: the browser's decoder (DecompressionStream)
// inflates one member at a time, and this finds where each member ends.
// A member's end is not in its header (bgzip's blocks aside, which state
// their size): it is the one place p such that the bytes from the member's
// start to p inflate as one whole member. The decoder tells the three
// cases apart (p too early: the data end inside the member; p too late:
// bytes follow the member's end; p right), so the end is found by binary
// search: first among the places where another member could start (its
// magic bytes 1f 8b 08, the zeros some tools pad with, the end), then,
// where bytes that are no member follow, among all bytes. Each try inflates
// at most the member once, so a file takes about log2(places) times its
// inflation, whatever its bytes hold.
//
// The messages are those of quorvel-table for the same faults.
'use strict';

const gzipMembers = (() => {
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

  // What the decoder's complaint means, in quorvel-table's words; `member`
  // counts the members before this one.
  function damage(why, member) {
    const where = member ? ` in member ${member + 1}` : '';
    if (why === 'incorrect data check') return `gzip checksum mismatch${where}: the data are damaged`;
    if (why === 'incorrect length check') return `gzip length mismatch${where}: the data are damaged`;
    if (/header|method|flags/.test(why)) return member ? `a damaged gzip header${where}` : `not a valid gzip file (${why})`;
    return `damaged compressed data${where} (${why})`;
  }

  const truncated = (member) => `truncated gzip data: the file ends inside member ${member + 1}`;
  const trailing = (at) => `data after the end of the gzip stream (at byte ${at})`;
  // The command line's words for it (quorvel-table never sees the page's
  // compressed bytes, so the page says it in the same words).
  const EOF_WARNING = "the bgzip data end without bgzip's end-of-file block: the file may be " +
    'truncated (a killed bgzip, an interrupted copy): compare it with its source, or compress it again';

  // inflate(view) -> Promise of { kind: 'ok', bytes } | { kind: 'short' }
  // (the data end inside the member) | { kind: 'past' } (bytes after its
  // end) | { kind: 'bad', why } (damaged). Returns { bytes, warnings };
  // throws an Error with quorvel-table's message.
  async function gunzip(b, inflate) {
    const end = b.length;
    let zeros = end;  // zeros after the last member end the data
    while (zeros > 0 && b[zeros - 1] === 0) zeros--;
    // The places where a member can end, in order.
    const ends = [];
    for (let i = b.indexOf(0x1f, 1); i >= 0; i = b.indexOf(0x1f, i + 1))
      if (b[i + 1] === 0x8b && b[i + 2] === 8 && i < zeros) ends.push(i);
    if (zeros < end && zeros > 0) ends.push(zeros);
    ends.push(end);
    const firstAfter = (p) => {  // the index of the first place > p
      let lo = 0, hi = ends.length;
      while (lo < hi) { const mid = (lo + hi) >> 1; if (ends[mid] <= p) lo = mid + 1; else hi = mid; }
      return lo;
    };
    const fail = (r, member) => {
      throw new Error(r.kind === 'short' ? truncated(member) : damage(r.why, member));
    };

    const parts = [];
    let at = 0, member = 0, allBgzf = true, lastIsEof = false;
    while (at < end) {
      if (member > 0 && at >= zeros) break;
      if (member > 0 && !(b[at] === 0x1f && b[at + 1] === 0x8b)) throw new Error(trailing(at));
      const size = bgzfSize(b, at);
      if (size >= 26 && at + size <= end) {
        const r = await inflate(b.subarray(at, at + size));
        if (r.kind === 'ok') {
          parts.push(r.bytes);
          lastIsEof = r.bytes.length === 0;
          at += size;
          member++;
          continue;
        }
        if (r.kind === 'bad') fail(r, member);
        // a size field that is wrong: found as any member's end is
      }
      allBgzf = false;
      let r = await inflate(b.subarray(at));
      let next = end;
      if (r.kind === 'past') {
        // among the places where a member could start: all before L too
        // early, all from H on too late
        let L = firstAfter(at), H = ends.length - 1;
        r = null;
        while (L < H && !r) {
          const mid = (L + H) >> 1;
          const t = await inflate(b.subarray(at, ends[mid]));
          if (t.kind === 'ok') { r = t; next = ends[mid]; } else if (t.kind === 'short') L = mid + 1;
          else if (t.kind === 'past') H = mid;
          else fail(t, member);
        }
        if (!r) {
          // the member ends where no member starts: among every byte
          let lo = L > firstAfter(at) ? ends[L - 1] : at, hi = ends[H];
          while (hi - lo > 1 && !r) {
            const mid = lo + Math.floor((hi - lo) / 2);
            const t = await inflate(b.subarray(at, mid));
            if (t.kind === 'ok') { r = t; next = mid; } else if (t.kind === 'short') lo = mid;
            else if (t.kind === 'past') hi = mid;
            else fail(t, member);
          }
          if (!r) fail({ kind: 'bad', why: 'invalid data' }, member);
        }
      } else if (r.kind !== 'ok') {
        fail(r, member);
      }
      parts.push(r.bytes);
      at = next;
      member++;
    }
    const out = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
    let k = 0;
    for (const p of parts) { out.set(p, k); k += p.length; }
    return { bytes: out, warnings: allBgzf && !lastIsEof ? [EOF_WARNING] : [] };
  }

  // One member through the browser's decoder.
  async function browserInflate(view) {
    const stream = new DecompressionStream('gzip');
    const writer = stream.writable.getWriter(), reader = stream.readable.getReader();
    const chunks = [];
    const reading = (async () => {
      for (;;) {
        const got = await reader.read();
        if (got.done) return;
        chunks.push(got.value);
      }
    })();
    let error = null;
    try {
      await writer.write(view);
      await writer.close();
    } catch (e) {
      error = e;
    }
    try {
      await reading;
    } catch (e) {
      error = error || e;
    }
    if (!error) {
      const bytes = new Uint8Array(chunks.reduce((n, c) => n + c.length, 0));
      let k = 0;
      for (const c of chunks) { bytes.set(c, k); k += c.length; }
      return { kind: 'ok', bytes };
    }
    const text = String((error && error.message) || error);
    if (/junk/i.test(text)) return { kind: 'past' };
    if (/truncated/i.test(text)) return { kind: 'short' };
    const why = /not valid: (.*?)\.?$/.exec(text);
    return { kind: 'bad', why: why ? why[1] : text };
  }

  const isGzip = (b) => b.length >= 2 && b[0] === 0x1f && b[1] === 0x8b;

  return { gunzip, browserInflate, bgzfSize, isGzip, EOF_WARNING };
})();

if (typeof module === 'object' && module.exports) module.exports = gzipMembers;
