"""The page d88cut.html against the native d88cut, side by side, on the
64-disk image (Disk A-D sixteen times).

  /usr/bin/python3 bench/bench_web.py IMAGES D88CUT PAGE [REPEATS]

IMAGES makes the image: the benchmark's own program bench_d88cut (the bench
preset builds it), whose --make-images writes it, or an image of the four
disks (the sample the default preset writes), which is laid end to end
sixteen times. D88CUT is the native d88cut to time, PAGE the d88cut.html
of the web preset.

Native: the median wall time of REPEATS runs of d88cut on the image, each
in an empty directory, as a child process. The page: in headless Chromium,
the median of REPEATS runs from the moment the image is chosen to the
moment its zip is ready to save (the browser's writing of the download is
not counted); after the zip, the page goes on to d88info's report and the
maps, timed apart. The page is held to at most 3 times the native time.
"""

import os
import statistics
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By

TARGET = 3.0


def native_times(d88cut, image, repeats):
    times = []
    for _ in range(repeats):
        with tempfile.TemporaryDirectory() as folder:
            start = time.perf_counter()
            subprocess.run([d88cut, image], cwd=folder, stdout=subprocess.DEVNULL, check=True)
            times.append((time.perf_counter() - start) * 1000)
    return times


def browser():
    options = webdriver.ChromeOptions()
    for arg in ['--headless', '--disable-gpu', '--no-first-run', '--disable-background-networking',
                '--disable-component-update', '--disable-sync',
                '--user-data-dir=' + tempfile.mkdtemp()]:
        options.add_argument(arg)
    if os.geteuid() == 0:
        options.add_argument('--no-sandbox')
    return webdriver.Chrome(service=Service('/usr/bin/chromedriver'), options=options)


def wait_for(driver, states, seconds=120):
    report = driver.find_element(By.ID, 'report')
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if report.get_attribute('data-state') in states:
            return report
        time.sleep(0.01)
    raise RuntimeError('the page did not finish')


def page_times(page, image, repeats):
    """Per run: chosen to zip ready, and the worker's parts of it; then the
    report and maps after the zip."""
    driver = browser()
    runs = []
    try:
        driver.get('file://' + page)
        for _ in range(repeats):
            driver.find_element(By.ID, 'clear').click()
            driver.find_element(By.ID, 'images').send_keys(image)
            report = wait_for(driver, ('ready',))
            ms = driver.execute_script('return Object.assign({}, arguments[0].dataset)', report)
            runs.append({key: float(value) for key, value in ms.items() if key.startswith('ms')})
    finally:
        driver.quit()
    return runs


def main():
    if len(sys.argv) not in (4, 5):
        print(__doc__)
        return 2
    images, d88cut, page = (os.path.abspath(p) for p in sys.argv[1:4])
    repeats = int(sys.argv[4]) if len(sys.argv) == 5 else 7
    with tempfile.TemporaryDirectory() as folder:
        image = os.path.join(folder, 'normal.d88')
        if images.endswith('.d88'):
            with open(images, 'rb') as f:
                four = f.read()
            with open(image, 'wb') as f:
                f.write(four * 16)
        else:
            subprocess.run([images, '--make-images', folder], check=True)
        native = native_times(d88cut, image, repeats)
        runs = page_times(page, image, repeats)
    files = [run['msFiles'] for run in runs]
    native_median = statistics.median(native)
    page_median = statistics.median(files)
    print(f'64-disk image, {repeats} runs each, medians:')
    print(f'  native d88cut:                 {native_median:8.1f} ms'
          f'  (runs: {", ".join(f"{t:.0f}" for t in native)})')
    print(f'  page, chosen to zip ready:     {page_median:8.1f} ms'
          f'  (runs: {", ".join(f"{t:.0f}" for t in files)})')
    for key, words in (('msRead', 'the image into the worker'), ('msCut', 'the cut'),
                       ('msZip', 'the zip')):
        print(f'    of which {words + ":":27s}{statistics.median(r[key] for r in runs):8.1f} ms')
    print(f'  page, report and maps after:   {statistics.median(r["msReport"] for r in runs):8.1f} ms')
    print(f'  page, chosen to all shown:     {statistics.median(r["msReady"] for r in runs):8.1f} ms')
    ratio = page_median / native_median
    print(f'  page / native:                 {ratio:8.2f}  (target at most {TARGET:.0f})')
    return 0 if ratio <= TARGET else 1


if __name__ == '__main__':
    sys.exit(main())
