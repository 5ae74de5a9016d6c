// The single item's worker: quorvel's library (compiled to WebAssembly,
// createQuorvel above this text) answers the page's fields here, off the
// page's thread. An item can take seconds; the page ends this worker and
// starts another when a newer keystroke comes, so it never waits for an
// item it no longer shows.
'use strict';

let ready = null;  // the module, once instantiated

onmessage = (event) => {
  const m = event.data;
  if (m.type === 'init') {
    ready = createQuorvel({
      noInitialRun: true,
      print: () => {},
      printErr: () => {},
      instantiateWasm: m.wasm ? (imports, receive) => {
        WebAssembly.instantiate(m.wasm, imports).then((instance) => receive(instance, m.wasm));
        return {};
      } : undefined,
    }).then((module) => {
      postMessage({ type: 'ready', version: module.ccall('quorvel_web_version', 'string', [], []) });
      return module;
    });
    return;
  }
  ready.then((module) => {
    const text = module.ccall('quorvel_web_item', 'string',
      ['string', 'string', 'string', 'string', 'string', 'number'],
      [m.x, m.y, m.n1, m.n2, m.sig, m.points]);
    postMessage({ type: 'item', id: m.id, text });
  });
};
