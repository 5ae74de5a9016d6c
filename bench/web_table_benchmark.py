"""Times one table in the page (see web_table_benchmark.sh): three runs,
each from the click to the result on the page (the worker's run of
quorvel-table's main, the summary, the plots and the first rows), and the
worker's part alone; compares with the native time given.

    /usr/bin/python3 web_table_benchmark.py PAGE TABLE SIG QUORVEL_TABLE OUT_DIR NATIVE_SECONDS
"""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.support.ui import WebDriverWait

page, table, sig, quorvel_table, out = map(os.path.abspath, sys.argv[1:6])
sig = sys.argv[3]
native = float(sys.argv[6])
os.makedirs(out, exist_ok=True)
downloads = os.path.join(out, "downloads")
shutil.rmtree(downloads, ignore_errors=True)
os.makedirs(downloads)

options = webdriver.ChromeOptions()
options.binary_location = os.environ.get("QUORVEL_CHROMIUM") or shutil.which("chromium")
profile = tempfile.mkdtemp(prefix="profile-", dir=out)
for a in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
          "--disable-background-networking", "--disable-component-update", "--disable-sync",
          "--user-data-dir=" + profile]:
    options.add_argument(a)
if os.geteuid() == 0:
    options.add_argument("--no-sandbox")
d = webdriver.Chrome(service=Service(os.environ.get("QUORVEL_CHROMEDRIVER") or shutil.which("chromedriver")),
                     options=options)
d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
try:
    d.get("file://" + page)
    WebDriverWait(d, 30).until(lambda d: d.execute_script("return document.body.dataset.ready") == "true")
    d.find_element(By.ID, "table-file").send_keys(table)
    WebDriverWait(d, 30).until(lambda d: d.find_element(By.ID, "table-run").is_enabled())
    d.find_element(By.ID, "table-sig").send_keys(sig)
    walls, workers = [], []
    for _ in range(3):
        d.execute_script("const s = document.getElementById('table-summary'); s.textContent = ''; delete s.dataset.pageMs")
        start = time.time()
        d.find_element(By.ID, "table-run").click()
        WebDriverWait(d, 600, poll_frequency=0.02).until(
            lambda d: d.find_element(By.ID, "table-summary").get_attribute("data-page-ms"))
        # the page's own clock, from the click to the plots drawn
        walls.append(float(d.find_element(By.ID, "table-summary").get_attribute("data-page-ms")) / 1000)
        workers.append(float(d.find_element(By.ID, "table-summary").get_attribute("data-ms")) / 1000)
        summary = d.find_element(By.ID, "table-summary")
        print("  the page's stages, ms from the click:", summary.get_attribute("data-stages"),
              "the worker's, from its start:", summary.get_attribute("data-timings"))
    link = d.find_element(By.ID, "download")
    name = link.get_attribute("download")
    link.click()
    path = os.path.join(downloads, name)
    end = time.time() + 120
    while time.time() < end and (not os.path.exists(path) or any(f.endswith(".crdownload") for f in os.listdir(downloads))):
        time.sleep(0.2)
    got = hashlib.sha256(open(path, "rb").read()).hexdigest()
finally:
    d.quit()
    shutil.rmtree(profile, ignore_errors=True)
argv = [quorvel_table, "-threads", "1"] + (["-sig", sig] if sig else []) + [table]
want = hashlib.sha256(subprocess.run(argv, capture_output=True).stdout).hexdigest()
wall, worker = min(walls), min(workers)
print(f"-sig {sig or 'none'}: native {native:.3f} s; page {wall:.3f} s click to result "
      f"({wall / native:.2f}x; the three runs {', '.join(f'{w:.3f}' for w in walls)}), of which the worker {worker:.3f} s ({worker / native:.2f}x); "
      f"download {'identical to' if got == want else 'DIFFERS from'} quorvel-table's")
