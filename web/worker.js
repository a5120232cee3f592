// The page's worker: holds d88cut and d88info (built to WebAssembly) and
// runs them on the images the page sends, so that the page stays usable
// however long they take. Emscripten's glue (createD88cut), fflate and the
// module's bytes (wasmBase64) come before this script in the same code.
'use strict';

// 256 MiB: the most d88info holds of an image in memory.
const kMaxImages = 256 * 1024 * 1024;
// What the C++ entry keeps, by the numbers it is asked for them by.
const kPart = {
  report: 0, reportErrors: 1, cutOut: 2, cutErrors: 3, maps: 4, failure: 5, cutFiles: 6, leftOut: 7,
  merge: 8,
};

let modulePromise = null;
// The run whose messages these are: the page drops those of a run it has
// given up.
let runId = 0;

function post(message, transfer) {
  message.id = runId;
  postMessage(message, transfer || []);
}

function loadModule() {
  if (modulePromise === null) {
    const binary = Uint8Array.from(atob(wasmBase64), (c) => c.charCodeAt(0));
    modulePromise = createD88cut({
      wasmBinary: binary,
      print: () => {},
      printErr: () => {},
    });
  }
  return modulePromise;
}

function withString(m, text, call) {
  const size = m.lengthBytesUTF8(text) + 1;
  const at = m._malloc(size);
  if (at === 0) {
    throw new RangeError('memory');
  }
  try {
    m.stringToUTF8(text, at, size);
    return call(at);
  } finally {
    m._free(at);
  }
}

// The names as a list of the module's strings, each as it is: a name may
// hold a newline, or any other character a file name holds.
function withNames(m, names, call) {
  const list = m._malloc(4 * Math.max(names.length, 1));
  if (list === 0) {
    throw new RangeError('memory');
  }
  const held = [];
  try {
    names.forEach((name, i) => {
      const size = m.lengthBytesUTF8(name) + 1;
      const at = m._malloc(size);
      if (at === 0) {
        throw new RangeError('memory');
      }
      held.push(at);
      m.stringToUTF8(name, at, size);
      new DataView(m.HEAPU8.buffer).setUint32(list + 4 * i, at, true);
    });
    return call(list, names.length);
  } finally {
    held.forEach((at) => m._free(at));
    m._free(list);
  }
}

// The names as both tools show them: the page lists them so.
function shownNames(m, names) {
  return names.map((name) => withString(m, name, (at) => {
    const shown = m._d88web_shown(at);
    return shown === 0 ? name : m.UTF8ToString(shown);
  }));
}

function part(m, which) {
  const at = m._d88web_text(which);
  const size = m._d88web_text_size(which);
  return new TextDecoder().decode(m.HEAPU8.subarray(at, at + size));
}

const kFolder = '/images';

// The images as files of the module's current folder, under the names the
// page gave them.
async function placeImages(m, images, shown) {
  if (!m.FS.analyzePath(kFolder).exists) {
    m.FS.mkdir(kFolder);
  }
  m.FS.chdir(kFolder);
  let done = 0;
  for (const image of images) {
    post({ kind: 'progress', step: 'read', name: shown[done], done, total: images.length });
    m.FS.writeFile(image.name, new Uint8Array(await image.file.arrayBuffer()));
    ++done;
  }
}

// A run's images are not kept after it: they may be hundreds of megabytes.
function removeImages(m) {
  if (m.FS.analyzePath(kFolder).exists) {
    for (const name of m.FS.readdir(kFolder)) {
      if (name !== '.' && name !== '..') {
        m.FS.unlink(kFolder + '/' + name);
      }
    }
  }
}

function cutFiles(m) {
  const files = [];
  const count = m._d88web_file_count();
  for (let i = 0; i < count; ++i) {
    const at = m._d88web_file_data(i);
    files.push({
      name: m.UTF8ToString(m._d88web_file_name(i)),
      bytes: m.HEAPU8.slice(at, at + m._d88web_file_size(i)),
    });
  }
  return files;
}

function failed(m) {
  post({ kind: 'failed', why: part(m, kPart.failure), words: part(m, kPart.reportErrors) });
}

async function run(m, images, language) {
  const names = images.map((image) => image.name);
  const shown = shownNames(m, names);
  post({ kind: 'names', shown });
  const total = images.reduce((sum, image) => sum + image.file.size, 0);
  if (total > kMaxImages) {
    withNames(m, names, (list, count) => m._d88web_too_large(list, count));
    failed(m);
    return;
  }
  const start = performance.now();
  await placeImages(m, images, shown);
  post({ kind: 'progress', step: 'cut' });
  const cutStart = performance.now();
  const cutStatus = withNames(m, names, (list, count) => m._d88web_cut(list, count));
  if (cutStatus < 0) {
    failed(m);
    return;
  }
  const files = cutFiles(m);
  // When the images hold one disk more than once, the files come from
  // their merge: its name, then a line a disk of it, as the entry words them.
  const [mergedName, ...mergeLines] = part(m, kPart.merge).split('\n').filter((line) => line !== '');
  const mergedAt = m._d88web_merged_data();
  const merged = mergedName === undefined ? null : {
    name: mergedName,
    bytes: m.HEAPU8.slice(mergedAt, mergedAt + m._d88web_merged_size()),
    disks: mergeLines.map((line) => line.split('\t')),
  };
  const cutLines = { out: part(m, kPart.cutOut), err: part(m, kPart.cutErrors) };
  // The files written short, then those from doubtful sectors, a line each.
  const [shortFiles, doubtful] = part(m, kPart.cutFiles).split('\n')
    .map((line) => (line === '' ? [] : line.split(' ')));
  post({ kind: 'progress', step: 'zip' });
  const zipStart = performance.now();
  const entries = {};
  for (const f of files) {
    entries[f.name] = f.bytes;
  }
  const zip = fflate.zipSync(entries, { level: 6 });
  const end = performance.now();
  const ms = { read: cutStart - start, cut: zipStart - cutStart, zip: end - zipStart };
  // The images that are no D88 images, left out of the join.
  const leftOut = part(m, kPart.leftOut).split('\n').filter((name) => name !== '');
  post({ kind: 'files', files, zip, cutLines, shortFiles, doubtful, leftOut, merged, ms },
    merged === null ? [zip.buffer] : [zip.buffer, merged.bytes.buffer]);
  post({ kind: 'progress', step: 'report' });
  if (withNames(m, names, (list, count) => m._d88web_report(list, count, language)) < 0) {
    failed(m);
    return;
  }
  post({
    kind: 'report',
    report: part(m, kPart.report),
    errors: part(m, kPart.reportErrors),
    svg: part(m, kPart.maps),
    ms: performance.now() - end,
  });
}

// Compiled while the page waits for its first images.
loadModule();

onmessage = async (event) => {
  try {
    runId = event.data.id;
    const m = await loadModule();
    try {
      await run(m, event.data.images, event.data.language);
    } finally {
      removeImages(m);
    }
  } catch (e) {
    // The module aborted (memory it could not have), or the browser could
    // not read a file: the page makes a new worker for the next run.
    post({ kind: 'failed', broken: true, why: e instanceof RangeError ? 'memory' : String(e), words: '' });
  }
};
