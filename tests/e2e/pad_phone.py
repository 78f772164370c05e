#!/usr/bin/python3
"""The phone of the hand pad's end-to-end tests: Debian's headless Chromium,
driven by Selenium through chromedriver. Reads one command a line on stdin
and answers one line on stdout ("ok ..." or "fail ...").

  open URL | pair CODE | click ID | hold ID | release | text ID | enabled ID
  type ID TEXT         (typed into the field, as a user types)
  fill ID JSON         (the field's value set to a JSON string, past the
                        field's own limits: control bytes, any length)
  texts CSS            (the texts of the elements that match, " | " between)
  tap CSS              (a click on the first element that matches)
  post BUTTON          (a request of the page's own without the token: its status)
  pids                 (the browser's processes, for a test that kills them)
  shot PATH            (a screenshot of the page)
  quit
"""
import json
import os
import sys
import time

from selenium import webdriver
from selenium.webdriver.chrome.service import Service
from selenium.webdriver.common.action_chains import ActionChains
from selenium.webdriver.common.by import By


def browser():
    opts = webdriver.ChromeOptions()
    opts.binary_location = "/usr/bin/chromium"
    opts.add_argument("--headless=new")
    if os.geteuid() == 0:
        opts.add_argument("--no-sandbox")  # Chromium's sandbox refuses root
    opts.add_argument("--window-size=412,915")  # a phone held upright
    opts.add_argument("--disable-gpu")
    opts.add_argument("--user-data-dir=" + os.environ.get("PHONE_PROFILE", "/tmp/pad-phone-profile"))
    return webdriver.Chrome(service=Service("/usr/bin/chromedriver"), options=opts)


def children(pid):
    found = []
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open("/proc/%s/stat" % entry) as f:
                fields = f.read().rsplit(")", 1)[1].split()
        except OSError:
            continue
        if int(fields[1]) == pid:
            found.append(int(entry))
            found.extend(children(int(entry)))
    return found


def main():
    d = browser()
    for line in sys.stdin:
        cmd, _, arg = line.strip().partition(" ")
        try:
            if cmd == "open":
                d.get(arg)
                out = "ok"
            elif cmd == "pair":
                d.find_element(By.ID, "code").send_keys(arg)
                d.find_element(By.ID, "pair").click()
                end = time.time() + 5
                while time.time() < end and d.find_element(By.ID, "pairing").is_displayed():
                    time.sleep(0.05)
                out = "fail " + d.find_element(By.ID, "note").text if d.find_element(By.ID, "pairing").is_displayed() else "ok"
            elif cmd == "click":
                d.find_element(By.ID, arg).click()
                out = "ok"
            elif cmd == "type":
                field, _, text = arg.partition(" ")
                d.find_element(By.ID, field).clear()
                d.find_element(By.ID, field).send_keys(text)
                out = "ok"
            elif cmd == "fill":
                field, _, text = arg.partition(" ")
                d.execute_script("document.getElementById(arguments[0]).value = arguments[1];", field,
                                 json.loads(text))
                out = "ok"
            elif cmd == "texts":
                out = "ok " + " | ".join(e.text.replace("\n", " ") for e in d.find_elements(By.CSS_SELECTOR, arg))
            elif cmd == "tap":
                d.find_element(By.CSS_SELECTOR, arg).click()
                out = "ok"
            elif cmd == "hold":
                ActionChains(d).click_and_hold(d.find_element(By.ID, arg)).perform()
                out = "ok"
            elif cmd == "release":
                ActionChains(d).release().perform()
                out = "ok"
            elif cmd == "text":
                out = "ok " + d.find_element(By.ID, arg).text.replace("\n", " ")
            elif cmd == "enabled":
                out = "ok " + ("1" if d.find_element(By.ID, arg).is_enabled() else "0")
            elif cmd == "post":
                status = d.execute_async_script(
                    "const done = arguments[arguments.length - 1];"
                    "fetch('/key', {method: 'POST', headers: {'Content-Type': 'application/x-www-form-urlencoded'},"
                    " body: 'button=' + arguments[0] + '&action=down'}).then(r => done(r.status), e => done(-1));",
                    arg)
                out = "ok %d" % status
            elif cmd == "pids":
                out = "ok " + " ".join(str(p) for p in children(d.service.process.pid))
            elif cmd == "shot":
                d.save_screenshot(arg)
                out = "ok"
            elif cmd == "quit":
                break
            else:
                out = "fail unknown command"
        except Exception as e:  # the test reads the reason
            out = "fail " + type(e).__name__ + ": " + str(e).splitlines()[0] if str(e) else "fail " + type(e).__name__
        print(out, flush=True)
    try:
        d.quit()
    except Exception:
        pass


if __name__ == "__main__":
    main()
