"""The page at / in a real browser: headless Chromium driven by Selenium
types records, reads the results, opens shared links and uploads a table,
against the built gascalc-serve on 127.0.0.1. The flows of the archive run
at 320, 390 and 1280 px, one browser for each width; after every test the
browsers' logs must hold no error of the page's own.

Run by CTest; alone: GASCALC_SERVE_EXE=... GASCALC_BATCH_EXE=... pytest this file.
`python3 test_page_browser.py --screenshot FILE` saves a picture of the page.
"""
import io
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.parse
import urllib.request
import zipfile

import pytest
from selenium import webdriver
from selenium.common.exceptions import StaleElementReferenceException
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys
from selenium.webdriver.support.ui import Select, WebDriverWait

SERVE = os.environ.get("GASCALC_SERVE_EXE", "build/serve/gascalc-serve")
BATCH = os.environ.get("GASCALC_BATCH_EXE", "build/batch/gascalc-batch")
RESULTS = ["z", "zc", "k", "r", "u", "w"]


class Server:
    """gascalc-serve on a free port of 127.0.0.1, stopped at the end."""

    def __init__(self):
        self.proc = subprocess.Popen([SERVE, "--listen", "127.0.0.1:0", "--quiet"],
                                     stderr=subprocess.PIPE, text=True)
        line = self.proc.stderr.readline()
        match = re.search(r"listening on (http://127\.0\.0\.1:\d+)/", line)
        assert match, line
        self.url = match.group(1)
        # Drained so that the server never waits on a full pipe.
        threading.Thread(target=self.proc.stderr.read, daemon=True).start()

    def stop(self):
        self.proc.terminate()
        assert self.proc.wait(timeout=10) == 0


@pytest.fixture(scope="module")
def server():
    s = Server()
    yield s
    s.stop()


def new_browser(download_dir=None, width=1200, height=1000, scale=1):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("GASCALC_CHROMIUM", "/usr/bin/chromium")
    for arg in ("--headless=new", "--disable-gpu", "--disable-dev-shm-usage",
                "--no-first-run", "--disable-extensions", "--disable-background-networking",
                "--disable-component-update", "--disable-sync", "--lang=ru",
                f"--window-size={width},{height}"):
        options.add_argument(arg)
    # Chromium will not start as root with its sandbox.
    if hasattr(os, "geteuid") and os.geteuid() == 0:
        options.add_argument("--no-sandbox")
    if download_dir:
        options.add_experimental_option("prefs", {
            "download.default_directory": str(download_dir),
            "download.prompt_for_download": False,
        })
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    service = Service(executable_path=os.environ.get("GASCALC_CHROMEDRIVER",
                                                     "/usr/bin/chromedriver"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(30)
    # A window is never narrower than about 500 px: a phone's width is
    # emulated; a zoom is a scale over fewer CSS pixels.
    if width < 600 or scale != 1:
        driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride", {
            "width": width, "height": height, "deviceScaleFactor": scale,
            "mobile": width < 600})
    if download_dir:
        driver.execute_cdp_cmd("Page.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": str(download_dir)})
    return driver


WIDTHS = [320, 390, 1280]


@pytest.fixture(scope="module")
def drivers(tmp_path_factory):
    """One browser per width (and zoom), made when first asked for, reused."""
    made = {}

    def get(width, scale=1):
        if (width, scale) not in made:
            downloads = tmp_path_factory.mktemp(f"downloads-{width}-{scale}")
            driver = new_browser(downloads, width=width, height=900, scale=scale)
            driver.downloads = downloads
            driver.width = width
            made[(width, scale)] = driver
        return made[(width, scale)]

    get.made = made
    yield get
    for driver in made.values():
        driver.quit()


@pytest.fixture
def browser(drivers):
    return drivers(1280)


@pytest.fixture(params=WIDTHS, ids=lambda w: f"{w}px")
def each_width(request, drivers):
    return drivers(request.param)


class Console:
    """What the browsers logged in one test: the page's errors fail it; the
    network's (a refusal's status 400) only where the test allows them."""

    def __init__(self):
        self.refusals_allowed = False
        self.entries = []

    def read(self, made):
        for driver in made.values():
            self.entries += driver.get_log("browser")

    def network_errors(self, driver):
        self.entries += driver.get_log("browser")
        return [e["message"] for e in self.entries if e.get("source") == "network"]


@pytest.fixture(autouse=True)
def console(request, drivers):
    c = Console()
    c.read(drivers.made)  # what earlier tests left
    c.entries = []
    yield c
    c.read(drivers.made)
    errors = [e for e in c.entries if e["level"] == "SEVERE" and
              not (c.refusals_allowed and e.get("source") == "network")]
    assert errors == [], errors


def batch(table, *args):
    """gascalc-batch's output for `table`."""
    return subprocess.run([BATCH, "-q", *args], input=table, capture_output=True,
                          check=False).stdout


def nine_digits(record):
    """The six results of `record` (p t den co2 n2) as gascalc-batch writes
    them to nine digits."""
    out = batch((",".join(record) + "\n").encode(), "--digits", "9").decode()
    fields = out.strip().split(",")
    return dict(zip(RESULTS, fields[7:13]))


SUPERSCRIPT = str.maketrans("-0123456789", "⁻⁰¹²³⁴⁵⁶⁷⁸⁹")


def readable(text):
    """A number's text as the page shows it: a decimal comma, an exponent as
    a power of ten ("1.20092582e-05" -> "1,20092582·10⁻⁵")."""
    match = re.fullmatch(r"(-?[0-9.]+)[eE]([-+]?)0*([0-9]+)", text)
    if not match:
        return text.replace(".", ",")
    exponent = ("-" if match.group(2) == "-" else "") + match.group(3)
    return match.group(1).replace(".", ",") + "·10" + exponent.translate(SUPERSCRIPT)


def api(server, query):
    with urllib.request.urlopen(f"{server.url}/api/v1/evaluate?{query}&digits=9",
                                timeout=10) as r:
        return json.loads(r.read(), parse_float=str, parse_int=str)


def results(driver):
    return {k: driver.find_element(By.ID, k).text for k in RESULTS}


def wait_for(driver, condition, timeout=30):
    # The rows of choices are made anew when a header is read.
    return WebDriverWait(driver, timeout, poll_frequency=0.05,
                         ignored_exceptions=[StaleElementReferenceException]).until(
                             lambda d: condition())


def type_record(driver, record):
    for name, value in zip(["p", "t", "den", "co2", "n2"], record):
        field = driver.find_element(By.NAME, name)
        field.send_keys(Keys.CONTROL, "a")
        field.send_keys(Keys.BACKSPACE)
        field.send_keys(value)


def test_typing_a_record_shows_the_results(server, browser):
    browser.get(server.url + "/")
    for record in (["6", "290", "0.72", "1.5", "0.8"], ["5", "300", "0,7", "1", "1"],
                   ["12", "340", "1.05", "15", "15"]):
        type_record(browser, record)
        want = {k: readable(v) for k, v in nine_digits([v.replace(",", ".") for v in record]).items()}
        wait_for(browser, lambda: results(browser) == want)
        assert browser.find_element(By.ID, "verdict").text == "Метод работает"
        assert "p=" + record[0] in browser.current_url
    # Outside the limits: the verdict and the limit, no results.
    type_record(browser, ["5", "300", "0.5", "1", "1"])
    wait_for(browser, lambda: browser.find_element(By.ID, "verdict").text == "Метод не работает")
    assert "(den)" in browser.find_element(By.ID, "reason").text
    # The limits come from the library, through the server.
    assert "вне 0,66–1,05 кг/м³" in browser.find_element(By.ID, "reason").text
    assert results(browser) == {k: "—" for k in RESULTS}
    # An input left empty asks for it.
    field = browser.find_element(By.NAME, "t")
    field.send_keys(Keys.CONTROL, "a")
    field.send_keys(Keys.BACKSPACE)
    wait_for(browser, lambda: "Введите t" in browser.find_element(By.ID, "reason").text)


def test_a_shared_link_opens_computed(server, browser):
    query = "p=4.9&t=27&den=0.7&co2=1&n2=1&t_unit=C&patm=0.101325"
    browser.get(f"{server.url}/?{query}")
    want = api(server, query)
    wait_for(browser, lambda: results(browser) == {k: readable(want[k]) for k in RESULTS})
    assert browser.find_element(By.NAME, "t").get_attribute("value") == "27"
    assert Select(browser.find_element(By.NAME, "t_unit")).first_selected_option.text == "°C"
    assert browser.find_element(By.NAME, "patm").get_attribute("value") == "0.101325"
    # The link shown is the one opened, and it opens the same.
    link = browser.find_element(By.ID, "share").get_attribute("href")
    browser.get(link)
    wait_for(browser, lambda: results(browser) == {k: readable(want[k]) for k in RESULTS})
    # The point on the p-t box, inside it.
    point = browser.find_element(By.ID, "point")
    assert point.get_attribute("visibility") == "visible"


def test_keyboard_alone(server, browser):
    browser.get(server.url + "/")
    body = browser.find_element(By.TAG_NAME, "body")
    body.send_keys(Keys.TAB)
    order = []
    for _ in range(6):
        order.append(browser.switch_to.active_element.get_attribute("id"))
        browser.switch_to.active_element.send_keys(Keys.TAB)
    # The first links of the page come before the form in some browsers'
    # order; from p on, each input is followed by its unit.
    start = order.index("p")
    assert order[start:start + 4] == ["p", "p_unit", "t", "t_unit"]
    # A unit chosen with the arrow keys recomputes.
    unit = browser.find_element(By.NAME, "t_unit")
    type_record(browser, ["5", "26.85", "0.7", "1", "1"])
    unit.send_keys(Keys.DOWN)
    want = api(server, "p=5&t=26.85&t_unit=C&den=0.7&co2=1&n2=1")
    wait_for(browser, lambda: results(browser) == {k: readable(want[k]) for k in RESULTS})


def test_readable_on_a_phone(server, drivers):
    driver = drivers(390)
    driver.get(server.url + "/?p=5&t=300&den=0.7&co2=1&n2=1")
    wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
    assert driver.execute_script(
        "return document.documentElement.scrollWidth <= window.innerWidth")


def test_table_upload_downloads_the_computed_table(server, browser, tmp_path):
    table = ("Дата;p;t;den;co2;n2\r\n01.01;5;300;0,7;1;1\r\n02.01;5;300;0,5;1;1\r\n"
             "03.01;5;x;0,7;1;1\r\n").encode()
    path = tmp_path / "archive.csv"
    path.write_bytes(table)
    browser.get(server.url + "/")
    browser.find_element(By.ID, "table").send_keys(str(path))
    Select(browser.find_element(By.ID, "digits")).select_by_value("9")
    browser.find_element(By.ID, "table-go").click()
    target = browser.downloads / "archive-gascalc.csv"
    wait_for(browser, lambda: target.exists() and target.stat().st_size > 0, timeout=20)
    # Written whole once the browser renames its partial file.
    time.sleep(0.2)
    assert target.read_bytes() == batch(table, "--digits", "9")
    assert "Готово" in browser.find_element(By.ID, "table-status").text


EXAMPLES = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..",
                                         "examples"))
ARCHIVE = os.path.join(EXAMPLES, "archive-cp1251.csv")


def batch_run(table, *args):
    """gascalc-batch's output and standard error for `table`."""
    r = subprocess.run([BATCH, *args], input=table, capture_output=True, check=False)
    return r.stdout, r.stderr.decode()


def text(driver, element_id):
    return driver.find_element(By.ID, element_id).text


def choose_file(driver, path):
    driver.find_element(By.ID, "table").send_keys(str(path))


def wait_text(driver, element_id, needle, timeout=30):
    wait_for(driver, lambda: needle in text(driver, element_id), timeout)


def compute_and_download(driver, name):
    for old in driver.downloads.glob("*"):
        old.unlink()
    driver.find_element(By.ID, "table-go").click()
    target = driver.downloads / name
    try:
        wait_for(driver, lambda: target.exists() and target.stat().st_size > 0, timeout=20)
    except Exception:
        raise AssertionError((text(driver, "table-status"), text(driver, "table-wanted"), text(driver, "choices"), list(driver.downloads.glob("*"))))
    time.sleep(0.2)
    wait_for(driver, lambda: driver.find_element(By.ID, "outcome").is_displayed())
    return target.read_bytes()


def test_archive_with_the_months_analysis_from_the_form(server, browser, console):
    console.refusals_allowed = True  # the kind of p is asked for
    browser.get(server.url + "/?p=5&t=300&den=0.7&co2=1.2&n2=0.8")
    wait_for(browser, lambda: browser.find_element(By.ID, "z").text != "")
    choose_file(browser, ARCHIVE)
    # The header's fields as columns, the first rows under them.
    wait_text(browser, "preview-error", "абсолютное или избыточное")
    heads = [e.text for e in browser.find_elements(By.CSS_SELECTOR, "#preview-table th")]
    assert heads[1:] == ["Дата", "Время", "Давление, кгс/см2", "Температура, °С",
                         "Ратм, мм рт. ст."]
    assert "01.12.2026" in text(browser, "preview-table")
    assert "Windows-1251" in text(browser, "dialect")
    # den, co2, n2 from the form; the barometer column asks for the kind of p.
    for name, value in (("den", "0,7"), ("co2", "1,2"), ("n2", "0,8")):
        assert browser.find_element(By.ID, "const-" + name).get_attribute("value") == value
    wait_text(browser, "preview-error", "абсолютное или избыточное")
    assert browser.switch_to.active_element.get_attribute("id") == "pressure"
    # Chosen with the keyboard alone: absolute, then gauge.
    browser.switch_to.active_element.send_keys(Keys.DOWN)
    wait_text(browser, "state-p", "абсолютное")
    assert "не используется" in text(browser, "state-patm")
    browser.switch_to.active_element.send_keys(Keys.DOWN)
    wait_text(browser, "state-p", "избыточное")
    assert "мм рт. ст." in text(browser, "state-patm")
    assert "Давление, кгс/см2 → p" in text(browser, "preview-table")
    got = compute_and_download(browser, "archive-cp1251-gascalc.csv")
    archive = open(ARCHIVE, "rb").read()
    options = ["--const", "den=0.7", "--const", "co2=1.2", "--const", "n2=0.8",
               "--pressure", "gauge"]
    want, stderr = batch_run(archive, *options)
    assert got == want
    # The outcome's counts are gascalc-batch's.
    counts = stderr.strip().splitlines()[-1].removeprefix("gascalc-batch: ")
    lines = browser.find_element(By.ID, "batch-lines")
    wait_for(browser, lambda: "rows computed" in lines.get_attribute("textContent"))
    assert lines.get_attribute("textContent").splitlines()[-1] == counts
    computed = re.match(r"(\d+) rows computed, (\d+) outside", counts)
    assert f"(computed): {computed.group(1)}" in text(browser, "counts")
    assert f"(outside the limits): {computed.group(2)}" in text(browser, "counts")
    # The chart: a point per row, where the row is, K as computed.
    wait_for(browser, lambda: browser.execute_script("return !!window.archiveCharts"))
    rows = [line.split(";") for line in want.decode("cp1251").splitlines()[1:]]
    chart = browser.execute_script("""
        const g = window.archiveCharts.k;
        const out = [];
        for (let i = 0; i < g.numRows(); ++i) {
          out.push([g.getValue(i, 0), g.getValue(i, 1), g.toDomXCoord(g.getValue(i, 0))]);
        }
        return [out, g.getArea()];""")
    points, area = chart
    assert len(points) == len(rows)
    xs = [x for _, _, x in points]
    assert all(area["x"] <= x <= area["x"] + area["w"] for x in xs)
    assert xs == sorted(xs) and len(set(xs)) == len(xs)
    for (row, k, _), fields in zip(points, rows):
        archived = fields[-5].replace(",", ".")  # the k column
        assert (k is None) == (archived == ""), (row, k, fields)
        if k is not None:
            assert k == float(archived)
    assert browser.execute_script(
        "return document.querySelectorAll('#chart-k canvas').length") > 0


def test_absolute_pressure_beside_a_barometer(server, browser, tmp_path):
    table = ("Дата;Рабс., МПа;Т, °С;Ратм, мм рт.ст.\r\n01.03;0,5686;5,1;748\r\n"
             "02.03;0,5702;4,9;749\r\n").encode("cp1251")
    path = tmp_path / "abs.csv"
    path.write_bytes(table)
    browser.get(server.url + "/?p=5&t=300&den=0.68&co2=0.5&n2=1.1")
    choose_file(browser, path)
    wait_text(browser, "state-p", "абсолютное")
    assert "не используется" in text(browser, "state-patm")
    got = compute_and_download(browser, "abs-gascalc.csv")
    want, _ = batch_run(table, "--const", "den=0.68", "--const", "co2=0.5", "--const", "n2=1.1")
    assert got == want


def test_the_analysis_from_a_title_line(server, browser, tmp_path):
    table = ("Плотность, кг/м3;0,6820;CO2, %;0,08;N2, %;0,85\r\nДата;Р, МПа;Т, °С\r\n"
             "01.03;0,5;15\r\n02.03;0,51;14,5\r\n").encode("cp1251")
    path = tmp_path / "titled.csv"
    path.write_bytes(table)
    browser.get(server.url + "/?p=5&t=300&den=0.7&co2=1&n2=1")
    browser.find_element(By.ID, "const_from_title").click()
    choose_file(browser, path)
    wait_text(browser, "described", "den: 0.682 kg/m3 (the title's 'Плотность, кг/м3')")
    got = compute_and_download(browser, "titled-gascalc.csv")
    assert got == batch_run(table, "--const-from-title")[0]


def test_a_refused_header_goes_in_with_the_column_chosen(server, browser, tmp_path, console):
    console.refusals_allowed = True
    table = b"Time;Pressure at inlet, MPa;t;den;co2;n2\n1;5;300;0.7;1;1\n2;5.1;301;0.7;1;1\n"
    path = tmp_path / "inlet.csv"
    path.write_bytes(table)
    browser.get(server.url + "/")
    choose_file(browser, path)
    wait_text(browser, "preview-error", "нет столбца для: p")
    assert browser.find_element(By.ID, "src-p").get_attribute("aria-invalid") == "true"
    Select(browser.find_element(By.ID, "src-p")).select_by_value("field:2")
    wait_text(browser, "state-p", "столбец 2")
    assert text(browser, "preview-error") == ""
    got = compute_and_download(browser, "inlet-gascalc.csv")
    assert got == batch_run(table, "-c", "p=2")[0]


def test_the_outcome_warns_of_celsius_and_shows_bad_rows(server, browser, tmp_path):
    table = b"p;t;den;co2;n2\n5;20;0,7;1;1\n5;x;0,7;1;1\n5;25,5;0,7;1;1\n"
    path = tmp_path / "celsius.csv"
    path.write_bytes(table)
    browser.get(server.url + "/")
    choose_file(browser, path)
    wait_text(browser, "state-t", "столбец 2")
    compute_and_download(browser, "celsius-gascalc.csv")
    wait_text(browser, "warnings", "t в °C")
    assert "is t in °C? use unit=t=C" in text(browser, "warnings")
    assert ("строка 3: поле 2 (t): не число: 'x' "
            "(field 2 (t): not a number: 'x')") in text(browser, "bad-rows")


def test_usable_without_the_chart_library(server, browser, tmp_path):
    table = b"p;t;den;co2;n2\n5;300;0,7;1;1\n"
    path = tmp_path / "nochart.csv"
    path.write_bytes(table)
    browser.get(server.url + "/")
    # As a build without libjs-dygraphs has it.
    browser.execute_script("window.Dygraph = undefined;")
    choose_file(browser, path)
    wait_text(browser, "state-p", "столбец 1")
    assert compute_and_download(browser, "nochart-gascalc.csv") == batch_run(table)[0]
    wait_text(browser, "chart-note", "График недоступен")
    assert "(computed): 1" in text(browser, "counts")


def test_the_form_in_the_pages_own_numbers(server, browser, console):
    console.refusals_allowed = True  # a bad number, refused
    browser.get(server.url + "/?p=48.1&p_unit=kgf/cm2&t=6.3&t_unit=C&den=0.7&co2=1&n2=1"
                "&patm=748.5&patm_unit=mmHg")
    want = api(server, "p=48.1&p_unit=kgf/cm2&t=6.3&t_unit=C&den=0.7&co2=1&n2=1"
                       "&patm=748.5&patm_unit=mmHg")
    wait_for(browser, lambda: results(browser) == {k: readable(want[k]) for k in RESULTS})
    assert "," in text(browser, "z") and "·10⁻⁵" in text(browser, "u")
    assert Select(browser.find_element(By.ID, "patm_unit")).first_selected_option.text == \
        "мм рт. ст."
    with urllib.request.urlopen(f"{server.url}/api/v1/evaluate?p=48.1&p_unit=kgf/cm2&t=6.3"
                                "&t_unit=C&den=0.7&co2=1&n2=1&patm=748.5&patm_unit=mmHg",
                                timeout=10) as r:
        full = json.loads(r.read(), parse_float=str, parse_int=str)
    # What the method was given, to twelve digits; every digit in its title.
    assert text(browser, "passed") == ("Передано методу (given to the method): p = 4,81679044276"
                                       " МПа (абс.), t = 279,45 K")
    assert browser.find_element(By.ID, "passed-p").get_attribute("title") == \
        full["p_mpa"].replace(".", ",")
    assert browser.find_element(By.ID, "u").get_attribute("data-exact") == \
        full["u"].replace(".", ",")
    # A conversion's last binary digit is not shown: 59 °F is 288.15000000000003 K.
    browser.get(server.url + "/?p=5&t=59&t_unit=F&den=0.7&co2=1&n2=1")
    wait_text(browser, "passed", "t = 288,15 K")
    # A temperature in °C typed as kelvins: the hint, t marked and focused.
    browser.get(server.url + "/?p=5&t=20&den=0.7&co2=1&n2=1")
    wait_text(browser, "reason", "t в °C")
    assert browser.find_element(By.ID, "t").get_attribute("aria-invalid") == "true"
    assert browser.switch_to.active_element.get_attribute("id") == "t"
    # A bad number: in Russian, with the English, the field marked.
    browser.get(server.url + "/?p=5x&t=300&den=0.7&co2=1&n2=1")
    wait_text(browser, "reason", "Поле «Давление» (p): не число (parameter 'p'")
    assert browser.find_element(By.ID, "p").get_attribute("aria-invalid") == "true"


@pytest.mark.parametrize("query, marked", [
    ("p=5&t=300&den=0.5&co2=1&n2=1", ["den"]),
    ("p=5&t=300&den=0.7&co2=25&n2=1", ["co2"]),
    ("p=5&t=300&den=0.7&co2=1&n2=25", ["n2"]),
    ("p=20&t=300&den=0.7&co2=1&n2=1", ["p"]),
    ("p=11.95&t=300&den=0.7&co2=1&n2=1&patm=0.1", ["p", "patm"]),
    ("p=5&t=400&den=0.7&co2=1&n2=1", ["t"]),
])
def test_every_field_out_of_the_limits_is_marked_and_focused(server, browser, query, marked):
    browser.get(f"{server.url}/?{query}")
    wait_text(browser, "verdict", "Метод не работает")
    got = [n for n in ["p", "t", "den", "co2", "n2", "patm"]
           if browser.find_element(By.ID, n).get_attribute("aria-invalid") == "true"]
    assert got == marked
    assert browser.switch_to.active_element.get_attribute("id") == marked[0]



CORRECTOR = os.path.join(EXAMPLES, "corrector-archive-cp1251.csv")
CORRECTOR_ANALYSIS = ["--const", "den=0.6865", "--const", "co2=0.35", "--const", "n2=1.2"]


def exact(driver, css):
    """The number behind a rounded figure of the page: every digit of it."""
    return float(driver.find_element(By.CSS_SELECTOR, css).get_attribute("data-exact")
                 .replace(",", "."))


def test_a_correctors_archive_checked_against_its_own_k_and_vc(server, browser):
    browser.get(server.url + "/?p=5&t=300&den=0.6865&co2=0.35&n2=1.2")
    wait_for(browser, lambda: browser.find_element(By.ID, "z").text != "")
    choose_file(browser, CORRECTOR)
    # Offered, ticked, for the columns the names say, with the tool's tolerance.
    wait_for(browser, lambda: browser.find_element(By.ID, "compare-box").is_displayed())
    assert browser.find_element(By.ID, "cmp-k").is_selected()
    assert browser.find_element(By.ID, "cmp-vc").is_selected()
    offered = text(browser, "compare-rows")
    assert "K со столбцом 7 «K»" in offered and "Vс со столбцом 6 «Vс, м3»" in offered
    assert browser.find_element(By.ID, "tolerance").get_attribute("value") == "0,1"
    assert "Vр, м3 → v" in text(browser, "preview-table")
    got = compute_and_download(browser, "corrector-archive-cp1251-gascalc.csv")
    archive = open(CORRECTOR, "rb").read()
    options = CORRECTOR_ANALYSIS + ["--compare", "k=7", "--compare", "vc=6", "--tolerance", "0.1"]
    want, stderr = batch_run(archive, *options)
    assert got == want
    # The summary's figures are the endpoint's, and gascalc-batch's lines.
    query = urllib.parse.urlencode([("const", "den=0.6865,co2=0.35,n2=1.2"),
                                    ("compare", "k=7"), ("compare", "vc=6")])
    request = urllib.request.Request(f"{server.url}/api/v1/table?{query}", data=archive,
                                     headers={"Content-Type": "text/csv"})
    with urllib.request.urlopen(request, timeout=30) as r:
        summary = json.loads(r.headers["X-Gascalc-Summary"])
    # Its summary, not what it says of the inputs; the server's file is "table".
    told = [re.sub(r"(?<= )-:(?=\d)", "table:", line.removeprefix("gascalc-batch: "))
            for line in stderr.strip().splitlines() if not line.startswith("gascalc-batch: -: ")]
    shown = browser.find_element(By.ID, "batch-lines").get_attribute("textContent").splitlines()
    assert shown[-len(told):] == told
    # Rows beyond the tolerance, said plainly.
    verdict = browser.find_element(By.ID, "compare-verdict")
    assert "bad" in verdict.get_attribute("class")
    assert verdict.text.startswith("Есть строки вне допуска ±0,1 %: K — 1 (строка 119); "
                                   "Vс — 2 (строки 119, 198)")
    for q in ("k", "vc"):
        c = summary["compared"][q]
        cells = [e.text for e in browser.find_elements(By.CSS_SELECTOR, f"#cmp-row-{q} td")]
        assert cells[1] == str(c["rows"]) and cells[3] == str(c["largest_line"])
        assert cells[5] == str(c["beyond"])
        assert cells[6] == ", ".join(map(str, c["beyond_lines"]))
        assert exact(browser, f"#cmp-row-{q} td:nth-child(3) span") == c["largest"]
        assert exact(browser, f"#cmp-row-{q} td:nth-child(5) span") == c["mean"]
        assert cells[2] == f"{c['largest']:.4f}".replace(".", ",")
    vc = summary["compared"]["vc"]
    figures = [float(e.get_attribute("data-exact").replace(",", ".")) for e in
               browser.find_elements(By.CSS_SELECTOR, "#vol-compared span")]
    assert figures == [vc["vc_archived"], vc["vc_recomputed"], vc["difference"],
                       vc["difference_percent"]]
    assert exact(browser, "#vol-all span") == summary["v"]
    assert [exact(browser, f"#vol-computed span:nth-of-type({i})") for i in (1, 2)] == \
        [summary["v_computed"], summary["vc"]]
    # The rows not computed, with the working volume they hold.
    held = f"{summary['v_not_converted']['without_data']:.2f}".replace(".", ",")
    assert f"Без данных (without data): 2, v {held} м³" in text(browser, "counts")
    # The chart of the deviations: the result columns' numbers, the band.
    wait_for(browser, lambda: browser.execute_script("return !!window.archiveCharts"))
    chart = browser.execute_script("""
        const g = window.archiveCharts.dev;
        const rows = [];
        for (let i = 0; i < g.numRows(); ++i) rows.push([g.getValue(i, 1), g.getValue(i, 2)]);
        const area = g.getArea();
        const top = Math.round(g.toDomYCoord(g.tolerance));
        const bottom = Math.round(g.toDomYCoord(-g.tolerance));
        const canvas = g.hidden_.getContext("2d");
        const ratio = g.hidden_.width / g.hidden_.clientWidth;
        const x = Math.round((area.x + 3) * ratio);
        const green = (y) => {
          const [r, gr, b, a] = canvas.getImageData(x, Math.round(y * ratio), 1, 1).data;
          return a > 0 && gr > r && gr > b;
        };
        const inside = [], outside = [];
        for (let y = area.y; y < area.y + area.h; ++y) {
          if (y > top + 1 && y < bottom - 1) inside.push(green(y));
          if (y < top - 1 || y > bottom + 1) outside.push(green(y));
        }
        return {labels: g.getLabels(), rows, tolerance: g.tolerance,
                inside: inside.filter(Boolean).length / inside.length,
                outside: outside.filter(Boolean).length / outside.length};""")
    assert chart["labels"] == ["строка", "K, %", "Vс, %"] and chart["tolerance"] == 0.1
    lines = want.decode("cp1251").splitlines()
    names = lines[1].split(";")
    records = [line.split(";") for line in lines[2:]]
    assert len(chart["rows"]) == len(records)
    for (k, v), fields in zip(chart["rows"], records):
        for got_dev, name in ((k, "k_dev"), (v, "vc_dev")):
            written = fields[names.index(name)]
            assert (got_dev is None) == (written == "")
            if got_dev is not None:
                assert got_dev == float(written.replace(",", "."))
    assert chart["inside"] > 0.9 and chart["outside"] < 0.1, chart


def test_no_data_when_every_input_is_empty(server, browser):
    # A shared link with every input empty, and a form emptied by hand.
    browser.get(server.url + "/?p=&t=&den=&co2=&n2=")
    wait_text(browser, "verdict", "Нет данных")
    assert "every input is empty" in text(browser, "reason")
    assert results(browser) == {k: "" for k in RESULTS}
    browser.get(server.url + "/?p=5&t=300&den=0.7&co2=1&n2=1")
    wait_for(browser, lambda: browser.find_element(By.ID, "z").text != "")
    type_record(browser, [""] * 5)
    wait_for(browser, lambda: text(browser, "verdict") == "Нет данных")
    assert results(browser) == {k: "" for k in RESULTS}
    assert not browser.find_element(By.ID, "point").is_displayed()
    # One input back: no longer "no data", but a request for the others.
    browser.find_element(By.NAME, "p").send_keys("5")
    wait_text(browser, "reason", "Введите t, den, co2, n2")
    assert text(browser, "verdict") == ""

@pytest.mark.parametrize("width, scale", [(320, 1), (390, 1), (1280, 1), (640, 2)],
                         ids=["320px", "390px", "1280px", "1280px-zoom-200%"])
def test_nothing_overflows_and_the_charts_read(server, drivers, width, scale, console):
    console.refusals_allowed = True  # the kind of p is asked for
    driver = drivers(width, scale)
    driver.get(server.url + "/?p=5&t=300&den=0.7&co2=1&n2=1&patm=0.1")
    wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
    assert overflowing(driver) == []
    choose_file(driver, ARCHIVE)
    wait_text(driver, "preview-error", "абсолютное или избыточное")
    assert overflowing(driver) == []
    # A corrector's archive: the comparison offered, then its outcome.
    driver.get(server.url + "/?p=5&t=300&den=0.6865&co2=0.35&n2=1.2")
    choose_file(driver, CORRECTOR)
    wait_for(driver, lambda: driver.find_element(By.ID, "compare-box").is_displayed())
    assert overflowing(driver) == []
    driver.find_element(By.ID, "table-go").click()
    wait_for(driver, lambda: driver.execute_script("return !!window.archiveCharts"))
    assert overflowing(driver) == []
    assert chart_faults(driver) == []


def chart_faults(driver):
    """The charts' date ticks cut or over each other, too few of them, the
    right axis's title over a tick, and the rows at different x."""
    return driver.execute_script("""
        const out = [];
        const box = (e) => {
          const r = document.createRange();
          r.selectNodeContents(e);
          return r.getBoundingClientRect();
        };
        const c = window.archiveCharts;
        const drawn = [c.dev, c.k, c.pt].filter(Boolean);
        const x = (g, row) => g.graphDiv.getBoundingClientRect().left + g.toDomXCoord(row);
        for (const g of drawn) {
          const id = g.graphDiv.parentElement.id || g.graphDiv.id;
          const ticks = Array.from(g.graphDiv.querySelectorAll(".dygraph-axis-label-x"));
          if (ticks.length < (window.innerWidth >= 390 ? 2 : 1)) out.push(id + ": few ticks");
          ticks.forEach((t, i) => {
            const text = box(t), holder = t.parentElement.getBoundingClientRect();
            if (text.width > holder.width + 0.5 || text.height > 1.6 * parseFloat(
                getComputedStyle(t).fontSize)) out.push(id + ": tick cut " + t.textContent);
            const next = ticks[i + 1] && box(ticks[i + 1]);
            if (next && next.left < text.right) out.push(id + ": ticks overlap");
          });
          const title = g.graphDiv.querySelector(".dygraph-y2label");
          for (const t of title ? g.graphDiv.querySelectorAll(".dygraph-axis-label-y2") : []) {
            const a = box(t), b = title.getBoundingClientRect();
            if (a.right > b.left && a.left < b.right && a.bottom > b.top && a.top < b.bottom) {
              out.push(id + ": right title over " + t.textContent);
            }
          }
          for (const row of [1, c.rows.length]) {
            if (Math.abs(x(g, row) - x(drawn[0], row)) > 0.5) out.push(id + ": x of row " + row);
          }
        }
        return out;""")


def overflowing(driver):
    """The page wider than the window, and the controls out of their box."""
    return driver.execute_script("""
        const out = [];
        if (document.documentElement.scrollWidth > window.innerWidth) out.push("page");
        for (const e of document.querySelectorAll(
            "input, select, button, label, h1, h2, #results td, #passed")) {
          const r = e.getBoundingClientRect();
          if (r.width === 0) continue;
          const box = (e.closest("section") || document.querySelector("main"))
            .getBoundingClientRect();
          if (r.left < box.left - 0.5 || r.right > box.right + 0.5) out.push(e.id || e.tagName);
          if (e.tagName === "SELECT" && e.selectedIndex >= 0) {
            // The chosen option's text, in the select's font, beside its arrow.
            const probe = document.createElement("span");
            probe.style.font = getComputedStyle(e).font;
            probe.style.whiteSpace = "pre";
            probe.textContent = e.options[e.selectedIndex].text;
            document.body.append(probe);
            const need = probe.getBoundingClientRect().width;
            probe.remove();
            const style = getComputedStyle(e);
            const room = e.clientWidth - parseFloat(style.paddingLeft) -
                         parseFloat(style.paddingRight) - 16;
            if (need > room) out.push(e.id + " cut");
          }
        }
        return out;""")


# ---- The archive's flows, at every width ------------------------------------

def requests_sent(driver):
    """The queries of the page's requests to the table endpoints, decoded."""
    return [urllib.parse.unquote(e.split("?", 1)[1]) for e in driver.execute_script(
        "return performance.getEntriesByType('resource').map((e) => e.name)")
        if "/api/v1/table" in e and "?" in e]


def fresh_page(driver, server, query="p=5&t=300&den=0.7&co2=1&n2=1"):
    driver.get(f"{server.url}/?{query}")
    wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
    driver.execute_script("performance.clearResourceTimings()")


def choose(driver, element_id, value):
    """An option chosen as a phone's picker chooses it (a click on the
    option would leave the emulated picker open, to eat the next click)."""
    element = driver.find_element(By.ID, element_id)
    assert value in [o.get_attribute("value") for o in Select(element).options], value
    driver.execute_script("""
        arguments[0].focus();
        arguments[0].value = arguments[1];
        arguments[0].dispatchEvent(new Event("input", {bubbles: true}));
        arguments[0].dispatchEvent(new Event("change", {bubbles: true}));""", element, value)


def type_into(driver, element_id, value):
    box = driver.find_element(By.ID, element_id)
    box.send_keys(Keys.CONTROL, "a")
    box.send_keys(Keys.BACKSPACE)
    box.send_keys(value, Keys.TAB)


def header_shown(driver):
    return [e.text for e in driver.find_elements(By.CSS_SELECTOR, "#preview-table th")][1:]


OTHER_T = ("Дата;p;t;den;co2;n2;прочее\r\n01.01;5;300;0,7;1;1;301\r\n"
           "02.01;5,5;290;0,71;1,1;0,9;291\r\n").encode()
OTHER_T_FIELDS = ["Дата", "p → p", "t → t", "den → den", "co2 → co2", "n2 → n2", "прочее"]
# Each source of t, and what the preview then says of it.
SOURCES = {
    "name": ("", "столбец 3 «t»"),
    "column": ("field:7", "столбец 7 «прочее»"),
    "const": ("const", "константа 300,5 K"),
}


def test_every_source_of_an_input_in_any_order(server, each_width, tmp_path):
    driver = each_width
    path = tmp_path / "other.csv"
    path.write_bytes(OTHER_T)
    fresh_page(driver, server)
    choose_file(driver, path)
    # The form's analysis went first; the header has den, co2 and n2 and an
    # unknown field, so their names decide.
    wait_text(driver, "state-den", "столбец 4 «den»")
    assert header_shown(driver) == OTHER_T_FIELDS
    # Every change from one source to another (each ordered pair once), the
    # constant empty each time it comes.
    for kind in ["column", "const", "name", "const", "column", "name"]:
        value, said = SOURCES[kind]
        choose(driver, "src-t", value)
        box = driver.find_element(By.ID, "const-t")
        if kind == "const":
            # Empty: not yet given, said at its box, which stays enabled.
            if box.get_attribute("value"):
                type_into(driver, "const-t", "")
            wait_text(driver, "state-t", "константа не задана")
            assert box.is_enabled()
            assert "константа t" in text(driver, "table-wanted")
            type_into(driver, "const-t", "300,5")
        else:
            assert not box.is_enabled()
        wait_text(driver, "state-t", said)
        assert text(driver, "table-wanted") == ""
        assert len(header_shown(driver)) == len(OTHER_T_FIELDS)
        assert text(driver, "preview-error") == ""
    assert not [q for q in requests_sent(driver) if re.search(r"const=t=(&|$)", q)]
    got = compute_and_download(driver, "other-gascalc.csv")
    assert got == batch_run(OTHER_T)[0]


def test_a_refusal_keeps_the_preview_and_a_new_choice_of_the_file_recovers(
        server, each_width, tmp_path, console):
    console.refusals_allowed = True
    driver = each_width
    path = tmp_path / "other.csv"
    path.write_bytes(OTHER_T)
    fresh_page(driver, server)
    choose_file(driver, path)
    wait_text(driver, "state-den", "столбец 4 «den»")
    # A constant that is no number: the server's 400 has no header fields.
    choose(driver, "src-t", "const")
    type_into(driver, "const-t", "3x")
    wait_text(driver, "preview-error", "Константа t: не число")
    assert "const=t=3x" in text(driver, "preview-error")  # the English beside it
    box = driver.find_element(By.ID, "const-t")
    assert box.get_attribute("aria-invalid") == "true" and box.is_enabled()
    assert "Константа t: не число" in box.find_element(By.XPATH, "..").text
    assert driver.switch_to.active_element.get_attribute("id") == "const-t"
    # The last good reading stays: its header, rows and choices.
    assert header_shown(driver) == OTHER_T_FIELDS
    assert "01.01" in text(driver, "preview-table")
    assert Select(driver.find_element(By.ID, "src-t")).first_selected_option.text == "константа"
    assert text(driver, "state-den").startswith("столбец 4")
    assert driver.find_element(By.ID, "last-good").is_displayed()
    # The same file chosen again (a click opens the dialog): read anew,
    # nothing left of the refusal.
    driver.execute_script("document.getElementById('table').dispatchEvent(new MouseEvent('click'))")
    choose_file(driver, path)
    wait_for(driver, lambda: Select(driver.find_element(By.ID, "src-t"))
             .first_selected_option.text == "по названию")
    wait_text(driver, "state-t", "столбец 3 «t»")
    assert text(driver, "preview-error") == ""
    assert not driver.find_element(By.ID, "last-good").is_displayed()
    assert driver.find_element(By.ID, "const-t").get_attribute("aria-invalid") is None


ABSOLUTE = ("Дата;Рабс., МПа;Т, °С;Ратм, мм рт.ст.\r\n01.03;0,5686;5,1;748\r\n"
            "02.03;0,5702;4,9;749\r\n").encode("cp1251")


def test_the_forms_analysis_goes_first_and_follows_the_form(server, each_width, tmp_path,
                                                            console):
    driver = each_width
    path = tmp_path / "abs.csv"
    path.write_bytes(ABSOLUTE)
    fresh_page(driver, server, "p=5&t=300&den=0.68&co2=0.5&n2=1.1")
    choose_file(driver, path)
    wait_text(driver, "state-den", "константа 0,68 кг/м³ — из формы")
    # No column for den, co2 and n2: one request, with the form's values.
    sent = requests_sent(driver)
    assert len(sent) == 1 and "const=den=0.68" in sent[0], sent
    assert console.network_errors(driver) == []
    # A change in the form reaches the archive ...
    type_into(driver, "den", "0,69")
    wait_text(driver, "state-den", "константа 0,69 кг/м³ — из формы")
    assert driver.find_element(By.ID, "const-den").get_attribute("value") == "0,69"
    # ... until the archive's own value is typed.
    type_into(driver, "const-co2", "0,6")
    wait_text(driver, "state-co2", "константа 0,6 мол. %")
    type_into(driver, "co2", "0,7")
    type_into(driver, "n2", "1,2")
    wait_text(driver, "state-n2", "константа 1,2 мол. %")
    assert "константа 0,6 мол. %" in text(driver, "state-co2")
    got = compute_and_download(driver, "abs-gascalc.csv")
    assert got == batch_run(ABSOLUTE, "--const", "den=0.69", "--const", "co2=0.6",
                            "--const", "n2=1.2")[0]
    assert console.network_errors(driver) == []


GAUGE = "Дата;Ризб, кгс/см2;T, °С\r\n01.03;48,1;5,1\r\n02.03;47,9;4,8\r\n".encode("cp1251")


def test_a_gauge_archive_with_patm_given_on_the_page(server, each_width, tmp_path, console):
    console.refusals_allowed = True  # the server asks for patm once
    driver = each_width
    path = tmp_path / "gauge.csv"
    path.write_bytes(GAUGE)
    # patm "как p" is in the form's p unit, MPa, not in the archive's kgf/cm2.
    fresh_page(driver, server, "p=5&t=300&den=0.7&co2=1&n2=1&patm=0.1006")
    choose_file(driver, path)
    wait_text(driver, "state-patm", "константа 0,1006 МПа — из формы")
    assert "избыточное" in text(driver, "state-p")
    got = compute_and_download(driver, "gauge-gascalc.csv")
    assert got == batch_run(GAUGE, "--const", "den=0.7", "--const", "co2=1", "--const", "n2=1",
                            "--const", "patm=0.1006", "-u", "patm=MPa")[0]
    # The form's patm in its own unit follows, in that unit.
    type_into(driver, "patm", "754")
    choose(driver, "patm_unit", "mmHg")
    wait_text(driver, "state-patm", "константа 754 мм рт. ст. — из формы")


def utf16(text, order, bom):
    data = text.encode("utf-16-le" if order == "LE" else "utf-16-be")
    return ((b"\xff\xfe" if order == "LE" else b"\xfe\xff") if bom else b"") + data


@pytest.mark.parametrize("order, bom", [("LE", True), ("BE", True), ("LE", False)],
                         ids=["LE-BOM", "BE-BOM", "LE-no-BOM"])
def test_utf16(server, each_width, tmp_path, console, order, bom):
    console.refusals_allowed = True  # the kind of p, or the file, refused
    driver = each_width
    table = utf16(open(ARCHIVE, "rb").read().decode("cp1251"), order, bom)
    path = tmp_path / f"utf16-{order}.csv"
    path.write_bytes(table)
    fresh_page(driver, server, "p=5&t=300&den=0.7&co2=1.2&n2=0.8")
    choose_file(driver, path)
    if not bom:
        wait_text(driver, "preview-error", "UTF-16 без метки порядка байтов (BOM) не читается")
        assert "UTF-16LE без метки" in text(driver, "dialect")
        assert driver.find_element(By.ID, "table").get_attribute("aria-invalid") == "true"
        return
    wait_text(driver, "preview-error", "абсолютное или избыточное")
    assert driver.find_element(By.ID, "pressure").get_attribute("aria-invalid") == "true"
    choose(driver, "pressure", "gauge")
    wait_text(driver, "state-p", "избыточное")
    assert f"UTF-16{order} (с меткой порядка байтов" in text(driver, "dialect")
    assert header_shown(driver)[:2] == ["Дата", "Время"]
    assert "константа 0,7 кг/м³" in text(driver, "state-den")
    got = compute_and_download(driver, f"utf16-{order}-gascalc.csv")
    assert got == batch_run(table, "--const", "den=0.7", "--const", "co2=1.2", "--const",
                            "n2=0.8", "--pressure", "gauge")[0]


def test_patm_that_is_no_atmospheric_pressure_is_refused_on_the_form(server, each_width,
                                                                      console):
    console.refusals_allowed = True
    driver = each_width
    driver.get(server.url + "/?p=4&t=300&den=0.7&co2=1&n2=1&patm=1")
    wait_for(driver, lambda: text(driver, "verdict") != "", timeout=5)
    assert text(driver, "verdict") == "Ошибка"
    assert "«Атм. давление»" in text(driver, "reason")
    assert driver.find_element(By.ID, "patm").get_attribute("aria-invalid") == "true"
    assert driver.switch_to.active_element.get_attribute("id") == "patm"


def small_png(path):
    """The picture in 64 colours, a third of its bytes, where Pillow is there."""
    try:
        from PIL import Image
    except ImportError:
        return
    image = Image.open(path).convert("RGB")
    image.quantize(colors=64, method=Image.Quantize.MEDIANCUT,
                   dither=Image.Dither.NONE).save(path, optimize=True)


def screenshot(path):
    """A picture of the page with a typical record, for the README."""
    s = Server()
    driver = new_browser(width=1280, height=1250)
    try:
        driver.get(s.url + "/?p=5&t=300&den=0.7&co2=1&n2=1")
        wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
        driver.save_screenshot(path)
        small_png(path)
    finally:
        driver.quit()
        s.stop()


def archive_screenshots(directory):
    """Pictures of the archive's preview, its outcome with the chart, and the
    page on a phone, for docs/gascalc-serve.md."""
    import tempfile
    s = Server()
    downloads = tempfile.mkdtemp()
    driver = new_browser(downloads, width=1280, height=1500)
    try:
        driver.get(s.url + "/?p=5&t=300&den=0.7&co2=1.2&n2=0.8")
        choose_file(driver, ARCHIVE)
        wait_text(driver, "preview-error", "абсолютное или избыточное")
        Select(driver.find_element(By.ID, "pressure")).select_by_value("gauge")
        wait_text(driver, "state-p", "избыточное")
        section = driver.find_element(By.ID, "table-form")
        driver.execute_script("arguments[0].scrollIntoView()", section)
        section.screenshot(os.path.join(directory, "gascalc-serve-preview.png"))
        driver.find_element(By.ID, "table-go").click()
        wait_for(driver, lambda: driver.execute_script("return !!window.archiveCharts"), 20)
        time.sleep(0.3)
        outcome = driver.find_element(By.ID, "outcome")
        driver.execute_script("arguments[0].scrollIntoView()", outcome)
        outcome.screenshot(os.path.join(directory, "gascalc-serve-outcome.png"))
        # A corrector's archive compared with its own K and Vc.
        driver.get(s.url + "/?p=5&t=300&den=0.6865&co2=0.35&n2=1.2")
        choose_file(driver, CORRECTOR)
        wait_for(driver, lambda: driver.find_element(By.ID, "compare-box").is_displayed())
        driver.find_element(By.ID, "table-go").click()
        wait_for(driver, lambda: driver.execute_script("return !!window.archiveCharts"), 20)
        time.sleep(0.3)
        driver.execute_script("document.getElementById('chart-note').scrollIntoView()")
        comparison = driver.find_element(By.ID, "comparison")
        driver.execute_script("arguments[0].scrollIntoView()", comparison)
        top = comparison.rect["y"]
        part = driver.find_element(By.ID, "dev-part").rect
        whole = os.path.join(directory, "gascalc-serve-comparison.png")
        driver.save_screenshot(whole)
        from PIL import Image
        scroll = driver.execute_script("return window.scrollY")
        image = Image.open(whole)
        image.crop((0, int(top - scroll), image.width,
                    int(part["y"] + part["height"] - scroll))).save(whole)
    finally:
        driver.quit()
    driver = new_browser(width=320, height=900)
    try:
        driver.get(s.url + "/?p=48.1&p_unit=kgf/cm2&t=6.3&t_unit=C&den=0.7&co2=1&n2=1"
                   "&patm=748.5&patm_unit=mmHg")
        wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
        driver.save_screenshot(os.path.join(directory, "gascalc-serve-phone.png"))
        for name in ("preview", "outcome", "comparison", "phone"):
            small_png(os.path.join(directory, f"gascalc-serve-{name}.png"))
    finally:
        driver.quit()
        s.stop()


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
    screenshot(sys.argv[2])
if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "--archive-screenshots":
    archive_screenshots(sys.argv[2])


WORKBOOKS = os.path.normpath(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..",
                                          "data", "workbooks"))


def sheet_xml(workbook):
    """The table sheet of the workbook's bytes, as it is stored."""
    with zipfile.ZipFile(io.BytesIO(workbook)) as z:
        return z.read("xl/worksheets/sheet1.xml")


def test_a_workbook_in_and_a_workbook_out(server, browser):
    browser.get(server.url + "/?p=5&t=300&den=0.68&co2=0.1&n2=0.9")
    wait_for(browser, lambda: browser.find_element(By.ID, "z").text != "")
    path = os.path.join(WORKBOOKS, "corrector-archive.xlsx")
    choose_file(browser, path)
    # Sent whole and read as its sheet; the sheet can be chosen.
    wait_text(browser, "described", "an .xlsx workbook: sheet 1 'corrector-archive' of 1")
    assert browser.find_element(By.ID, "sheet").is_displayed()
    wait_for(browser, lambda: browser.find_element(By.ID, "compare-box").is_displayed())
    Select(browser.find_element(By.ID, "format")).select_by_value("xlsx")
    got = compute_and_download(browser, "corrector-archive-gascalc.xlsx")
    want, _ = batch_run(open(path, "rb").read(), "-q", "--const", "den=0.68,co2=0.1,n2=0.9",
                        "--compare", "k=7", "--compare", "vc=6", "--tolerance", "0.1",
                        "--format", "xlsx")
    assert sheet_xml(got) == sheet_xml(want)
    assert "Рассчитано строк (computed): 28" in text(browser, "counts")


@pytest.mark.parametrize("name, content, said", [
    ("report.csv", b"%PDF-1.4\n%\xb5\xb5\n", "это PDF, а не таблица: выгрузите архив в CSV или Excel"),
    ("archive.csv", b"", "пустой файл, а не таблица"),
    ("archive.xlsx", b"PK\x05\x06" + bytes(18), "это zip-архив, а не книга Excel"),
])
def test_files_that_are_no_tables_are_said_in_russian(server, browser, tmp_path, console,
                                                      name, content, said):
    console.refusals_allowed = True
    path = tmp_path / name
    path.write_bytes(content)
    browser.get(server.url + "/")
    choose_file(browser, path)
    wait_text(browser, "preview-error", said)
