"""The page at / in a real browser: headless Chromium driven by Selenium
types records, reads the results, opens shared links and uploads a table,
against the built gascalc-serve on 127.0.0.1.

Run by CTest; alone: GASCALC_SERVE_EXE=... GASCALC_BATCH_EXE=... pytest this file.
`python3 test_page_browser.py --screenshot FILE` saves a picture of the page.
"""
import json
import os
import re
import subprocess
import sys
import threading
import time
import urllib.request

import pytest
from selenium import webdriver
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


def new_browser(download_dir=None, width=1200, height=1000):
    options = webdriver.ChromeOptions()
    options.binary_location = os.environ.get("GASCALC_CHROMIUM", "/usr/bin/chromium")
    for arg in ("--headless=new", "--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage",
                "--no-first-run", "--disable-extensions", "--lang=ru",
                f"--window-size={width},{height}"):
        options.add_argument(arg)
    if download_dir:
        options.add_experimental_option("prefs", {
            "download.default_directory": str(download_dir),
            "download.prompt_for_download": False,
        })
    service = Service(executable_path=os.environ.get("GASCALC_CHROMEDRIVER",
                                                     "/usr/bin/chromedriver"))
    driver = webdriver.Chrome(service=service, options=options)
    driver.set_page_load_timeout(30)
    if download_dir:
        driver.execute_cdp_cmd("Page.setDownloadBehavior",
                               {"behavior": "allow", "downloadPath": str(download_dir)})
    return driver


@pytest.fixture(scope="module")
def browser(tmp_path_factory):
    downloads = tmp_path_factory.mktemp("downloads")
    driver = new_browser(downloads)
    driver.downloads = downloads
    yield driver
    driver.quit()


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


def api(server, query):
    with urllib.request.urlopen(f"{server.url}/api/v1/evaluate?{query}&digits=9",
                                timeout=10) as r:
        return json.loads(r.read(), parse_float=str, parse_int=str)


def results(driver):
    return {k: driver.find_element(By.ID, k).text for k in RESULTS}


def wait_for(driver, condition, timeout=10):
    return WebDriverWait(driver, timeout, poll_frequency=0.05).until(lambda d: condition())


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
        want = nine_digits([v.replace(",", ".") for v in record])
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
    wait_for(browser, lambda: results(browser) == {k: want[k] for k in RESULTS})
    assert browser.find_element(By.NAME, "t").get_attribute("value") == "27"
    assert Select(browser.find_element(By.NAME, "t_unit")).first_selected_option.text == "°C"
    assert browser.find_element(By.NAME, "patm").get_attribute("value") == "0.101325"
    # The link shown is the one opened, and it opens the same.
    link = browser.find_element(By.ID, "share").get_attribute("href")
    browser.get(link)
    wait_for(browser, lambda: results(browser) == {k: want[k] for k in RESULTS})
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
    wait_for(browser, lambda: results(browser) == {k: want[k] for k in RESULTS})


def test_readable_on_a_phone(server):
    driver = new_browser(width=390, height=844)
    try:
        driver.get(server.url + "/?p=5&t=300&den=0.7&co2=1&n2=1")
        wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
        assert driver.execute_script(
            "return document.documentElement.scrollWidth <= window.innerWidth")
    finally:
        driver.quit()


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


def screenshot(path):
    """A picture of the page with a typical record, for the README."""
    s = Server()
    driver = new_browser(width=1100, height=1250)
    try:
        driver.get(s.url + "/?p=5&t=300&den=0.7&co2=1&n2=1")
        wait_for(driver, lambda: driver.find_element(By.ID, "z").text != "")
        driver.save_screenshot(path)
    finally:
        driver.quit()
        s.stop()


if __name__ == "__main__" and len(sys.argv) == 3 and sys.argv[1] == "--screenshot":
    screenshot(sys.argv[2])
