"""The page d88cut.html in headless Chromium, against the native d88cut and
d88info on the same images.

Run by CTest, one test case a test:
  /usr/bin/python3 page_test.py PageTest.test_sample
with D88CUT_PAGE (the page), D88CUT_NATIVE (the native build's folder, with
d88cut, d88info and sample.d88) and D88CUT_SCRATCH (a folder of its own for
the downloads, images and screenshots) in the environment.
"""

import base64
import functools
import http.server
import io
import json
import os
import pty
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import unittest
import zipfile

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

PAGE = os.environ.get('D88CUT_PAGE', '')
NATIVE = os.environ.get('D88CUT_NATIVE', '')
SCRATCH = os.environ.get('D88CUT_SCRATCH', '')
SAMPLE = os.path.join(NATIVE, 'sample.d88')


# --- D88 images, as the tests build them ---------------------------------

DISK_SIZE_AT = 0x1C
TRACK_TABLE_AT = 0x20
TRACKS = 164
HEADER = 16


def disks_of(image):
    """The disks of an image laid end to end, as byte strings."""
    disks, at = [], 0
    while at + TRACK_TABLE_AT <= len(image):
        size = struct.unpack_from('<I', image, at + DISK_SIZE_AT)[0]
        disks.append(image[at:at + size])
        at += size
    return disks


def sector_headers(disk, track):
    """The offsets, in the disk, of the headers of a track, in track order."""
    offset = struct.unpack_from('<I', disk, TRACK_TABLE_AT + 4 * track)[0]
    if offset == 0:
        return []
    count = struct.unpack_from('<H', disk, offset + 4)[0]
    headers = []
    for _ in range(count):
        headers.append(offset)
        offset += HEADER + struct.unpack_from('<H', disk, offset + 14)[0]
    return headers


def header_at(disk, track, r):
    """The offset of the header of sector R `r` on a track."""
    for at in sector_headers(disk, track):
        if disk[at + 2] == r:
            return at
    raise KeyError((track, r))


def damaged_disk_a(sample):
    """Disk A of the sample with sectors dumped with errors, a deleted-data
    mark, a sector of single density, an ID twice on a track and a sector
    that is not where the plan reads it; and the cells the map must mark:
    (track, C H R N) of each doubtful sector and of the missing one."""
    disk = bytearray(disks_of(sample)[0])
    doubtful = set()

    def patch(track, r, field, value):
        at = header_at(disk, track, r)
        disk[at + field] = value
        c, h, r2, n = disk[at:at + 4]
        doubtful.add((track, f'{c} {h} {r2} {n}'))

    patch(17, 4, 8, 0xB0)  # MA100's first sector: data CRC error
    patch(17, 5, 8, 0x10)  # its second: deleted data, as the status says
    disk[header_at(disk, 17, 5) + 7] = 0x10
    patch(2, 3, 8, 0xE0)   # a sector the set does not use: no address mark
    patch(3, 1, 6, 0x40)   # single density
    # Track 40's R 2 becomes a second R 1: the first R 1 is the doubtful one.
    disk[header_at(disk, 40, 2) + 2] = 1
    doubtful.add((40, '20 0 1 3'))
    # MB100 lies in track 15's R 5, which becomes R 9.
    disk[header_at(disk, 15, 5) + 2] = 9
    missing = {(15, '7 1 5 3')}
    return bytes(disk), doubtful, missing


def without_sector(disk, track, r):
    """The disk with sector R `r` of a track left out, as a dump that never
    found it: the track's headers count one sector fewer, and the tracks
    after it move up."""
    at = header_at(disk, track, r)
    gone = HEADER + struct.unpack_from('<H', disk, at + 14)[0]
    out = bytearray(disk[:at] + disk[at + gone:])
    for header in sector_headers(disk, track):
        if header != at:
            moved = header - (gone if header > at else 0)
            struct.pack_into('<H', out, moved + 4, struct.unpack_from('<H', disk, header + 4)[0] - 1)
    for t in range(TRACKS):
        offset = struct.unpack_from('<I', disk, TRACK_TABLE_AT + 4 * t)[0]
        if offset > at:
            struct.pack_into('<I', out, TRACK_TABLE_AT + 4 * t, offset - gone)
    struct.pack_into('<I', out, DISK_SIZE_AT, len(out))
    return bytes(out)


def complementary_dumps(sample):
    """Two dumps of the sample's Disk A, each with one of MA100's first two
    sectors read with a data CRC error and its bytes garbled, so that only
    the two together hold MA100 clean; the second lacks a sector of track
    17 that the first holds, and both read track 2's R 3 with an error. The
    first dump holds Disk B after its Disk A."""
    a, b, c, d = disks_of(sample)

    def damaged(r):
        disk = bytearray(a)
        at = header_at(disk, 17, r)
        disk[at + 8] = 0xB0
        size = struct.unpack_from('<H', disk, at + 14)[0]
        for i in range(at + HEADER, at + HEADER + size):
            disk[i] ^= 0x5A
        disk[header_at(disk, 2, 3) + 8] = 0xB0
        return bytes(disk)

    return damaged(4) + b, without_sector(damaged(5), 17, 3), c, d


# --- The native tools -----------------------------------------------------

def native(tool):
    return os.path.join(NATIVE, tool)


def run_native(args, cwd, env=None):
    return subprocess.run(args, cwd=cwd, capture_output=True, env=env, check=False)


def cut_natively(folder, names):
    """What d88cut writes from the images joined in this order: its files and
    its console lines (the Japanese ones as UTF-8)."""
    joined = os.path.join(folder, 'joined.bin')
    with open(joined, 'wb') as out:
        for name in names:
            with open(os.path.join(folder, name), 'rb') as part:
                out.write(part.read())
    target = tempfile.mkdtemp(dir=folder)
    result = run_native([native('d88cut'), joined], target)
    files = {}
    for name in os.listdir(target):
        with open(os.path.join(target, name), 'rb') as f:
            files[name] = f.read()
    shutil.rmtree(target)
    os.remove(joined)
    return files, result.stdout.decode('cp932') + result.stderr.decode('cp932')


def merge_and_cut_natively(folder, names):
    """What d88merge writes as OUT from these images, and what d88cut then
    writes from OUT, named merged.d88 as the page names it: its files and
    its console lines."""
    target = tempfile.mkdtemp(dir=folder)
    merged = os.path.join(target, 'merged.d88')
    result = run_native([native('d88merge'), merged, *names], folder)
    assert result.returncode == 0, result.stderr
    with open(merged, 'rb') as f:
        image = f.read()
    result = run_native([native('d88cut'), 'merged.d88'], target)
    files = {}
    for name in os.listdir(target):
        if name != 'merged.d88':
            with open(os.path.join(target, name), 'rb') as f:
                files[name] = f.read()
    shutil.rmtree(target)
    return image, files, result.stdout.decode('cp932') + result.stderr.decode('cp932')


def info_natively(folder, names, *options, language='C'):
    env = dict(os.environ, LANG=language, LC_ALL=language)
    result = run_native([native('d88info'), *options, *names], folder, env)
    return result.stdout.decode('utf-8') + result.stderr.decode('utf-8')


def info_at_terminal(folder, names, language):
    """What d88info shows a person at a terminal in `language`, which is
    where it speaks Japanese: to a pipe it writes English."""
    master, slave = pty.openpty()
    env = dict(os.environ, LANG=language, LC_ALL=language)
    process = subprocess.Popen([native('d88info'), *names], cwd=folder, stdin=subprocess.DEVNULL,
                               stdout=slave, stderr=slave, env=env)
    os.close(slave)
    shown = b''
    while True:
        try:
            chunk = os.read(master, 65536)
        except OSError:  # the terminal's other end is gone
            break
        if not chunk:
            break
        shown += chunk
    process.wait()
    os.close(master)
    return shown.decode('utf-8').replace('\r\n', '\n')


# Where a report gives advice, the page speaks of the page and a console
# report of commands; the paragraphs begin so.
ADVICE_STARTS = ('joining yields', 'つなぐと', '  MA302 needs', '  MA302 には')
COMMANDS = ('cat ', 'cmd /c copy', 'd88cut ', 'd88merge ')


def commands_in(report):
    """The lines of a report that are commands to type."""
    return [line for line in report.split('\n') if line.strip().startswith(COMMANDS)
            and line.startswith('    ')]


def without_advice(report):
    """The report with each paragraph of advice left out: a line that starts
    one and the lines under it, indented further."""
    kept, indent = [], None
    for line in report.split('\n'):
        depth = len(line) - len(line.lstrip(' '))
        if indent is not None and line.strip() and depth > indent:
            continue
        indent = None
        if line.startswith(ADVICE_STARTS):
            indent = depth
            kept.append('[advice]')
            continue
        kept.append(line)
    return '\n'.join(kept)


def svg_natively(folder, names, language='C'):
    picture = os.path.join(folder, 'native.svg')
    info_natively(folder, names, '--svg', picture, language=language)
    with open(picture, 'rb') as f:
        return f.read()


# --- The browser ----------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    def log_message(self, *args):
        pass


class Server:
    """The page's folder over HTTP on the loopback address, for what a
    file:// page cannot do (an origin-private file system)."""

    def __init__(self, folder):
        handler = functools.partial(QuietHandler, directory=folder)
        self.httpd = http.server.ThreadingHTTPServer(('127.0.0.1', 0), handler)
        self.thread = threading.Thread(target=self.httpd.serve_forever, daemon=True)
        self.thread.start()

    def url(self, name):
        return f'http://127.0.0.1:{self.httpd.server_address[1]}/{name}'

    def close(self):
        self.httpd.shutdown()
        self.httpd.server_close()


def start_browser(downloads, language=None):
    options = webdriver.ChromeOptions()
    for arg in ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync',
                '--user-data-dir=' + tempfile.mkdtemp(dir=SCRATCH)]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    prefs = {'download.default_directory': downloads, 'download.prompt_for_download': False}
    if language:
        options.add_argument('--lang=' + language)
        prefs['intl.accept_languages'] = language
    options.add_experimental_option('prefs', prefs)
    options.set_capability('goog:loggingPrefs', {'performance': 'ALL', 'browser': 'ALL'})
    driver = webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)
    driver.set_window_size(1280, 1000)
    driver.execute_cdp_cmd('Browser.setDownloadBehavior',
                           {'behavior': 'allow', 'downloadPath': downloads})
    return driver


class PageTest(unittest.TestCase):

    def setUp(self):
        if not os.path.isfile(PAGE):
            self.fail(f'no page at {PAGE!r}: build the web preset')
        if not os.path.isfile(native('d88cut')) or not os.path.isfile(SAMPLE):
            self.fail(f'no native build at {NATIVE!r}: build the default preset first')
        os.makedirs(SCRATCH, exist_ok=True)
        self.folder = tempfile.mkdtemp(dir=SCRATCH)
        self.downloads = os.path.join(self.folder, 'downloads')
        os.mkdir(self.downloads)
        self.images = os.path.join(self.folder, 'images')
        os.mkdir(self.images)
        self.driver = None
        self.server = None

    def tearDown(self):
        if self.driver is not None:
            self.driver.quit()
        if self.server is not None:
            self.server.close()
        shutil.rmtree(self.folder, ignore_errors=True)

    # --- helpers ---

    def open_page(self, language=None, over_http=False):
        self.driver = start_browser(self.downloads, language)
        # What the browser loaded for itself before the page is not the page's.
        self.driver.get('about:blank')
        self.driver.get_log('performance')
        if over_http:
            self.server = Server(os.path.dirname(PAGE))
            self.driver.get(self.server.url(os.path.basename(PAGE)))
        else:
            self.driver.get('file://' + PAGE)

    def write_image(self, name, data):
        path = os.path.join(self.images, name)
        with open(path, 'wb') as f:
            f.write(data)
        return name

    def choose(self, *names):
        paths = [os.path.join(self.images, name) for name in names]
        self.driver.find_element(By.ID, 'images').send_keys('\n'.join(paths))

    def state(self):
        return self.driver.find_element(By.ID, 'report').get_attribute('data-state')

    def wait_for(self, *states, seconds=60):
        deadline = time.monotonic() + seconds
        while time.monotonic() < deadline:
            if self.state() in states:
                return self.state()
            time.sleep(0.05)
        self.fail(f'the page stayed {self.state()!r}: {self.text_of("progress")!r}')

    def text_of(self, element_id):
        return self.driver.execute_script(
            'return document.getElementById(arguments[0]).textContent', element_id)

    def listed_images(self):
        return [e.text for e in self.driver.find_elements(By.CSS_SELECTOR, '#image-list .image-name')]

    def download(self, button, name):
        path = os.path.join(self.downloads, name)
        if os.path.exists(path):
            os.remove(path)
        self.driver.find_element(By.ID, button).click()
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline:
            if os.path.exists(path) and not os.path.exists(path + '.crdownload'):
                with open(path, 'rb') as f:
                    return f.read()
            time.sleep(0.05)
        self.fail(f'{name} was not downloaded')

    def zipped_files(self, name):
        with zipfile.ZipFile(io.BytesIO(self.download('save-zip', name))) as z:
            return {entry: z.read(entry) for entry in z.namelist()}

    def assert_cut_like_native(self, names, zip_name, language=None):
        """The zip holds what d88cut writes from the images joined in this
        order, and the page shows what d88cut and d88info say of them, in
        English or, for a `language` such as ja_JP.UTF-8, as d88info says
        it at a terminal."""
        files, lines = cut_natively(self.images, names)
        self.assertEqual(sorted(self.zipped_files(zip_name).items()), sorted(files.items()))
        self.assertEqual(self.text_of('cut-text'), lines)
        report = (info_at_terminal(self.images, names, language) if language
                  else info_natively(self.images, names))
        # Word for word what d88info says, but for its advice, which
        # speaks of the page and gives no command.
        shown = self.text_of('info-text')
        self.assertEqual(without_advice(shown), without_advice(report))
        self.assertEqual(commands_in(shown), [])
        return files

    def split_sample(self):
        with open(SAMPLE, 'rb') as f:
            disks = disks_of(f.read())
        return [self.write_image(f'disk-{letter}.d88', disk) for letter, disk in zip('abcd', disks)]

    # --- the tests ---

    def test_sample(self):
        self.open_page()
        shutil.copy(SAMPLE, self.images)
        self.choose('sample.d88')
        self.wait_for('ready')
        files = self.assert_cut_like_native(['sample.d88'], 'sample.zip')
        self.assertEqual(len(files), 32)
        self.assertEqual(self.download('save-svg', 'sample.svg'),
                         svg_natively(self.images, ['sample.d88']))
        self.assertEqual(self.listed_images(), ['sample.d88'])

    def test_names_the_browser_gives(self):
        """Files dropped under any names a browser may give: a newline, "/"
        and "..", two different files of one name, an invisible character.
        The zip holds what d88cut writes from them joined, and each name is
        listed and reported as both tools show it."""
        self.open_page()
        with open(SAMPLE, 'rb') as f:
            a, b, c, d = disks_of(f.read())
        dropped = [('same.d88', c), ('a\nb/../x.d88', a), ('..', b), ('same.d88', d),
                   ('c\u200b.d88', a)]
        self.driver.execute_script("""
            const transfer = new DataTransfer();
            for (const [name, data] of arguments[0]) {
              const bytes = Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0));
              transfer.items.add(new File([bytes], name));
            }
            document.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true }));
            """, [[name, base64.b64encode(data).decode()] for name, data in dropped])
        self.wait_for('ready')
        names = [self.write_image(f'dropped-{i}.d88', data) for i, (_, data) in enumerate(dropped)]
        files, _ = cut_natively(self.images, names)
        self.assertEqual(sorted(self.zipped_files('same.zip').items()), sorted(files.items()))
        shown = ['same.d88', 'a\\nb\u2215..\u2215x.d88', 'image...d88', 'same (2).d88',
                 'c\\xE2\\x80\\x8B.d88']
        self.assertEqual(self.listed_images(), shown)
        report = self.text_of('info-text')
        self.assertNotIn('cannot open', report + self.text_of('cut-text'))
        for name in shown:
            self.assertIn(name + ': 1 disk', report)

    def test_per_disk_images_in_reverse_order(self):
        self.open_page()
        names = list(reversed(self.split_sample()))
        self.choose(*names)
        self.wait_for('ready')
        self.assertEqual(self.listed_images(), names)
        self.assert_cut_like_native(names, 'disk-d.zip')
        self.assertEqual(self.download('save-svg', 'disk-d.svg'), svg_natively(self.images, names))
        # Disk A up to the top, a run over each new order.
        for place in (4, 3, 2):
            self.driver.find_elements(By.CSS_SELECTOR,
                                      f'#image-list li:nth-child({place}) button')[0].click()
        self.wait_for('ready')
        order = ['disk-a.d88', 'disk-d.d88', 'disk-c.d88', 'disk-b.d88']
        self.assertEqual(self.listed_images(), order)
        self.assert_cut_like_native(order, 'disk-a.zip')

    def test_advice_speaks_of_the_page(self):
        names = self.split_sample()
        self.open_page()
        self.choose(names[0])
        self.wait_for('ready')
        self.assert_cut_like_native([names[0]], 'disk-a.zip')
        report = ' '.join(self.text_of('info-text').split())
        self.assertIn("this image holds only Disk A's piece of it: add an image of Disk C to "
                      'the list, and the page joins them.', report)
        self.driver.find_element(By.ID, 'clear').click()
        self.choose(names[3], names[2], names[1], names[0])
        self.wait_for('ready')
        self.assert_cut_like_native(names[::-1], 'disk-d.zip')
        report = ' '.join(self.text_of('info-text').split())
        self.assertIn('joining yields MA302, more than any image alone: the page joins the images '
                      'in the order listed, so the files it saves hold them.', report)
        # The console's report of the same images gives the commands.
        native = info_natively(self.images, names[::-1])
        self.assertTrue(commands_in(native), native)

    def test_one_disk_alone(self):
        self.open_page()
        names = self.split_sample()
        self.choose(names[0])
        self.wait_for('ready')
        files = self.assert_cut_like_native([names[0]], 'disk-a.zip')
        self.assertEqual(len(files), 18)
        report = self.text_of('info-text')
        self.assertIn('the image yields 18 of the 32 files of the set', report)
        self.assertIn('missing: MA302 MA200 MB200', report)

    def test_damaged_image_map(self):
        with open(SAMPLE, 'rb') as f:
            sample = f.read()
        disk, doubtful, missing = damaged_disk_a(sample)
        name = self.write_image('damaged.d88', disk)
        self.open_page()
        self.choose(name)
        self.wait_for('ready')
        self.assert_cut_like_native([name], 'damaged.zip')
        self.assertEqual(self.download('save-svg', 'damaged.svg'), svg_natively(self.images, [name]))
        cells = self.driver.execute_script('''
            const rows = {};
            for (const cell of document.querySelectorAll('#map-0 [data-c]')) {
              const y = cell.querySelector('rect') ? cell.querySelector('rect').getAttribute('y')
                                                   : cell.getAttribute('y');
              (rows[y] = rows[y] || []).push({c: cell.dataset.c, w: cell.dataset.w || '',
                                             m: cell.dataset.m !== undefined, f: cell.dataset.f || ''});
            }
            return Object.keys(rows).map(Number).sort((a, b) => a - b).map((y) => rows[y]);''')
        # Rows hold the tracks that have cells, in track order.
        tracks = [t for t in range(TRACKS) if sector_headers(disk, t) or t == 15]
        self.assertEqual(len(cells), len(tracks))
        marked, absent = set(), set()
        for track, row in zip(tracks, cells):
            listed = [c for c in row if not c['m']]
            ids = [' '.join(str(b) for b in disk[at:at + 4]) for at in sector_headers(disk, track)]
            self.assertEqual([c['c'] for c in listed], ids, f'track {track}')
            marked |= {(track, c['c']) for c in row if c['w']}
            absent |= {(track, c['c']) for c in row if c['m']}
        self.assertEqual(marked, doubtful)
        self.assertEqual(absent, missing)
        self.assertIn({'c': '7 1 5 3', 'w': '', 'm': True, 'f': 'MB100'}, cells[tracks.index(15)])
        # The cell of MA100's first sector tells what is wrong with it.
        cell = self.driver.find_element(By.CSS_SELECTOR, '#map-0 [data-c="8 1 4 3"]')
        self.driver.execute_script('arguments[0].scrollIntoView({block: "center"})', cell)
        ActionChains(self.driver).move_to_element(cell).perform()
        info = self.driver.find_element(By.ID, 'cell-info')
        self.assertTrue(info.is_displayed())
        self.assertEqual(info.text.splitlines(), [
            'C 8 · H 1 · R 4 · N 3', 'status 0xB0: data CRC error', 'files MA100, MB101',
            'doubtful: status byte not 0'])
        self.driver.execute_script('window.scrollTo(0, 0)')
        self.driver.set_window_size(1280, 1400)
        self.driver.save_screenshot(os.path.join(os.path.dirname(PAGE), 'page-damaged.png'))

    def test_status_line_names_short_and_doubtful_files(self):
        with open(SAMPLE, 'rb') as f:
            sample = f.read()
        disk, _, _ = damaged_disk_a(sample)
        # Cut short inside the second sector of MB106, which is then short.
        name = self.write_image('damaged.d88', disk[:header_at(disk, 76, 4) + HEADER + 100])
        summary = json.loads(info_natively(self.images, ['--json', name]))['images'][0]['summary']
        short, doubtful = summary['short_files'], summary['doubtful']
        self.assertTrue(short and doubtful)
        self.open_page()
        self.choose(name)
        self.wait_for('ready')
        files = self.assert_cut_like_native([name], 'damaged.zip')
        status = self.text_of('progress')
        self.assertEqual(
            status,
            f'{len(files)} files are ready to save; {len(short)} '
            f'{"is" if len(short) == 1 else "are"} short, as far as the image goes '
            f'({", ".join(short)}); {len(doubtful)} {"comes" if len(doubtful) == 1 else "come"} '
            f'from sectors dumped with errors and may be wrong ({", ".join(doubtful)}); '
            'the report below tells what each disk yields.')

    def test_a_file_that_is_no_d88_image_is_left_out(self):
        names = self.split_sample()
        notes = self.write_image('notes.txt', b'Notes on the disks.\n' * 50)
        self.open_page()
        self.choose(notes, names[0], names[2])
        self.wait_for('ready')
        self.assertEqual(self.listed_images(), [notes, names[0], names[2]])
        files, _ = cut_natively(self.images, [names[0], names[2]])
        self.assertEqual(sorted(self.zipped_files('notes.zip').items()), sorted(files.items()))
        self.assertIn('MA302', files)
        self.assertEqual(without_advice(self.text_of('info-text')),
                         without_advice(info_natively(self.images, [notes, names[0], names[2]])))
        self.assertIn(f'{notes} is no D88 image and is left out', ' '.join(self.text_of('info-text').split()))
        self.assertTrue(self.text_of('progress').endswith(
            f' {notes} is no D88 image and is left out of the join: the × button beside it in the '
            'list takes it off.'), self.text_of('progress'))
        marked = self.driver.execute_script(
            "return [...document.querySelectorAll('#image-list li')]"
            ".map((li) => li.classList.contains('no-d88'))")
        self.assertEqual(marked, [True, False, False])

    def write_complementary_dumps(self):
        with open(SAMPLE, 'rb') as f:
            dumps = complementary_dumps(f.read())
        return [self.write_image(name, data) for name, data in
                zip(['dump-1.d88', 'dump-2.d88', 'disk-c.d88', 'disk-d.d88'], dumps)]

    def test_dumps_of_one_disk_are_merged(self):
        """Two dumps of Disk A that are damaged where the other is not: the
        zip holds what d88cut writes from d88merge's image of them, MA100
        clean, the page saves that image byte for byte and says what came
        from which image, and its maps are those of the images as given."""
        names = self.write_complementary_dumps()
        image, files, lines = merge_and_cut_natively(self.images, names)
        joined, _ = cut_natively(self.images, names)
        self.assertNotEqual(files, joined)
        self.assertEqual(len(files), 32)
        self.open_page()
        self.choose(*names)
        self.wait_for('ready')
        self.assertEqual(sorted(self.zipped_files('dump-1.zip').items()), sorted(files.items()))
        self.assertEqual(self.text_of('cut-text'), lines)
        self.assertEqual(self.download('save-merged', 'merged.d88'), image)
        self.assertEqual(self.driver.find_element(By.ID, 'merge-text').text.split('\n'), [
            'These images hold one disk more than once, so the page merged them: each sector is '
            'taken from an image that read it without an error, and the files are cut from the '
            'merged image.',
            'Disk 1 of the merged image: disk 1 of dump-1.d88, disk 1 of dump-2.d88; 1 sector '
            'came from disk 1 of dump-2.d88; 1 sector still read with errors, on track 2: '
            'reading those again may mend them.',
            'Disk 2 of the merged image: disk 2 of dump-1.d88, as read.',
            'Disk 3 of the merged image: disk 1 of disk-c.d88, as read.',
            'Disk 4 of the merged image: disk 1 of disk-d.d88, as read.'])
        # The report gives no command, the merge's words least of all.
        self.assertEqual(commands_in(self.text_of('info-text')), [])
        self.assertNotIn('d88merge', self.text_of('merge-text'))
        self.assertEqual(self.download('save-svg', 'dump-1.svg'), svg_natively(self.images, names))
        # Without its second dump, Disk A is no longer merged, and the page
        # cuts the images joined, as before.
        self.driver.find_elements(By.CSS_SELECTOR, '#image-list li:nth-child(2) button')[2].click()
        self.after_run(['dump-1.d88', 'disk-c.d88', 'disk-d.d88'])
        self.assertFalse(self.driver.find_element(By.ID, 'save-merged').is_displayed())
        self.assertFalse(self.driver.find_element(By.ID, 'merge-text').is_displayed())
        self.assert_cut_like_native(['dump-1.d88', 'disk-c.d88', 'disk-d.d88'], 'dump-1.zip')

    def test_merge_in_japanese(self):
        names = self.write_complementary_dumps()[:2]
        self.open_page(language='ja')
        self.choose(*names)
        self.wait_for('ready')
        self.assertEqual(self.text_of('save-merged'), '統合したイメージを保存')
        self.assertEqual(self.driver.find_element(By.ID, 'merge-text').text.split('\n')[1:], [
            '統合したイメージのディスク 1: dump-1.d88 のディスク 1、dump-2.d88 のディスク 1。'
            '1 セクタは dump-2.d88 のディスク 1 から取りました。1 セクタはまだエラーがあります'
            '（トラック 2）。そのトラックを読み直せば直るかもしれません。',
            '統合したイメージのディスク 2: dump-1.d88 のディスク 2（読んだまま）。'])

    def test_japanese_page_and_images_that_are_no_disks(self):
        self.open_page(language='ja')
        self.assertEqual(self.driver.execute_script('return document.documentElement.lang'), 'ja')
        self.assertEqual(self.text_of('save-zip'), 'ファイルを zip で保存')
        text = self.write_image('notes.txt', b'not a disk image at all\n' * 100)
        self.choose(text)
        self.wait_for('ready')
        report = self.text_of('info-text')
        self.assertEqual(report, info_at_terminal(self.images, [text], 'ja_JP.UTF-8'))
        self.assertIn('このファイルは D88 イメージではないようです', report)
        self.assertEqual(self.text_of('progress'),
                         'これらのイメージにはセットのファイルがありません。理由は下のレポートにあります。')
        self.assertTrue(self.driver.find_element(By.ID, 'save-zip').get_property('disabled'))
        # No map, so no saving of maps is offered.
        self.assertFalse(self.driver.find_element(By.ID, 'save-svg').is_displayed())
        # An empty file beside it, then the sample: the page goes on.
        empty = self.write_image('empty.d88', b'')
        self.driver.find_element(By.ID, 'clear').click()
        self.choose(empty)
        self.wait_for('ready')
        self.assertEqual(self.text_of('info-text'),
                         info_at_terminal(self.images, [empty], 'ja_JP.UTF-8'))
        self.assertIn('ディスクはありません: ファイルがディスクヘッダ', self.text_of('info-text'))
        shutil.copy(SAMPLE, self.images)
        self.choose('sample.d88')
        self.wait_for('ready')
        self.assertEqual(self.listed_images(), ['empty.d88', 'sample.d88'])
        self.assert_cut_like_native(['empty.d88', 'sample.d88'], 'empty.zip', 'ja_JP.UTF-8')

    # --- by keyboard, as a screen reader hears it ---

    def press(self, *keys):
        ActionChains(self.driver).send_keys(*keys).perform()

    def focused(self, what):
        return self.driver.execute_script(f'return document.activeElement.{what}')

    def tab_to(self, test, what, most=400):
        """Presses Tab until the focused element `e` passes `test`, a
        script expression, and fails when it never does."""
        for _ in range(most):
            if self.driver.execute_script(f'const e = document.activeElement; return {test};'):
                return
            self.press(Keys.TAB)
        self.fail(f'Tab never reached {what}')

    def label(self):
        return self.driver.execute_script(
            'return document.activeElement.getAttribute("aria-label")')

    def after_run(self, order):
        deadline = time.monotonic() + 30
        while self.listed_images() != order and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.listed_images(), order)
        self.wait_for('ready')

    def test_keys_move_images_and_keep_the_focus(self):
        self.open_page()
        names = self.split_sample()
        self.choose(*names)
        self.wait_for('ready')
        # The chosen files are listed where the input is, and every button
        # is named with the image it acts on.
        self.assertEqual(self.text_of('chosen'),
                         'Chosen: disk-a.d88, disk-b.d88, disk-c.d88, disk-d.d88')
        self.assertEqual(self.driver.execute_script(
            'return document.getElementById("images").getAttribute("aria-describedby")'), 'chosen')
        labels = self.driver.execute_script(
            'return Array.from(document.querySelectorAll("#image-list li:nth-child(2) button"),'
            ' (b) => b.getAttribute("aria-label"));')
        self.assertEqual(labels, ['Move disk-b.d88 up', 'Move disk-b.d88 down', 'Remove disk-b.d88'])
        # Enter on ↓ again and again moves one image down to the end, the
        # focus on its button all the way; at the end it is on its ↑.
        self.tab_to('e.getAttribute("aria-label") === "Move disk-a.d88 down"', 'the first ↓')
        orders = [['disk-b.d88', 'disk-a.d88', 'disk-c.d88', 'disk-d.d88'],
                  ['disk-b.d88', 'disk-c.d88', 'disk-a.d88', 'disk-d.d88'],
                  ['disk-b.d88', 'disk-c.d88', 'disk-d.d88', 'disk-a.d88']]
        for order in orders:
            self.press(Keys.ENTER)
            self.after_run(order)
            self.assertIn(self.label(), ('Move disk-a.d88 down', 'Move disk-a.d88 up'))
        self.assertEqual(self.label(), 'Move disk-a.d88 up')
        self.press(Keys.ENTER)
        self.after_run(orders[1])
        self.assertEqual(self.label(), 'Move disk-a.d88 up')
        # Removing an image leaves the focus on the next one's ×.
        self.press(Keys.TAB, Keys.TAB)
        self.assertEqual(self.label(), 'Remove disk-a.d88')
        self.press(Keys.ENTER)
        self.after_run(['disk-b.d88', 'disk-c.d88', 'disk-d.d88'])
        self.assertEqual(self.label(), 'Remove disk-d.d88')
        self.assertEqual(self.text_of('chosen'), 'Chosen: disk-b.d88, disk-c.d88, disk-d.d88')

    def test_save_merged_by_keys(self):
        """The button that saves the merged image is a stop of Tab, named by
        what it does, and Enter on it saves the image."""
        names = self.write_complementary_dumps()[:2]
        image, _, _ = merge_and_cut_natively(self.images, names)
        self.open_page()
        self.choose(*names)
        self.wait_for('ready')
        self.tab_to('e.id === "save-merged"', 'the button that saves the merged image')
        self.assertEqual(self.driver.execute_script(
            'return document.activeElement.textContent'), 'Save the merged image')
        path = os.path.join(self.downloads, 'merged.d88')
        self.press(Keys.ENTER)
        deadline = time.monotonic() + 30
        while time.monotonic() < deadline and (
                not os.path.exists(path) or os.path.exists(path + '.crdownload')):
            time.sleep(0.05)
        with open(path, 'rb') as f:
            self.assertEqual(f.read(), image)

    def test_the_same_file_is_not_taken_twice(self):
        self.open_page()
        names = self.split_sample()
        self.choose(names[0], names[1])
        self.wait_for('ready')
        self.choose(names[1])
        deadline = time.monotonic() + 10
        while not self.text_of('already') and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.text_of('already'),
                         'disk-b.d88 is chosen already, and not added again.')
        self.assertEqual(self.listed_images(), ['disk-a.d88', 'disk-b.d88'])
        self.assertEqual(self.state(), 'ready')
        # Another file of the same name is another image.
        other = os.path.join(self.images, 'other')
        os.mkdir(other)
        with open(SAMPLE, 'rb') as f:
            disks = disks_of(f.read())
        with open(os.path.join(other, 'disk-b.d88'), 'wb') as f:
            f.write(disks[2])
        self.driver.find_element(By.ID, 'images').send_keys(os.path.join(other, 'disk-b.d88'))
        self.after_run(['disk-a.d88', 'disk-b.d88', 'disk-b (2).d88'])
        self.assertEqual(self.text_of('already'), '')

    def test_map_cells_by_keys(self):
        self.open_page()
        shutil.copy(SAMPLE, self.images)
        self.choose('sample.d88')
        self.wait_for('ready')
        self.assertTrue(self.driver.find_element(By.ID, 'save-svg').is_displayed())
        # Tab reaches the map, at its first cell.
        self.tab_to('e.closest && e.closest("#map-0") !== null', 'the first map')
        self.assertEqual(self.focused('dataset.c'), '0 0 1 3')
        self.assertEqual(self.driver.execute_script(
            'return document.getElementById("map-0").getAttribute("role")'), 'group')
        info = self.driver.find_element(By.ID, 'cell-info')

        def heard():
            # What a screen reader reads is what the page shows beside it.
            self.assertTrue(info.is_displayed())
            self.assertEqual(self.driver.execute_script(
                'return document.activeElement.getAttribute("role")'), 'img')
            self.assertEqual(self.label(), self.text_of('cell-info'))
            return self.label().splitlines()

        self.assertEqual(heard(), ['C 0 · H 0 · R 1 · N 3', 'status 0x00: normal',
                                   'not used by the set'])
        self.press(Keys.ARROW_RIGHT)
        self.assertEqual(self.focused('dataset.c'), '0 0 2 3')
        self.press(Keys.ARROW_DOWN)
        self.assertEqual(self.focused('dataset.c'), '0 1 2 3')
        self.press(Keys.END)
        self.assertEqual(self.focused('dataset.c'), '0 1 5 3')
        self.press(Keys.ARROW_LEFT, Keys.ARROW_UP)
        self.assertEqual(self.focused('dataset.c'), '0 0 4 3')
        # Down to DRIVER's first sector, at C 24 H 0.
        for _ in range(48):
            self.press(Keys.ARROW_DOWN)
        self.press(Keys.HOME)
        self.assertEqual(self.focused('dataset.c'), '24 0 1 3')
        self.assertIn('file DRIVER', heard())
        # The map is one stop of Tab: the next goes on to the next map, and
        # back comes to the cell left.
        self.press(Keys.TAB)
        self.assertTrue(self.driver.execute_script(
            'return document.activeElement.closest("#map-1") !== null'))
        ActionChains(self.driver).key_down(Keys.SHIFT).send_keys(Keys.TAB).key_up(Keys.SHIFT).perform()
        self.assertEqual(self.focused('dataset.c'), '24 0 1 3')

    def test_shift_jis_disk_name(self):
        with open(SAMPLE, 'rb') as f:
            disk = bytearray(disks_of(f.read())[0])
        # ディスクＡ in Shift-JIS, in the header's 17 bytes of name.
        name = 'ディスクＡ'.encode('cp932')
        disk[0:17] = name + bytes(17 - len(name))
        image = self.write_image('named.d88', bytes(disk))
        self.open_page()
        self.choose(image)
        self.wait_for('ready')
        self.assertIn('  name "ディスクＡ"\n', self.text_of('info-text'))
        self.assert_cut_like_native([image], 'named.zip')

    def test_images_too_large_together(self):
        self.open_page()
        # A hole: nothing of it is read.
        with open(os.path.join(self.images, 'big.d88'), 'wb') as f:
            f.truncate(256 * 1024 * 1024 - 1000)
        shutil.copy(SAMPLE, self.images)
        self.choose('big.d88', 'sample.d88')
        self.wait_for('failed')
        self.assertEqual(self.text_of('info-text'),
                         'd88info: big.d88 + sample.d88: the image is larger than 256 MiB, '
                         'the most that is read from a pipe\n')
        self.driver.find_elements(By.CSS_SELECTOR, '#image-list li:first-child button')[2].click()
        self.wait_for('ready')
        self.assertEqual(self.listed_images(), ['sample.d88'])
        self.assert_cut_like_native(['sample.d88'], 'sample.zip')

    def test_no_request_leaves_the_page(self):
        for over_http in (False, True):
            with self.subTest(over_http=over_http):
                self.open_page(over_http=over_http)
                page = self.driver.current_url
                shutil.copy(SAMPLE, self.images)
                self.choose('sample.d88')
                self.wait_for('ready')
                self.zipped_files('sample.zip')
                self.download('save-svg', 'sample.svg')
                cell = self.driver.find_element(By.CSS_SELECTOR, '#map-0 [data-c="24 0 1 3"]')
                self.driver.execute_script('arguments[0].scrollIntoView()', cell)
                ActionChains(self.driver).move_to_element(cell).perform()
                requests = set()
                for entry in self.driver.get_log('performance'):
                    message = json.loads(entry['message'])['message']
                    if message['method'] == 'Network.requestWillBeSent':
                        requests.add(message['params']['request']['url'])
                requests = {url for url in requests if not url.startswith('chrome://')}
                self.assertIn(page, requests)
                others = {url for url in requests
                          if url != page and not url.startswith(('blob:', 'data:'))}
                self.assertEqual(others, set())
                self.assertEqual([e for e in self.driver.get_log('browser') if e['level'] == 'SEVERE'],
                                 [])
                self.driver.quit()
                self.driver = None
                if self.server is not None:
                    self.server.close()
                    self.server = None

    def test_save_into_a_folder(self):
        self.open_page(over_http=True)
        # The folder the user would pick is the origin's private one, with
        # an old MA100 that is replaced and a file of the user's that stays.
        self.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            (async () => {
              const root = await navigator.storage.getDirectory();
              for (const [name, text] of [['MA100', 'old'], ['NOTES', 'mine']]) {
                const w = await (await root.getFileHandle(name, {create: true})).createWritable();
                await w.write(text);
                await w.close();
              }
              window.showDirectoryPicker = async () => root;
            })().then(done, (e) => done(String(e)));''')
        names = self.split_sample()
        self.choose(*names)
        self.wait_for('ready')
        self.driver.find_element(By.ID, 'save-folder').click()
        deadline = time.monotonic() + 30
        while not self.text_of('saved') and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(self.text_of('saved'), 'Wrote 32 files into the folder .')
        saved = self.driver.execute_async_script('''
            const done = arguments[arguments.length - 1];
            (async () => {
              const files = {};
              for await (const [name, handle] of await navigator.storage.getDirectory()) {
                const bytes = new Uint8Array(await (await handle.getFile()).arrayBuffer());
                let text = '';
                for (const b of bytes) text += String.fromCharCode(b);
                files[name] = btoa(text);
              }
              return files;
            })().then(done, (e) => done(String(e)));''')
        files, _ = cut_natively(self.images, names)
        expected = {name: base64.b64encode(data).decode() for name, data in files.items()}
        expected['NOTES'] = base64.b64encode(b'mine').decode()
        self.assertEqual(saved, expected)


if __name__ == '__main__':
    unittest.main()
