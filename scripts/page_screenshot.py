"""The README's picture of the page (doc/page.png): the page built by
web/build.sh, an example item and a generated table of 3,000 genes (5% of
them changed four-fold), in headless Chromium, scaled down.

    /usr/bin/python3 scripts/page_screenshot.py PAGE OUT.png
"""
import os
import shutil
import sys
import tempfile

import numpy as np
from PIL import Image
from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import WebDriverWait

page, out = map(os.path.abspath, sys.argv[1:3])
work = tempfile.mkdtemp()
try:
    rng = np.random.default_rng(7)
    mean = np.exp(rng.normal(4, 1.5, 3000))
    fold = np.where(rng.random(3000) < 0.05, rng.choice([0.25, 4.0], 3000), 1.0)
    x = rng.poisson(mean)
    y = rng.poisson(mean * fold * 1.1)
    table = os.path.join(work, "genes.tsv")
    with open(table, "w") as f:
        f.write("gene\tctrl\ttreat\n")
        for i in range(3000):
            f.write(f"gene{i + 1}\t{x[i]}\t{y[i]}\n")

    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("QUORVEL_CHROMIUM") or shutil.which("chromium")
    for a in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + os.path.join(work, "profile"), "--window-size=1000,1200"]:
        options.add_argument(a)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    d = webdriver.Chrome(service=Service(os.environ.get("QUORVEL_CHROMEDRIVER") or shutil.which("chromedriver")),
                         options=options)
    try:
        d.get("file://" + page)
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return document.body.dataset.ready") == "true")
        for id, v in [("x", "10"), ("y", "22"), ("n1", ""), ("n2", ""), ("sig", "0.05")]:
            e = d.find_element(By.ID, id)
            e.send_keys(Keys.CONTROL, "a")
            e.send_keys(Keys.DELETE)
            e.send_keys(v)
        d.find_element(By.ID, "table-file").send_keys(table)
        d.find_element(By.ID, "table-sig").send_keys("0.001")
        WebDriverWait(d, 10).until(lambda d: d.find_element(By.ID, "table-run").is_enabled())
        d.find_element(By.ID, "table-run").click()
        WebDriverWait(d, 60).until(lambda d: d.find_element(By.ID, "download").is_displayed())
        height = d.execute_script("return document.documentElement.scrollHeight")
        d.set_window_size(1000, min(height, 3200) + 100)
        d.execute_script("window.scrollTo(0, 0)")
        shot = os.path.join(work, "page.png")
        d.save_screenshot(shot)
    finally:
        d.quit()
    image = Image.open(shot).convert("RGB")
    image = image.resize((image.width // 2, image.height // 2), Image.LANCZOS)
    image.quantize(colors=64).save(out, optimize=True)
    print(f"{out}: {image.width}x{image.height}, {os.path.getsize(out)} bytes")
finally:
    shutil.rmtree(work, ignore_errors=True)
