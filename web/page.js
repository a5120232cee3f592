// The page: takes D88 images by the file input or a drop, has its worker
// run d88cut and d88info on them joined in the order listed, and offers
// d88cut's files as a zip or written into a folder. Images that hold one
// disk more than once are merged first, and the files cut from the merge. Nothing is sent
// anywhere: the page's policy forbids every connection.
'use strict';

const kTexts = {
  en: {
    intro: 'Cuts the 32 files of the four-disk set out of D88 floppy-disk images, and shows ' +
      'what each disk holds. The images are read here, on this computer: nothing is sent anywhere.',
    choose: 'Choose D88 images',
    drop: '… or drop them anywhere on this page. Several images are joined in the order ' +
      'listed and cut as one image, so per-disk dumps need no joining first.',
    saveZip: 'Save the files as a zip',
    saveFolder: 'Save the files into a folder…',
    saveSvg: 'Save the maps as SVG',
    clear: 'Start again',
    cutLines: 'What d88cut says',
    up: (name) => `Move ${name} up`,
    down: (name) => `Move ${name} down`,
    remove: (name) => `Remove ${name}`,
    chosen: (names) => `Chosen: ${names.join(', ')}`,
    already: (names) => `${names.join(', ')} ${names.length === 1 ? 'is' : 'are'} chosen ` +
      'already, and not added again.',
    map: 'map',
    bytes: (n) => n.toLocaleString('en') + (n === 1 ? ' byte' : ' bytes'),
    reading: (name, done, total) => `Reading ${name} (${done + 1} of ${total})…`,
    cutting: 'Cutting the files…',
    zipping: 'Writing the zip…',
    reporting: 'Looking at every disk and drawing its map…',
    ready: (n, shortFiles, doubtful) => n === 0
      ? 'No file of the set is in these images: the report below tells why.'
      : `${n} ${n === 1 ? 'file is' : 'files are'} ready to save; ` +
        (shortFiles.length === 0 ? '' : `${shortFiles.length} ${shortFiles.length === 1
          ? 'is' : 'are'} short, as far as the image goes (${shortFiles.join(', ')}); `) +
        (doubtful.length === 0 ? '' : `${doubtful.length} ${doubtful.length === 1
          ? 'comes' : 'come'} from sectors dumped with errors and may be wrong ` +
          `(${doubtful.join(', ')}); `) +
        'the report below tells what each disk yields.',
    leftOut: (names) => `${names.join(', ')} ${names.length === 1 ? 'is no D88 image and is'
      : 'are no D88 images and are'} left out of the join: the × button beside ` +
      `${names.length === 1 ? 'it' : 'each'} in the list takes it off.`,
    memory: 'There is not enough memory in this browser for these images.',
    failed: (why) => `The images could not be read: ${why}`,
    savedFolder: (n, folder) => `Wrote ${n} ${n === 1 ? 'file' : 'files'} into the folder ${folder}.`,
    saveMerged: 'Save the merged image',
    mergeIntro: 'These images hold one disk more than once, so the page merged them: each ' +
      'sector is taken from an image that read it without an error, and the files are cut ' +
      'from the merged image.',
    member: (disk, name) => `disk ${disk} of ${name}`,
    sectors: (n) => `${n} ${n === 1 ? 'sector' : 'sectors'}`,
    mergedDisk: (n, members, taken, voted, bad, tracks) => `Disk ${n} of the merged image: ` +
      members.join(', ') + (members.length === 1 ? ', as read.' :
        taken.map(([member, count]) => `; ${t.sectors(count)} came from ${member}`).join('') +
        (voted === 0 ? '' : `; ${t.sectors(voted)} hold the bytes most reads agree on`) +
        (bad === 0 ? '; every sector is now read without an error.'
          : `; ${t.sectors(bad)} still read with errors, on ${tracks.length === 1
            ? 'track' : 'tracks'} ${tracks.join(', ')}: reading those again may mend them.`)),
    apart: (member) => `${member} is left out of the merged image: it is too tangled to read ` +
      'to its end.',
    folderFailed: (why) => `The files could not be written into the folder: ${why}`,
  },
  ja: {
    intro: 'D88 フロッピーディスクイメージから 4 枚組ディスクの 32 ファイルを取り出し、各ディスクの' +
      '中身を表示します。イメージはこのコンピュータの中だけで読み込まれ、どこにも送られません。',
    choose: 'D88 イメージを選ぶ',
    drop: '… またはこのページのどこかにドロップしてください。複数のイメージは一覧の順につなげて' +
      '一つのイメージとして取り出すので、ディスクごとのイメージを前もってつなぐ必要はありません。',
    saveZip: 'ファイルを zip で保存',
    saveFolder: 'ファイルをフォルダに保存…',
    saveSvg: 'マップを SVG で保存',
    clear: 'やり直す',
    cutLines: 'd88cut のメッセージ',
    up: (name) => `${name} を上へ`,
    down: (name) => `${name} を下へ`,
    remove: (name) => `${name} を外す`,
    chosen: (names) => `選んだファイル: ${names.join('、')}`,
    already: (names) => `${names.join('、')} はもう選ばれているので、加えていません。`,
    map: 'マップ',
    bytes: (n) => n.toLocaleString('ja') + ' バイト',
    reading: (name, done, total) => `${name} を読み込んでいます（${total} 個中 ${done + 1} 個目）…`,
    cutting: 'ファイルを取り出しています…',
    zipping: 'zip を作っています…',
    reporting: '各ディスクを調べてマップを描いています…',
    ready: (n, shortFiles, doubtful) => n === 0
      ? 'これらのイメージにはセットのファイルがありません。理由は下のレポートにあります。'
      : `${n} 個のファイルを保存できます。` +
        (shortFiles.length === 0 ? '' : `うち ${shortFiles.length} 個（${shortFiles.join('、')}）` +
          'はイメージにある所までしか読めませんでした。') +
        (doubtful.length === 0 ? '' : `${doubtful.length} 個（${doubtful.join('、')}）は` +
          '読み取りエラーのあるセクタから取り出したため、内容が正しくないかもしれません。') +
        '各ディスクから何が取り出せるかは下のレポートにあります。',
    leftOut: (names) => `${names.join('、')} は D88 イメージではないので、つながずに外しました。` +
      '一覧のその横の × ボタンで一覧から外せます。',
    memory: 'このブラウザにはこれらのイメージを読み込むだけのメモリがありません。',
    failed: (why) => `イメージを読み込めませんでした: ${why}`,
    savedFolder: (n, folder) => `フォルダ ${folder} に ${n} 個のファイルを書き出しました。`,
    saveMerged: '統合したイメージを保存',
    mergeIntro: 'これらのイメージには同じディスクが複数回含まれているので、統合しました。' +
      '各セクタはエラーなく読めたイメージから取り、ファイルは統合したイメージから取り出しています。',
    member: (disk, name) => `${name} のディスク ${disk}`,
    sectors: (n) => `${n} セクタ`,
    mergedDisk: (n, members, taken, voted, bad, tracks) => `統合したイメージのディスク ${n}: ` +
      members.join('、') + (members.length === 1 ? '（読んだまま）。' :
        taken.map(([member, count]) => `。${t.sectors(count)}は ${member} から取りました`).join('') +
        (voted === 0 ? '' : `。${t.sectors(voted)}は多くの読み取りが一致するバイトにしました`) +
        (bad === 0 ? '。すべてのセクタがエラーなく読めています。'
          : `。${t.sectors(bad)}はまだエラーがあります（トラック ${tracks.join('、')}）。` +
            'そのトラックを読み直せば直るかもしれません。')),
    apart: (member) => `${member} は複雑すぎて最後まで読めないので、統合したイメージから外しました。`,
    folderFailed: (why) => `フォルダにファイルを書き出せませんでした: ${why}`,
  },
};

const first = (navigator.languages && navigator.languages[0]) || navigator.language || 'en';
const language = first.toLowerCase().startsWith('ja') ? 'ja' : 'en';
const t = kTexts[language];
document.documentElement.lang = language;
for (const element of document.querySelectorAll('[data-text]')) {
  element.textContent = t[element.dataset.text];
}

const $ = (id) => document.getElementById(id);
const report = $('report');
const state = {
  images: [], files: [], zip: null, svg: '', merged: null, worker: null, workerUrl: '', run: 0, chosenAt: 0,
};

function setState(name) {
  report.dataset.state = name;
}
function progress(text) {
  $('progress').textContent = text;
}

// The worker's code is this page's own, in a script element that is not
// run: a worker made from it needs no file beside the page.
function newWorker() {
  const code = $('worker-code').textContent;
  state.workerUrl = URL.createObjectURL(new Blob([code], { type: 'text/javascript' }));
  state.worker = new Worker(state.workerUrl);
  state.worker.onmessage = (event) => fromWorker(event.data);
  state.worker.onerror = (event) => {
    event.preventDefault();
    failed(t.failed(event.message || 'the worker stopped'), '');
    replaceWorker();
  };
}
function replaceWorker() {
  state.worker.terminate();
  URL.revokeObjectURL(state.workerUrl);
  newWorker();
}

// A name the worker can hold the image under, as a file of its own folder:
// a name the browser gives may, unlike a file's, hold "/" or NUL, or be
// "", "." or "..". Any other name stays as it is.
function fileName(name) {
  const named = name.replace(/\//g, '\u2215').replace(/\0/g, '\u2400');
  return named === '' || named === '.' || named === '..' ? `image${named}.d88` : named;
}

function uniqueName(name) {
  const taken = (n) => state.images.some((image) => image.name === n);
  // "-" is standard input to d88info.
  let base = name === '-' ? './-' : fileName(name);
  if (!taken(base)) {
    return base;
  }
  const dot = base.lastIndexOf('.');
  const stem = dot > 0 ? base.slice(0, dot) : base;
  const extension = dot > 0 ? base.slice(dot) : '';
  for (let k = 2; ; ++k) {
    const candidate = `${stem} (${k})${extension}`;
    if (!taken(candidate)) {
      return candidate;
    }
  }
}

// A file chosen again (the same name, size and date) is not added twice;
// two files that only share a name are both kept.
function addImages(fileList) {
  const files = Array.from(fileList);
  if (files.length === 0) {
    return;
  }
  const same = (a, b) => a.name === b.name && a.size === b.size && a.lastModified === b.lastModified;
  const again = [];
  let added = 0;
  for (const file of files) {
    if (state.images.some((image) => same(image.file, file))) {
      again.push(file.name);
    } else {
      state.images.push({ name: uniqueName(file.name), file });
      ++added;
    }
  }
  if (added > 0) {
    start();
  }
  $('already').textContent = again.length > 0 ? t.already(again) : '';
}

function button(kind, label, text, disabled, action) {
  const b = document.createElement('button');
  b.type = 'button';
  b.dataset.action = kind;
  b.textContent = text;
  b.setAttribute('aria-label', label);
  b.title = label;
  b.disabled = disabled;
  b.addEventListener('click', action);
  return b;
}

// Moves or removes an image; the focus stays where the keyboard was: on
// the moved image's button (its other one where it reached an end), or
// after a removal on the next image's, else on the input.
function move(from, to, kind) {
  const [image] = state.images.splice(from, 1);
  if (to >= 0) {
    state.images.splice(to, 0, image);
  }
  start();
  const row = to >= 0 ? to : Math.min(from, state.images.length - 1);
  const item = $('image-list').children[row];
  const buttons = item ? Array.from(item.querySelectorAll('button')) : [];
  const focused = buttons.find((b) => b.dataset.action === kind && !b.disabled) ||
    buttons.find((b) => b.dataset.action !== 'remove' && !b.disabled) || $('images');
  focused.focus();
}

function showImages() {
  const list = $('image-list');
  list.textContent = '';
  state.images.forEach((image, i) => {
    const item = document.createElement('li');
    const name = document.createElement('span');
    name.className = 'image-name';
    // As both tools show it once the worker has said so.
    name.textContent = image.shown || image.name;
    const size = document.createElement('span');
    size.className = 'image-size';
    size.textContent = t.bytes(image.file.size);
    item.append(name, size,
      button('up', t.up(image.name), '↑', i === 0, () => move(i, i - 1, 'up')),
      button('down', t.down(image.name), '↓', i === state.images.length - 1,
        () => move(i, i + 1, 'down')),
      button('remove', t.remove(image.name), '×', false, () => move(i, -1, 'remove')));
    list.append(item);
  });
  $('clear').disabled = state.images.length === 0;
  $('chosen').textContent =
    state.images.length > 0 ? t.chosen(state.images.map((image) => image.name)) : '';
}

function clearResults() {
  state.files = [];
  state.zip = null;
  state.svg = '';
  state.merged = null;
  $('save-zip').disabled = true;
  $('save-merged').disabled = true;
  $('save-merged').hidden = true;
  $('merge-text').textContent = '';
  $('merge-text').hidden = true;
  $('save-svg').disabled = true;
  $('save-svg').hidden = false;
  $('save-folder').disabled = true;
  $('saved').textContent = '';
  $('info-text').textContent = '';
  $('cut-text').textContent = '';
  $('maps').textContent = '';
  $('cell-info').hidden = true;
}

// A run over the images as listed now; what an earlier run still sends
// is dropped.
function start() {
  showImages();
  clearResults();
  ++state.run;
  if (state.images.length === 0) {
    setState('empty');
    progress('');
    return;
  }
  setState('working');
  state.chosenAt = performance.now();
  state.worker.postMessage({
    id: state.run,
    images: state.images.map((image) => ({ name: image.name, file: image.file })),
    language: language === 'ja' ? 1 : 0,
  });
}

function failed(text, words) {
  setState('failed');
  progress(text);
  $('info-text').textContent = words;
}

function stepText(message) {
  switch (message.step) {
    case 'read': return t.reading(message.name, message.done, message.total);
    case 'cut': return t.cutting;
    case 'zip': return t.zipping;
    default: return t.reporting;
  }
}

function fromWorker(message) {
  if (message.id !== state.run) {
    return;
  }
  if (message.kind === 'names') {
    message.shown.forEach((shown, i) => {
      state.images[i].shown = shown;
    });
    document.querySelectorAll('#image-list .image-name').forEach((name, i) => {
      name.textContent = state.images[i].shown;
    });
  } else if (message.kind === 'progress') {
    progress(stepText(message));
  } else if (message.kind === 'files') {
    state.files = message.files;
    state.shortFiles = message.shortFiles;
    state.doubtful = message.doubtful;
    state.leftOut = message.leftOut;
    // The images left out of the join are marked where their × button is.
    state.images.forEach((image, i) => {
      $('image-list').children[i].classList.toggle('no-d88', message.leftOut.includes(image.name));
    });
    state.zip = new Blob([message.zip], { type: 'application/zip' });
    const ready = state.files.length > 0;
    $('save-zip').disabled = !ready;
    $('save-folder').disabled = !ready;
    $('cut-text').textContent = message.cutLines.out + message.cutLines.err;
    showMerge(message.merged);
    report.dataset.msRead = message.ms.read.toFixed(1);
    report.dataset.msCut = message.ms.cut.toFixed(1);
    report.dataset.msZip = message.ms.zip.toFixed(1);
    report.dataset.msFiles = (performance.now() - state.chosenAt).toFixed(1);
    setState('files');
  } else if (message.kind === 'report') {
    $('info-text').textContent = message.report + message.errors;
    // The picture as d88info --svg draws it, byte for byte: saved as it
    // came, and shown as the browser reads it.
    state.svg = message.svg;
    $('maps').innerHTML = message.svg;
    // The page shows a cell's <title> itself, at once: the browser's own
    // tooltip would come late and on top of it. A screen reader reads it
    // as the cell's label.
    for (const title of $('maps').querySelectorAll('title')) {
      title.parentNode.setAttribute('aria-label', title.textContent);
      title.remove();
    }
    // Saving the maps is offered only when there is a map to save: one
    // with a sector on it, not the empty frame of a file that is no image.
    const hasMap = keyboardMaps() > 0;
    $('save-svg').disabled = !hasMap;
    $('save-svg').hidden = !hasMap;
    report.dataset.msReport = message.ms.toFixed(1);
    report.dataset.msReady = (performance.now() - state.chosenAt).toFixed(1);
    progress(t.ready(state.files.length, state.shortFiles, state.doubtful) +
      (state.leftOut.length === 0 ? '' : ' ' + t.leftOut(state.leftOut)));
    setState('ready');
  } else if (message.kind === 'failed') {
    failed(message.why === 'memory' ? t.memory : t.failed(message.why || message.words),
      message.words);
    if (message.broken) {
      replaceWorker();
    }
  }
}

// What the merge made of each disk, and its image to save.
function showMerge(merged) {
  state.merged = merged;
  $('save-merged').disabled = merged === null;
  $('save-merged').hidden = merged === null;
  $('merge-text').hidden = merged === null;
  if (merged === null) {
    return;
  }
  // A disk as image:disk, the image by its place in the list.
  const member = (origin) => {
    const [image, disk] = origin.split(':').map(Number);
    return t.member(disk, state.images[image].shown || state.images[image].name);
  };
  const lines = [t.mergeIntro];
  for (const [kind, ...fields] of merged.disks) {
    if (kind === 'apart') {
      lines.push(t.apart(member(fields[0])));
      continue;
    }
    const [n, members, taken, voted, bad, tracks] = fields;
    const named = members.split(',').map(member);
    const counts = taken.split(',').map(Number);
    lines.push(t.mergedDisk(Number(n), named,
      named.map((name, i) => [name, counts[i]]).filter(([, count], i) => i > 0 && count > 0),
      Number(voted), Number(bad), tracks === '' ? [] : tracks.split(',')));
  }
  for (const line of lines) {
    const p = document.createElement('p');
    p.textContent = line;
    $('merge-text').append(p);
  }
}

// Named after the first image: disks.zip for disks.d88.
function savedName(extension) {
  const name = state.images[0].name;
  const dot = name.lastIndexOf('.');
  return (dot > 0 ? name.slice(0, dot) : name) + extension;
}

function download(blob, name) {
  const link = document.createElement('a');
  link.href = URL.createObjectURL(blob);
  link.download = name;
  document.body.append(link);
  link.click();
  link.remove();
  setTimeout(() => URL.revokeObjectURL(link.href), 60000);
}

// Each file replaces one of its name in the folder, as d88cut replaces
// them: the browser writes it aside and puts it in place when complete.
async function saveFolder() {
  let folder;
  try {
    folder = await window.showDirectoryPicker({ id: 'd88cut', mode: 'readwrite' });
  } catch (e) {
    return;  // the user chose no folder
  }
  try {
    for (const file of state.files) {
      const handle = await folder.getFileHandle(file.name, { create: true });
      const writable = await handle.createWritable();
      await writable.write(file.bytes);
      await writable.close();
    }
    $('saved').textContent = t.savedFolder(state.files.length, folder.name);
  } catch (e) {
    $('saved').textContent = t.folderFailed(e.message || String(e));
  }
}

// What a cell says, as the picture words it in its <title>.
function cellText(cell) {
  return cell.getAttribute('aria-label') || '';
}

const kCells = '[data-c], [data-more]';

// Shows what `cell` says beside the point (x, y).
function showCellAt(cell, x, y) {
  const info = $('cell-info');
  info.textContent = cellText(cell);
  info.hidden = false;
  const left = Math.min(x + 14, window.innerWidth - info.offsetWidth - 8);
  const top = y + 16 + info.offsetHeight > window.innerHeight ? y - info.offsetHeight - 8 : y + 16;
  info.style.left = Math.max(left, 4) + 'px';
  info.style.top = Math.max(top, 4) + 'px';
}

function showCell(event) {
  const cell = event.target.closest && event.target.closest(kCells);
  if (!cell) {
    $('cell-info').hidden = true;
    return;
  }
  showCellAt(cell, event.clientX, event.clientY);
}

// The cells of a map in rows, as drawn: top to bottom, each left to right.
function rowsOf(map) {
  const rows = new Map();
  for (const cell of map.querySelectorAll(kCells)) {
    const box = cell.getBoundingClientRect();
    const key = Math.round(box.top + box.height / 2);
    if (!rows.has(key)) {
      rows.set(key, []);
    }
    rows.get(key).push({ cell, x: box.left + box.width / 2 });
  }
  return Array.from(rows.keys()).sort((a, b) => a - b)
    .map((key) => rows.get(key).sort((a, b) => a.x - b.x));
}

// A map is one stop of Tab; within it the arrow keys, Home and End move
// from cell to cell. A cell is named by what it says, so that a screen
// reader reads it, and shows it as a hovered one does.
function focusCell(from, to) {
  from.setAttribute('tabindex', '-1');
  to.setAttribute('tabindex', '0');
  to.setAttribute('aria-label', cellText(to));
  to.focus();
}

function cellKey(event) {
  const cell = event.target.closest && event.target.closest(kCells);
  const map = cell && cell.closest('[id^="map-"]');
  if (!map) {
    return;
  }
  const rows = rowsOf(map);
  const r = rows.findIndex((row) => row.some((entry) => entry.cell === cell));
  const c = rows[r].findIndex((entry) => entry.cell === cell);
  const x = rows[r][c].x;
  const nearest = (row) => row.reduce((best, entry) =>
    (Math.abs(entry.x - x) < Math.abs(best.x - x) ? entry : best)).cell;
  let to = null;
  switch (event.key) {
    case 'ArrowRight': to = rows[r][c + 1] && rows[r][c + 1].cell; break;
    case 'ArrowLeft': to = c > 0 ? rows[r][c - 1].cell : null; break;
    case 'ArrowDown': to = r + 1 < rows.length ? nearest(rows[r + 1]) : null; break;
    case 'ArrowUp': to = r > 0 ? nearest(rows[r - 1]) : null; break;
    case 'Home': to = rows[r][0].cell; break;
    case 'End': to = rows[r][rows[r].length - 1].cell; break;
    default: return;
  }
  event.preventDefault();
  if (to) {
    focusCell(cell, to);
  }
}

function cellFocused(event) {
  const cell = event.target.closest && event.target.closest(kCells);
  if (cell) {
    cell.setAttribute('aria-label', cellText(cell));
    const box = cell.getBoundingClientRect();
    showCellAt(cell, box.right, box.bottom);
  }
}

// Makes each map a group named by its heading, with its first cell the one
// Tab reaches; gives the number of cells of all maps.
function keyboardMaps() {
  let count = 0;
  for (const map of $('maps').querySelectorAll('[id^="map-"]')) {
    map.setAttribute('role', 'group');
    const heading = map.querySelector('text');
    map.setAttribute('aria-label', heading ? heading.textContent : t.map);
    const cells = map.querySelectorAll(kCells);
    cells.forEach((cell, i) => {
      cell.setAttribute('role', 'img');
      cell.setAttribute('tabindex', i === 0 ? '0' : '-1');
    });
    if (cells.length > 0) {
      cells[0].setAttribute('aria-label', cellText(cells[0]));
    }
    count += cells.length;
  }
  return count;
}

$('images').addEventListener('change', (event) => {
  addImages(event.target.files);
  event.target.value = '';
});
$('save-zip').addEventListener('click', () => download(state.zip, savedName('.zip')));
$('save-merged').addEventListener('click', () => download(
  new Blob([state.merged.bytes], { type: 'application/octet-stream' }), state.merged.name));
$('save-svg').addEventListener('click',
  () => download(new Blob([state.svg], { type: 'image/svg+xml' }), savedName('.svg')));
if (typeof window.showDirectoryPicker === 'function') {
  $('save-folder').hidden = false;
  $('save-folder').addEventListener('click', saveFolder);
}
$('clear').addEventListener('click', () => {
  state.images = [];
  $('already').textContent = '';
  start();
});
const maps = $('maps');
maps.addEventListener('pointermove', showCell);
maps.addEventListener('click', showCell);
maps.addEventListener('pointerleave', () => { $('cell-info').hidden = true; });
maps.addEventListener('keydown', cellKey);
maps.addEventListener('focusin', cellFocused);
maps.addEventListener('focusout', () => { $('cell-info').hidden = true; });

const carriesFiles = (event) => event.dataTransfer && Array.from(event.dataTransfer.types).includes('Files');
document.addEventListener('dragover', (event) => {
  if (carriesFiles(event)) {
    event.preventDefault();
    document.body.classList.add('dragging');
  }
});
document.addEventListener('dragleave', (event) => {
  if (event.relatedTarget === null) {
    document.body.classList.remove('dragging');
  }
});
document.addEventListener('drop', (event) => {
  document.body.classList.remove('dragging');
  if (carriesFiles(event)) {
    event.preventDefault();
    addImages(event.dataTransfer.files);
  }
});

newWorker();
