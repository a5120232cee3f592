// Puts the page together as one HTML file that needs nothing beside it:
// the stylesheet and the page's script inline, and the worker's code
// (Emscripten's glue, fflate, the WebAssembly as base64, the worker's own
// script) in a script element the browser does not run, from which the
// page makes the worker. The Content-Security-Policy names the inline
// stylesheet and script by their hashes, so that nothing else can run.
//
//   node build_page.js OUT.html page.html page.css page.js worker.js GLUE.js MODULE.wasm FFLATE.js
'use strict';
const crypto = require('crypto');
const fs = require('fs');

const [out, html, css, script, worker, glue, wasm, fflate] = process.argv.slice(2);
const read = (path) => fs.readFileSync(path, 'utf8');

function hash(text) {
  return "'sha256-" + crypto.createHash('sha256').update(text, 'utf8').digest('base64') + "'";
}

// What goes inside a script element must not end it early, nor open a
// comment that the HTML parser would read into it.
function inlinable(name, text) {
  if (/<\/script|<!--/i.test(text)) {
    throw new Error(name + ' holds text that would end its script element');
  }
  return text;
}

const workerCode = [
  inlinable(glue, read(glue)),
  inlinable(fflate, read(fflate)),
  'var wasmBase64 = "' + fs.readFileSync(wasm).toString('base64') + '";',
  inlinable(worker, read(worker)),
].join('\n');
const style = read(css);
const pageScript = inlinable(script, read(script));

// Inline code as named by its hash; the worker from a blob: URL, which
// takes this policy with it; WebAssembly compiled; no connection, image,
// font, frame or form of any kind.
const policy = [
  "default-src 'none'",
  'script-src ' + hash(pageScript) + " 'wasm-unsafe-eval'",
  'style-src ' + hash(style),
  'worker-src blob:',
  'img-src data:',
  "connect-src 'none'",
  "base-uri 'none'",
  "form-action 'none'",
].join('; ');

let page = read(html);
const slots = {
  '@POLICY@': policy,
  '@STYLE@': style,
  '@SCRIPT@': pageScript,
  '@WORKER@': workerCode,
};
for (const [slot, text] of Object.entries(slots)) {
  if (page.split(slot).length !== 2) {
    throw new Error(html + ' must hold ' + slot + ' once');
  }
  page = page.replace(slot, () => text);
}
fs.writeFileSync(out, page);
