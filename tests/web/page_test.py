"""The page in headless Chromium: types into it and reads what it shows,
loads tables and downloads the result, and compares everything with the
bytes the quorvel and quorvel-table executables write for the same input.

    /usr/bin/python3 page_test.py PAGE QUORVEL QUORVEL_TABLE DATA_DIR OUT_DIR

Chromium and its driver are found on PATH (chromium, chromedriver) or
through QUORVEL_CHROMIUM and QUORVEL_CHROMEDRIVER. OUT_DIR (in the build
folder) receives the downloads, the browser's profile and screenshots.
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

PAGE, QUORVEL, TABLE, DATA, OUT = map(os.path.abspath, sys.argv[1:6])
# Chromium keeps settings and caches under the home folder: one in OUT.
HOME = os.path.join(OUT, "home")
os.makedirs(HOME, exist_ok=True)
os.environ.update(HOME=HOME, XDG_CONFIG_HOME=os.path.join(HOME, ".config"),
                  XDG_CACHE_HOME=os.path.join(HOME, ".cache"))
os.makedirs(OUT, exist_ok=True)
failures = []


def check(ok, what):
    print(("ok   " if ok else "FAIL ") + what)
    if not ok:
        failures.append(what)


def same(got, want, what):
    check(got == want, f"{what}: {got!r}" + ("" if got == want else f" (expected {want!r})"))


def run(argv, cwd=None):
    p = subprocess.run(argv, cwd=cwd, capture_output=True)
    return p.stdout, p.stderr.decode(), p.returncode


def browser():
    chromium = os.environ.get("QUORVEL_CHROMIUM") or shutil.which("chromium") or shutil.which("chromium-browser")
    driver = os.environ.get("QUORVEL_CHROMEDRIVER") or shutil.which("chromedriver")
    options = webdriver.ChromeOptions()
    options.binary_location = chromium
    profile = tempfile.mkdtemp(prefix="profile-", dir=OUT)
    for a in ["--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
              "--disable-background-networking", "--disable-component-update", "--disable-sync",
              "--user-data-dir=" + profile, "--window-size=1100,1400"]:
        options.add_argument(a)
    if os.geteuid() == 0:  # Chromium's sandbox refuses to run as root
        options.add_argument("--no-sandbox")
    downloads = os.path.join(OUT, "downloads")
    os.makedirs(downloads, exist_ok=True)
    options.add_experimental_option("prefs", {"download.default_directory": downloads,
                                              "download.prompt_for_download": False})
    d = webdriver.Chrome(service=Service(driver), options=options)
    d.execute_cdp_cmd("Browser.setDownloadBehavior", {"behavior": "allow", "downloadPath": downloads})
    return d, downloads


def text(d, id):
    return d.find_element(By.ID, id).text


def type_into(d, id, value):
    e = d.find_element(By.ID, id)
    e.send_keys(Keys.CONTROL, "a")
    e.send_keys(Keys.DELETE)
    if value:
        e.send_keys(value)


def wait_item(d, timeout=30):
    """The item's worker answers the last keystroke."""
    WebDriverWait(d, timeout).until(lambda d: d.execute_script("return document.body.dataset.itemState") == "done")


def set_item(d, values):
    for id, v in zip(["x", "y", "n1", "n2", "sig"], values):
        type_into(d, id, v)
    wait_item(d)


def not_significant(line):
    """quorvel's result line lower--upper as the counts that are not
    significant: lower + 1 to upper (lower * : from 0)."""
    lower, upper = line.split("--")
    return f"{0 if lower == '*' else int(lower) + 1} to {upper}"


# quorvel-table's standard error in the page's words: the program's name
# and usage left out, the options named as the page's fields.
PAGE_WORDS = [
    ("-join-missing zero counts it as 0",
     "choose \u201can identifier in only one file counts 0 in the other\u201d to count it as 0"),
    ("-round rounds counts to the nearest",
     "choose \u201cround fractional counts\u201d to round counts to the nearest whole number"),
    ("choose the two libraries with -columns A,B", "choose the two libraries' columns"),
    ("(from -diff)", "(the fields n1 and n2)"),
    (" (-header makes it one)", ""),
    ("no calls without -sig or -fdr", "no calls without a significance or a false-discovery rate"),
    ("no calls without -fdr", "no calls without a false-discovery rate"),
    ("-fdr: ", "false-discovery rate: "),
    ("calls by -sig ", "calls by significance "),
    ("calls by -fdr ", "calls by false-discovery rate "),
    ("-sig 2: ", "significance 2: "),
    ("(-norm tmm)", "(size normalisation tmm)"),
    (" (-test binomial)", ""),
    ("; -bcv 0.4)", ")"),
    ("(-norm upper-quartile)", "(size normalisation upper-quartile)"),
]


def page_words(err):
    lines = []
    for line in err.rstrip("\n").split("\n"):
        if line.startswith("usage: ") or (lines and lines[-1] is None and line.startswith(" ")):
            lines.append(None)
            continue
        line = line.removeprefix("quorvel-table: ")
        for a, b in PAGE_WORDS:
            line = line.replace(a, b)
        lines.append(line)
    return "\n".join(l for l in lines if l is not None)


def no_nan(d, what):
    body = d.find_element(By.TAG_NAME, "body").text
    check("NaN" not in body and "undefined" not in body, f"{what}: no NaN or undefined on the page")


def quorvel_value(argv, line):
    out, _, _ = run([QUORVEL] + argv)
    # "P( y <= 22 | x = 10 ) = 0.982459 "
    return out.decode().split("\n")[line].split("= ")[-1].rstrip(" ")


def one_row_table(x, y, n1, n2, options=("-classic",)):
    path = os.path.join(OUT, "one_row.tsv")
    with open(path, "w") as f:
        f.write(f"item\t{x}\t{y}\n")
    out, _, _ = run([TABLE, *options, "-diff", n1 or "1", n2 or "1", path])
    return out.decode().split("\n")[1].split("\t")


# One item: the page's four results against quorvel's lines (the second for
# y - 1 is P(y' >= y), see quorvel's README) and quorvel-table -classic's row
# (quorvel's iteration limit). The sizes are those the page is given (blank: 1 1).
ITEMS = [
    # x, y, n1, n2, significance
    ("10", "22", "", "", "0.05"),
    ("5", "12", "115", "154", "0.01"),
    ("0", "0", "", "", "0.05"),       # no lower bound: *--6
    ("1000", "1100", "3000000", "2900000", "1e-4"),
    ("37", "1", "20000", "700", "0.5"),
    # where quorvel's fraction and quorvel-table's default rule round apart:
    # 127/128 is 0.992187 in quorvel's first line (0.992188 exactly), and
    # quorvel's L(0) = 0.25 - 1 ulp is below half of 0.5, so 0--3 (not *--3)
    ("0", "6", "", "", "1e-4"),
    ("1", "4", "", "", "0.5"),
    # more counts around the interval than the chart has bars: every step-th
    ("100000", "100900", "", "", "0.05"),
]


def chart_bars(d):
    return d.execute_script("const b = document.querySelector('#chart .bars');"
                            "return b ? b.getAttribute('d').split('M').length - 1 : 0")


def item_checks(d):
    for x, y, n1, n2, sig in ITEMS:
        set_item(d, [x, y, n1, n2, sig])  # no click: the results follow the typing
        what = f"item {x} {y} {n1 or 1} {n2 or 1} {sig}"
        diff = ["-diff", n1 or "1", n2 or "1"]
        same(text(d, "p-lower"), quorvel_value(["-xvalue", x, "-yvalue", y] + diff, 0), what + ": p-lower")
        want_upper = quorvel_value(["-xvalue", x, "-yvalue", str(int(y) - 1)] + diff, 1) if int(y) > 0 else "1"
        same(text(d, "p-upper"), want_upper, what + ": p-upper")
        same(text(d, "p-two-sided"), one_row_table(x, y, n1, n2)[5], what + ": p-two-sided")
        out, _, _ = run([QUORVEL, "-xvalue", x, "-sig", sig] + diff)
        same(text(d, "bounds"), out.decode().split()[1], what + ": quorvel's bounds")
        same(text(d, "interval"), not_significant(out.decode().split()[1]), what + ": not significant")
        bars = chart_bars(d)
        check(bars > 5 and d.find_elements(By.CSS_SELECTOR, "#chart .shade") and
              d.find_elements(By.CSS_SELECTOR, "#chart .mark"), what + f": chart with {bars} bars, shading, mark")
    # y far out of the chart's counts: the chart keeps the bulk, count by
    # count, and points to y
    set_item(d, ["10", "5000", "", "", "0.05"])
    bars = chart_bars(d)
    arrows = [e.text for e in d.find_elements(By.CSS_SELECTOR, "#chart .mark-label")]
    check(10 < bars < 100 and arrows == ["y = 5000 \u2192"], f"y far out: {bars} bars, {arrows}")
    # where quorvel's fraction does not converge (it stops with an error), the
    # interval is quorvel-table's, by its default rule
    set_item(d, ["1975952", "7800000", "19", "75", "0.999"])
    _, _, status = run([QUORVEL, "-xvalue", "1975952", "-sig", "0.999", "-diff", "19", "75"])
    row = one_row_table("1975952", "7800000", "19", "75", ("-sig", "0.999"))
    same((status, text(d, "bounds"), text(d, "result-error")), (1, f"{row[7]}--{row[8]}", ""),
         "quorvel fails: quorvel-table's interval")
    # a blank y: the interval alone; Enter in a field computes too (keyboard use)
    set_item(d, ["7", "", "", "", "0.2"])
    d.find_element(By.ID, "x").send_keys(Keys.ENTER)
    wait_item(d)
    same(text(d, "p-lower"), "", "blank y: no tails")
    out, _, _ = run([QUORVEL, "-xvalue", "7", "-sig", "0.2"])
    same(text(d, "bounds"), out.decode().split()[1], "blank y: the interval")


def refusal_checks(d):
    # The library's own words (quorvel::message; the page names its fields
    # as the sizes' source), and the page's for what is not a number.
    sizes = "library sizes n1 = {}, n2 = {} (the page's fields): "
    cases = [
        # fields, the field that shows the message, the message
        ({"x": "10", "y": "3", "n1": "0", "n2": "5", "sig": "0.05"}, "n1", sizes.format(0, 5) + "library 1 is empty"),
        ({"x": "10", "y": "3", "n1": "7", "n2": "0", "sig": ""}, "n2", sizes.format(7, 0) + "library 2 is empty"),
        ({"x": "10", "y": "3", "n1": "-4", "n2": "5", "sig": ""}, "n1", sizes.format(-4, 5) + "a size is negative"),
        ({"x": "10", "y": "3", "n1": "", "n2": "", "sig": "2"}, "sig",
         "the significance 2 is not a number greater than 0 and less than 1"),
        ({"x": "10", "y": "3", "n1": "", "n2": "", "sig": "4.9e-324"}, "sig",
         "the significance 4.94066e-324 is too small: half of it is 0"),
        ({"x": "-3", "y": "3", "n1": "", "n2": "", "sig": ""}, "x", "a count is below 0"),
        ({"x": "10", "y": "-1", "n1": "", "n2": "", "sig": ""}, "y", "a count is below 0"),
        ({"x": "abc", "y": "3", "n1": "", "n2": "", "sig": ""}, "x", "not a whole number from 0 to 2147483647"),
        ({"x": "10", "y": "3", "n1": "1", "n2": "1e9", "sig": ""}, "n2", "not a whole number"),
        ({"x": "10", "y": "3", "n1": "", "n2": "", "sig": "often"}, "sig", "not a number"),
        ({"x": "10", "y": "3", "n1": "1", "n2": "1000000000", "sig": "0.05"}, "result", "no upper bound up to 2147483647"),
    ]
    for fields, where, message in cases:
        for id, v in fields.items():
            type_into(d, id, v)
        wait_item(d)
        what = "refusal " + " ".join(f"{k}={v}" for k, v in fields.items())
        same(text(d, where + "-error"), message, what)
        if where != "result":
            same(d.find_element(By.ID, where).get_attribute("aria-invalid"), "true", what + ": field marked")
            same(text(d, "p-lower"), "", what + ": no result")
        no_nan(d, what)


# Tables: the downloaded file and the page's messages against quorvel-table
# run on the same file with the same options, in the fixtures' folder.
TABLES = [
    # files, -sig, [-diff n1 n2], columns (library 1, library 2), join-missing zero, quorvel-table's options
    # [, the other options' fields: {id: value}]
    (["three.tsv"], "0.05", None, None, False, ["-sig", "0.05"]),
    (["three.tsv"], "", None, None, False, ["-fdr", "0.1", "-norm", "tmm"], {"table-fdr": "0.1", "table-norm": "tmm"}),
    (["featurecounts.txt"], "0.05", None, ("ctrl.bam", "treat.bam"), False,
     ["-sig", "0.05", "-norm", "upper-quartile", "-min-count", "5", "-columns", "ctrl.bam,treat.bam"],
     {"table-norm": "upper-quartile", "table-min-count": "5"}),
    (["three.tsv"], "", None, None, False, ["-fdr", "1.5"], {"table-fdr": "1.5"}),  # refused
    # names with a plus: by number, not quorvel-table's sum of two columns
    (["plus.tsv"], "", None, ("column 2 (WT+dox)", "column 4 (CD4+)"), False, ["-columns", "2,4"], {"dir": OUT}),
    # a matrix without a header: its columns by number
    (["no_header.tsv"], "", None, ("column 3 (5)", "column 5 (12)"), False, ["-columns", "3,5"], {"dir": OUT}),
    (["counts.csv"], "", None, None, False, []),
    (["featurecounts.txt"], "0.01", None, ("ctrl.bam", "treat.bam"), False, ["-sig", "0.01", "-columns", "ctrl.bam,treat.bam"]),
    (["r_write_csv.csv"], "", None, ("ctrl", "treat"), False, ["-columns", "ctrl,treat"]),
    (["htseq_ctrl.txt", "htseq_treat.txt"], "0.05", None, None, True, ["-sig", "0.05", "-join-missing", "zero"]),
    (["three.tsv.gz"], "0.05", ("1000", "1200"), None, False, ["-sig", "0.05", "-diff", "1000", "1200"]),
    (["three.tsv.bgz"], "", None, None, False, []),
    # refusals: nothing to download, quorvel-table's message
    (["three.tsv"], "2", None, None, False, ["-sig", "2"]),
    (["htseq_ctrl.txt", "htseq_treat_short.txt"], "", None, None, False, []),
]


def wait_download(folder, name, timeout=20):
    path = os.path.join(folder, name)
    end = time.time() + timeout
    while time.time() < end:
        if os.path.exists(path) and not any(f.endswith(".crdownload") for f in os.listdir(folder)):
            return open(path, "rb").read()
        time.sleep(0.1)
    return None


def table_checks(d, downloads):
    with open(os.path.join(OUT, "plus.tsv"), "w") as f:
        f.write("id\tWT+dox\tWT\tCD4+\tdox\ngeneA\t100\t5\t198\t12\ngeneB\t8\t10\t14\t2\ngeneC\t3\t0\t1\t0\n")
    with open(os.path.join(OUT, "no_header.tsv"), "w") as f:
        f.write("geneA\t100\t5\t198\t12\ngeneB\t8\t10\t14\t2\ngeneC\t3\t0\t1\t0\n")
    has_options = bool(d.find_elements(By.ID, "table-fdr"))
    if not has_options:
        print("notice: this quorvel-table has no -fdr or -norm; the page offers -sig and -diff only")
    for files, sig, diff, columns, missing_zero, native_options, *rest in TABLES:
        extras = rest[0] if rest else {}
        folder = extras.pop("dir", DATA)
        if extras and not has_options:
            continue
        what = "table " + " ".join(files) + " " + " ".join(native_options)
        for f in os.listdir(downloads):
            os.remove(os.path.join(downloads, f))
        d.execute_script("document.getElementById('table-file').value = ''")  # a new choice, not an addition
        d.find_element(By.ID, "table-file").send_keys("\n".join(os.path.join(folder, f) for f in files))
        if columns:
            WebDriverWait(d, 10).until(lambda d: d.find_element(By.ID, "column-choice").is_displayed())
            Select(d.find_element(By.ID, "column-a")).select_by_visible_text(columns[0])
            Select(d.find_element(By.ID, "column-b")).select_by_visible_text(columns[1])
        WebDriverWait(d, 10).until(lambda d: d.find_element(By.ID, "table-run").is_enabled())
        type_into(d, "table-sig", sig)
        type_into(d, "table-n1", diff[0] if diff else "")
        type_into(d, "table-n2", diff[1] if diff else "")
        for id in ["table-fdr", "table-min-count"] if has_options else []:
            type_into(d, id, extras.get(id, ""))
        if has_options:
            Select(d.find_element(By.ID, "table-norm")).select_by_value(extras.get("table-norm", ""))
        join = d.find_element(By.ID, "join-missing")
        if len(files) == 2:
            Select(d.find_element(By.ID, "library-1")).select_by_value("0")
            if join.is_selected() != missing_zero:
                join.click()
        d.execute_script("document.getElementById('table-summary').textContent = ''")
        d.find_element(By.ID, "table-run").click()
        WebDriverWait(d, 60).until(lambda d: text(d, "table-summary") != "")
        argv = [TABLE] + native_options + (["-join"] + files if len(files) == 2 else files)
        out, err, status = run(argv, cwd=folder)
        same(text(d, "table-messages"), page_words(err), what + ": messages")
        link = d.find_element(By.ID, "download")
        if status != 0:
            check(not link.is_displayed(), what + f": refused (status {status}), nothing to download")
            continue
        name = link.get_attribute("download")
        link.click()
        got = wait_download(downloads, name)
        check(got == out, what + f": download {name} is quorvel-table's {len(out)} bytes" +
              ("" if got == out else f" (got {None if got is None else len(got)} bytes)"))
        rows = d.execute_script("return document.querySelectorAll('#table-view tbody tr').length")
        same(rows, out.count(b"\n") - 1, what + ": rows shown")
        no_nan(d, what)
    # sorting: the first column's button sorts by identifier, twice reverses
    button = d.find_element(By.CSS_SELECTOR, "#table-view th:nth-child(3) button")
    button.click()
    ys = [int(c.text) for c in d.find_elements(By.CSS_SELECTOR, "#table-view tbody td:nth-child(3)")]
    same(ys, sorted(ys), "sorted by y")
    button.click()
    ys = [int(c.text) for c in d.find_elements(By.CSS_SELECTOR, "#table-view tbody td:nth-child(3)")]
    same(ys, sorted(ys, reverse=True), "sorted by y, descending")


def drop_check(d, downloads):
    """A table dropped on the page, large enough to take a while: the
    download is quorvel-table's, and the page answers while it works."""
    import random
    rng = random.Random(5)
    name = "dropped.tsv"
    lines = ["gene\tctrl\ttreat"] + [f"g{i}\t{rng.randint(0, 400)}\t{rng.randint(0, 400)}" for i in range(300000)]
    content = "\n".join(lines) + "\n"
    with open(os.path.join(OUT, name), "w") as f:
        f.write(content)
    for f in os.listdir(downloads):
        os.remove(os.path.join(downloads, f))
    d.execute_script("""
        const file = new File([arguments[0]], arguments[1]);
        const data = new DataTransfer();
        data.items.add(file);
        document.getElementById('drop-zone').dispatchEvent(new DragEvent('drop', { dataTransfer: data, bubbles: true }));
    """, content, name)
    WebDriverWait(d, 10).until(lambda d: name in text(d, "table-files"))
    type_into(d, "table-sig", "0.01")
    type_into(d, "table-n1", "")
    type_into(d, "table-n2", "")
    # the longest wait of a 10 ms timer on the page's thread while the table runs
    d.execute_script("""
        window.longestGap = 0;
        window.runStart = performance.now();
        let last = window.runStart;
        window.gapTimer = setInterval(() => {
            const now = performance.now();
            window.longestGap = Math.max(window.longestGap, now - last);
            last = now;
        }, 10);
        document.getElementById('table-summary').textContent = '';
        document.getElementById('table-run').click();
    """)
    WebDriverWait(d, 120).until(lambda d: text(d, "table-summary") != "")
    gap, took = d.execute_script("clearInterval(window.gapTimer); "
                                 "return [window.longestGap, performance.now() - window.runStart]")
    summary = text(d, "table-summary")
    check(summary.startswith("300,000 items in ") and "(plots: 20,000 items spread evenly)" in summary,
          f"dropped table: summary {summary!r}")
    same(d.execute_script("return document.querySelectorAll('#table-view tbody tr').length"), 100,
         "dropped table: the first 100 rows shown")
    out, err, _ = run([TABLE, "-sig", "0.01", name], cwd=OUT)
    same(text(d, "table-messages"), page_words(err), "dropped table: messages")
    link = d.find_element(By.ID, "download")
    link.click()
    got = wait_download(downloads, link.get_attribute("download"), timeout=60)
    check(got == out, f"dropped table of 300,000 items: download is quorvel-table's {len(out)} bytes")
    # A run on the page's own thread would block it for the whole run; on a
    # busy machine the timer's waits grow with everything else, hence the
    # share of the run as well as a fixed bound.
    check(gap < max(400, took / 3),
          f"dropped table: the page's thread never waited more than {gap:.0f} ms of {took:.0f}")


def choose_files(d, paths):
    d.execute_script("document.getElementById('table-file').value = ''")
    d.find_element(By.ID, "table-file").send_keys("\n".join(paths))
    WebDriverWait(d, 10).until(lambda d: d.find_element(By.ID, "table-run").is_enabled() or
                               d.execute_script("return document.getElementById('table-cancel').hidden === false"))


def set_table_fields(d, sig="", n1="", n2=""):
    type_into(d, "table-sig", sig)
    type_into(d, "table-n1", n1)
    type_into(d, "table-n2", n2)
    if d.find_elements(By.ID, "table-fdr"):
        for id in ["table-fdr", "table-min-count"]:
            type_into(d, id, "")
        Select(d.find_element(By.ID, "table-norm")).select_by_value("")
    if d.find_element(By.ID, "table-round").is_selected():
        d.find_element(By.ID, "table-round").click()


def run_page_table(d, timeout=60):
    d.execute_script("document.getElementById('table-summary').textContent = ''")
    d.find_element(By.ID, "table-run").click()
    WebDriverWait(d, timeout).until(lambda d: text(d, "table-summary") != "")


def page_download(d):
    if not d.find_element(By.ID, "download").is_displayed():
        return None
    return d.execute_async_script("""
        const done = arguments[arguments.length - 1];
        fetch(document.getElementById('download').href).then((r) => r.arrayBuffer())
          .then((b) => done(Array.from(new Uint8Array(b))));""")


def page_table_check(d, folder, files, native, what, library1=None, warnings=(), timeout=60, chosen=None,
                     equal=None):
    """A table run on the page against quorvel-table's bytes and messages
    for the command line the page shows (chosen(d): the choices made once
    the files are chosen)."""
    choose_files(d, [os.path.join(folder, f) for f in files])
    if library1 is not None:
        Select(d.find_element(By.ID, "library-1")).select_by_value(library1)
    if chosen is not None:
        chosen(d)
    started = time.time()
    run_page_table(d, timeout)
    took = time.time() - started
    out, err, status = run([TABLE] + native, cwd=folder)
    same(text(d, "table-messages"), "\n".join(list(warnings) + [page_words(err)]).strip("\n"), what + ": messages")
    got = page_download(d)
    want = out if status in (0, 1) and out else None
    got = None if got is None else bytes(got)
    check(equal(got, want) if equal and got is not None and want is not None else got == want,
          what + f": the table is quorvel-table's ({'none' if want is None else len(want)} bytes)")
    return took


def same_name_check(d):
    """ctrl/counts.txt and treat/counts.txt: each its own file, library 1
    the one the user says."""
    base = tempfile.mkdtemp(prefix="same-name-", dir=OUT)
    for folder, rows in [("ctrl", "geneA\t5\ngeneB\t10\ngeneC\t0\ngeneD\t100\n"),
                         ("treat", "geneA\t12\ngeneB\t2\ngeneC\t0\ngeneD\t140\n")]:
        os.makedirs(os.path.join(base, folder))
        with open(os.path.join(base, folder, "counts.txt"), "w") as f:
            f.write(rows)
    # the page names them by library; quorvel-table run on the same layout
    for library1, first, second in [("0", "ctrl", "treat"), ("1", "treat", "ctrl")]:
        layout = tempfile.mkdtemp(prefix="layout-", dir=OUT)
        for lib, src in [("library1", first), ("library2", second)]:
            os.makedirs(os.path.join(layout, lib))
            shutil.copy(os.path.join(base, src, "counts.txt"), os.path.join(layout, lib, "counts.txt"))
        set_table_fields(d, sig="0.05")
        choose_files(d, [os.path.join(base, "ctrl", "counts.txt"), os.path.join(base, "treat", "counts.txt")])
        Select(d.find_element(By.ID, "library-1")).select_by_value(library1)
        run_page_table(d)
        command = text(d, "table-command")
        same(command, "quorvel-table -sig 0.05 -join library1/counts.txt library2/counts.txt",
             f"same names, library 1 {first}: the command line shown")
        out, err, _ = run([TABLE, "-sig", "0.05", "-join", "library1/counts.txt", "library2/counts.txt"], cwd=layout)
        got = page_download(d)
        check(got is not None and bytes(got) == out and b"geneA\t5\t12" in out if first == "ctrl" else
              got is not None and bytes(got) == out and b"geneA\t12\t5" in out,
              f"same names, library 1 {first}: the two files joined, not one with itself")
        same(text(d, "table-messages"), page_words(err), f"same names, library 1 {first}: messages")
        import shlex
        shown_out, _, _ = run([TABLE] + shlex.split(command)[1:], cwd=layout)
        check(shown_out == out, "the command line shown writes the page's table")


def refusal_beside_fields_check(d):
    """Nothing chosen for the user, and sizes refused beside their fields;
    nothing runs."""
    set_table_fields(d)
    choose_files(d, [os.path.join(DATA, "featurecounts.txt")])
    WebDriverWait(d, 10).until(lambda d: d.find_element(By.ID, "column-choice").is_displayed())
    same([Select(d.find_element(By.ID, id)).first_selected_option.get_attribute("value")
          for id in ["column-a", "column-b"]], ["", ""], "a count matrix: no columns chosen")
    d.execute_script("document.getElementById('table-messages').textContent = 'untouched'")
    d.find_element(By.ID, "table-run").click()
    same([text(d, "column-a-error"), text(d, "column-b-error"), text(d, "table-messages")],
         ["choose library 1's column", "choose library 2's column", "untouched"],
         "a count matrix without columns: refused beside the fields, nothing run")
    choose_files(d, [os.path.join(DATA, "htseq_ctrl.txt"), os.path.join(DATA, "htseq_treat.txt")])
    d.find_element(By.ID, "table-run").click()
    same([text(d, "library-1-error"), text(d, "table-messages")], ["choose which file is library 1", "untouched"],
         "two files: library 1 is the user's to choose")
    choose_files(d, [os.path.join(DATA, "three.tsv")])
    for n1, n2, field, message in [("-5", "6", "table-n1", "a size cannot be negative"),
                                   ("5000", "", "table-n2", "give both sizes, or neither (the column totals)"),
                                   ("", "5000", "table-n1", "give both sizes, or neither (the column totals)"),
                                   ("12", "1e6", "table-n2", "not a whole number")]:
        set_table_fields(d, n1=n1, n2=n2)
        d.find_element(By.ID, "table-run").click()
        same([text(d, field + "-error"), d.find_element(By.ID, field).get_attribute("aria-invalid"),
              text(d, "table-messages")], [message, "true", "untouched"], f"sizes {n1!r} {n2!r}: refused beside {field}")
    set_table_fields(d)


def rounding_check(d):
    set_table_fields(d)
    page_table_check(d, DATA, ["estimated.tsv"], ["estimated.tsv"], "fractional counts, not rounded")
    d.find_element(By.ID, "table-round").click()
    page_table_check(d, DATA, ["estimated.tsv"], ["-round", "estimated.tsv"], "fractional counts, rounded")
    same(text(d, "table-command"), "quorvel-table -round estimated.tsv", "rounded: the command line shown")
    d.find_element(By.ID, "table-round").click()


def gzip_checks(d):
    import gzip
    import random
    folder = tempfile.mkdtemp(prefix="gzip-", dir=OUT)
    plain = open(os.path.join(DATA, "three.tsv.gz"), "rb").read()
    bgz = open(os.path.join(DATA, "three.tsv.bgz"), "rb").read()
    crc = bytearray(plain)
    crc[-6] ^= 0xFF
    block = bytearray(bgz)
    block[30] ^= 0x55
    files = {"junk.gz": plain + b"junkjunk\n", "crc.gz": bytes(crc), "damaged.bgz": bytes(block),
             "noeof.bgz": bgz[:-28]}
    # stored blocks whose identifiers hold the bytes 1f 8b 08 (about 420 KB)
    rng = random.Random(3)
    rows = [b"id\tx\ty\n"] + [b"g\x1f\x8b\x08%06d\t%d\t%d\n" % (i, rng.randint(0, 50), rng.randint(0, 50))
                              for i in range(26000)]
    files["magic.tsv.gz"] = gzip.compress(b"".join(rows), compresslevel=0)
    for name, data in files.items():
        with open(os.path.join(folder, name), "wb") as f:
            f.write(data)
    set_table_fields(d)
    for name in ["junk.gz", "crc.gz", "damaged.bgz"]:
        page_table_check(d, folder, [name], [name], "gzip fault " + name)
    # (the warning in quorvel-table's words, which its own messages hold)
    page_table_check(d, folder, ["noeof.bgz"], ["noeof.bgz"], "bgzip without its end-of-file block")
    page_table_check(d, DATA, ["three.tsv.bgz"], ["three.tsv.bgz"], "bgzip with its end-of-file block")
    took = page_table_check(d, folder, ["magic.tsv.gz"], ["magic.tsv.gz"], "420 KB of stored blocks holding 1f 8b 08")
    check(took < 15, f"420 KB of stored blocks holding 1f 8b 08: {took:.1f} s")


def one_run_check(d):
    """One run at a time, labelled by its own inputs; Cancel ends a run."""
    big = os.path.join(OUT, "dropped.tsv")  # written by drop_check
    if not os.path.exists(big):
        import random
        rng = random.Random(5)
        with open(big, "w") as f:
            f.write("gene\tctrl\ttreat\n" + "".join(f"g{i}\t{rng.randint(0, 400)}\t{rng.randint(0, 400)}\n"
                                               for i in range(300000)))
    set_table_fields(d, sig="0.01")
    choose_files(d, [big])
    d.execute_script("document.getElementById('table-summary').textContent = ''")
    d.find_element(By.ID, "table-run").click()
    choose_files(d, [os.path.join(DATA, "three.tsv")])  # another file chosen during the run
    check(not d.find_element(By.ID, "table-run").is_enabled(), "during a run: Compute waits for it")
    WebDriverWait(d, 120).until(lambda d: text(d, "table-summary") != "")
    same([text(d, "table-result-label"), d.find_element(By.ID, "download").get_attribute("download")],
         ["The table of dropped.tsv", "dropped.quorvel.tsv"], "a run labelled by its own file")
    same(text(d, "table-command"), "quorvel-table -sig 0.01 dropped.tsv", "the run's command line")
    # Cancel
    choose_files(d, [big])
    d.execute_script("document.getElementById('table-summary').textContent = ''")
    d.find_element(By.ID, "table-run").click()
    time.sleep(0.3)
    d.find_element(By.ID, "table-cancel").click()
    same([text(d, "table-summary"), d.find_element(By.ID, "table-run").is_enabled(),
          d.find_element(By.ID, "table-cancel").is_displayed()], ["Cancelled.", True, False], "a run cancelled")
    set_table_fields(d)
    page_table_check(d, DATA, ["three.tsv"], ["three.tsv"], "after Cancel, a fresh worker")


def plot_checks(d):
    """The page's plots place items as quorvel-table -plot does: A from the
    arithmetic mean of the counts per million at the sizes in use (worked
    out here from the counts), the volcano at -log10_p."""
    import json
    import math
    import re
    folder = tempfile.mkdtemp(prefix="plot-", dir=OUT)
    with open(os.path.join(folder, "deep.tsv"), "w") as f:
        f.write("id\tx\ty\ng1\t1\t100\ng2\t0\t5000\ng3\t70\t0\ng4\t1000\t1100\ng5\t3\t4\n")
    for options, fields in [([], {}), (["-norm", "tmm"], {"table-norm": "tmm"})]:
        if fields and not d.find_elements(By.ID, "table-norm"):
            continue
        set_table_fields(d)
        for id, v in fields.items():
            Select(d.find_element(By.ID, id)).select_by_value(v)
        page_table_check(d, folder, ["deep.tsv"], options + ["deep.tsv"], "plots " + " ".join(options))
        out, err, _ = run([TABLE] + options + ["deep.tsv"], cwd=folder)
        sizes = re.search(r"library sizes n1 = (\d+), n2 = (\d+)", err).groups()
        effective = re.search(r"effective sizes size1 = (\S+), size2 = (\S+)", err)
        s1, s2 = map(float, effective.groups() if effective else sizes)
        plot = json.loads(d.find_element(By.ID, "table-summary").get_attribute("data-plot"))
        rows = [l.split("\t") for l in out.decode().splitlines()[1:]]
        header = out.decode().split("\n")[0].split("\t")
        worst_a = worst_m = worst_lp = 0
        for i, r in enumerate(rows):
            x = int(r[1]) or 0.5
            y = int(r[2]) or 0.5
            a = math.log2((x / s1 + y / s2) / 2 * 1e6)
            m = math.log2((y / s2) / (x / s1))
            worst_a = max(worst_a, abs(plot["a"][i] - a))
            worst_m = max(worst_m, abs(plot["m"][i] - m))
            worst_lp = max(worst_lp, abs(plot["lp"][i] + float(r[header.index("log10_p")])))
        check(worst_a < 1e-6 and worst_m < 1e-6 and worst_lp == 0,
              f"plots {' '.join(options)}: A and M as -plot places them (worst {worst_a:.2g}, {worst_m:.2g}), "
              f"the volcano at -log10_p (worst {worst_lp:.2g})")
        # x = 1, y = 100 at equal sizes: A = log2(50.5 / 101 * 1e6) = 18.93..., not the geometric 15.9...
        if not options:
            check(max(plot["lp"]) > 340, f"the volcano's highest item at {max(plot['lp']):.1f} (above 323)")
    set_table_fields(d)


def version_check(d):
    out, _, _ = run([TABLE, "--version"])
    same(text(d, "version"), "version " + out.decode().split()[1], "the version shown")


def slow_item_check(d):
    """An item that takes seconds is computed off the page's thread, and a
    newer keystroke does not wait for it."""
    d.execute_script("""
        window.longestGap = 0;
        let last = performance.now();
        window.gapTimer = setInterval(() => {
            const now = performance.now();
            window.longestGap = Math.max(window.longestGap, now - last);
            last = now;
        }, 10);""")
    for id, v in zip(["x", "y", "n1", "n2", "sig"], ["153798", "", "211513", "2147483647", "0.05"]):
        type_into(d, id, v)
    time.sleep(1.0)
    busy = d.execute_script("return document.body.dataset.itemState")
    started = time.time()
    type_into(d, "x", "10")
    type_into(d, "y", "22")
    type_into(d, "n1", "")
    type_into(d, "n2", "")
    wait_item(d, timeout=10)
    took = time.time() - started
    gap = d.execute_script("clearInterval(window.gapTimer); return window.longestGap")
    same(text(d, "p-lower"), quorvel_value(["-xvalue", "10", "-yvalue", "22"], 0), "after a slow item: the newer item")
    check(busy == "busy" and took < 5 and gap < 400,
          f"a slow item (still {busy} after 1 s) did not hold the newer one ({took:.1f} s) nor the page ({gap:.0f} ms)")


def test_choice_check(d):
    """The test for tables (predictive, binomial, negative binomial at a
    BCV) where this quorvel-table has -test and -bcv; else the choice is
    not offered."""
    WebDriverWait(d, 30).until(lambda d: d.execute_script("return document.body.dataset.testChoice") is not None)
    shown = d.find_element(By.ID, "test-choice").is_displayed()
    help_text, _, _ = run([TABLE, "-h"])
    has = b"-test" in help_text and b"-bcv" in help_text
    same(shown, has, "the choice of test offered where quorvel-table has -test and -bcv")
    if not has:
        print("notice: this quorvel-table has no -test or -bcv; the page offers the predictive test only")
        return
    hint = text(d, "bcv-hint")
    check(all(w in hint for w in ["0.4 for human", "0.1 for genetically identical", "0.01 for technical"]),
          "the BCVs explained beside the field")
    set_table_fields(d, sig="0.05")
    test = Select(d.find_element(By.ID, "table-test"))
    test.select_by_value("binomial")
    page_table_check(d, DATA, ["three.tsv"], ["-sig", "0.05", "-test", "binomial", "three.tsv"], "-test binomial")
    test.select_by_value("negative-binomial")
    type_into(d, "table-bcv", "")
    d.execute_script("document.getElementById('table-messages').textContent = 'untouched'")
    d.find_element(By.ID, "table-run").click()
    same([text(d, "table-bcv-error"), text(d, "table-messages")],
         ["give the biological coefficient of variation", "untouched"], "negative binomial without a BCV")
    type_into(d, "table-bcv", "0.4")
    page_table_check(d, DATA, ["three.tsv"], ["-sig", "0.05", "-bcv", "0.4", "three.tsv"], "-bcv 0.4")
    same(text(d, "table-command"), "quorvel-table -sig 0.05 -bcv 0.4 three.tsv", "-bcv 0.4: the command line shown")
    test.select_by_value("")
    set_table_fields(d)


def groups_check(d):
    """Replicate groups where this quorvel-table has -groups: each group's
    columns chosen on the page, the command line it shows, and its table
    against quorvel-table's on that command line; a group of one library
    without a dispersion refused beside the field."""
    help_text, _, _ = run([TABLE, "-h"])
    if b"-groups" not in help_text or not d.find_element(By.ID, "test-choice").is_displayed():
        print("notice: this quorvel-table has no -groups; the page offers no groups")
        return
    choose_files(d, [os.path.join(DATA, "matrix.tsv")])
    Select(d.find_element(By.ID, "table-test")).select_by_value("groups")
    same([d.find_element(By.ID, "groups-choice").is_displayed(), d.find_element(By.ID, "column-choice").is_displayed()],
         [True, False], "groups: each group's columns offered in place of the two libraries'")
    g1, g2 = Select(d.find_element(By.ID, "group-1")), Select(d.find_element(By.ID, "group-2"))
    g1.select_by_value("s1")
    g2.select_by_value("treat")
    d.execute_script("document.getElementById('table-messages').textContent = 'untouched'")
    d.find_element(By.ID, "table-run").click()
    same([text(d, "group-dispersion-error"), text(d, "table-messages")],
         ["a group of one library gives no estimate: give a dispersion", "untouched"], "groups of one library each")
    Select(d.find_element(By.ID, "group-dispersion")).select_by_value("common")

    def groups_chosen(d):
        for name, group in [("s1", "group-1"), ("ctrl", "group-1"), ("s3", "group-2"), ("treat", "group-2")]:
            Select(d.find_element(By.ID, group)).select_by_value(name)
    # The estimates go through the platform's lgamma (glibc's natively, the
    # page's own C library in WebAssembly), whose last bits differ: log10_p,
    # printed to 10 digits, agrees to 3.6e-8 relative on this table, and
    # where p is 1 within its last bits (log10_p 0 on one, -4.8e-17 on the
    # other) to 1e-16; every other byte is the same.
    def equal(got, want):
        rows = [[line.split("\t") for line in t.decode().splitlines()] for t in (got, want)]
        if len(rows[0]) != len(rows[1]) or rows[0][0] != rows[1][0]:
            return False
        at = rows[1][0].index("log10_p")
        for a, b in zip(rows[0][1:], rows[1][1:]):
            if a[:at] + a[at + 1:] != b[:at] + b[at + 1:]:
                return False
            if abs(float(a[at]) - float(b[at])) > 1e-7 * abs(float(b[at])) + 1e-16:
                return False
        return True
    native = ["-groups", "s1,ctrl", "s3,treat", "-dispersion", "common", "matrix.tsv"]
    page_table_check(d, DATA, ["matrix.tsv"], native, "-groups", chosen=groups_chosen, equal=equal)
    same(text(d, "table-command"), "quorvel-table " + " ".join(native), "-groups: the command line shown")
    Select(d.find_element(By.ID, "table-test")).select_by_value("")
    d.execute_script("document.getElementById('table-test').dispatchEvent(new Event('change'))")


def no_requests(d, what):
    urls = d.execute_script("return performance.getEntriesByType('resource').map((e) => e.name)")
    same([u for u in urls if not u.startswith(("data:", "blob:"))], [], what + ": no network requests")


def served_check(d):
    """The same page from a static server."""
    import functools
    import http.server
    import threading
    class Quiet(http.server.SimpleHTTPRequestHandler):
        def log_message(self, *args):
            pass

    handler = functools.partial(Quiet, directory=os.path.dirname(PAGE))
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    try:
        d.get(f"http://127.0.0.1:{server.server_address[1]}/{os.path.basename(PAGE)}")
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return document.body.dataset.ready") == "true")
        set_item(d, ["12", "30", "500", "700", "0.05"])
        same(text(d, "p-lower"), quorvel_value(["-xvalue", "12", "-yvalue", "30", "-diff", "500", "700"], 0),
             "from a server: p-lower")
        d.find_element(By.ID, "table-file").send_keys(os.path.join(DATA, "three.tsv"))
        WebDriverWait(d, 10).until(lambda d: d.find_element(By.ID, "table-run").is_enabled())
        d.find_element(By.ID, "table-run").click()
        WebDriverWait(d, 60).until(lambda d: text(d, "table-summary") != "")
        bytes_ = d.execute_script("""
            return fetch(document.getElementById('download').href).then((r) => r.text())""")
        out, _, _ = run([TABLE, "three.tsv"], cwd=DATA)
        same(bytes_, out.decode(), "from a server: the table")
    finally:
        server.shutdown()


def main():
    d, downloads = browser()
    try:
        d.get("file://" + os.path.abspath(PAGE))
        WebDriverWait(d, 30).until(lambda d: d.execute_script("return document.body.dataset.ready") == "true")
        version_check(d)
        item_checks(d)
        refusal_checks(d)
        slow_item_check(d)
        set_item(d, ["10", "22", "", "", "0.05"])
        table_checks(d, downloads)
        drop_check(d, downloads)
        same_name_check(d)
        refusal_beside_fields_check(d)
        rounding_check(d)
        gzip_checks(d)
        one_run_check(d)
        plot_checks(d)
        test_choice_check(d)
        groups_check(d)
        no_requests(d, "opened from disk")
        # the last good table again, for the picture
        d.execute_script("document.getElementById('table-file').value = ''")
        d.find_element(By.ID, "table-file").send_keys(os.path.join(DATA, "three.tsv"))
        type_into(d, "table-sig", "0.05")
        d.find_element(By.ID, "table-run").click()
        WebDriverWait(d, 60).until(lambda d: d.find_element(By.ID, "download").is_displayed())
        height = d.execute_script("return document.documentElement.scrollHeight")
        d.set_window_size(1100, height + 100)
        d.execute_script("window.scrollTo(0, 0)")
        d.save_screenshot(os.path.join(OUT, "page.png"))
        # 200% zoom (550 CSS pixels wide) and 400% (320, the narrowest a page
        # should reflow to): the page reflows instead of running off the side
        for zoom, width in [(4, 1280), (2, 1100)]:
            d.execute_script(f"document.body.style.zoom = '{zoom}'")
            d.set_window_size(width, 1400)
            wide = d.execute_script("return document.documentElement.scrollWidth <= window.innerWidth + 1")
            check(wide, f"{zoom * 100}% zoom: nothing runs off the side")
        d.save_screenshot(os.path.join(OUT, "page-zoom-200.png"))
        served_check(d)
    finally:
        d.quit()
        for f in os.listdir(OUT):
            if f.startswith("profile-"):
                shutil.rmtree(os.path.join(OUT, f), ignore_errors=True)
    print(f"{len(failures)} failure(s); screenshots in {OUT}")
    sys.exit(1 if failures else 0)


main()
