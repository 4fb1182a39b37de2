#!/usr/bin/python3
"""browserremote.py - the remote's page in a real browser: Debian's chromium, headless,
driven through its DevTools protocol (Debian's python3-websocket).

  browserremote.py FOLDER URL
      opens URL (the page with its token) and waits for the page to say "paused"; presses
      PAUSE / RESUME and +1 and waits for "scrolling"; prints the figures the page shows;
      then the page without the token shows 401, and 20 wrong tokens leave the right one
      unanswered.
Every address the browser is given is on 127.0.0.1; any other traffic goes to a proxy that
does not exist. FOLDER holds the browser's profile. Exit 1 on anything unexpected.
"""
import json
import os
import subprocess
import sys
import time
import urllib.parse
import urllib.request

import websocket


def fail(text):
    print("browserremote: " + text, file=sys.stderr)
    sys.exit(1)


class Browser:
    def __init__(self, folder, url):
        profile = os.path.join(folder, "chromium")
        os.makedirs(profile, exist_ok=True)
        self.proc = subprocess.Popen(
            ["chromium", "--headless=new", "--no-sandbox", "--disable-gpu",
             "--user-data-dir=" + profile, "--remote-debugging-port=0",
             "--remote-debugging-address=127.0.0.1", "--no-first-run", "--no-default-browser-check",
             "--disable-background-networking", "--disable-component-update", "--disable-sync",
             "--disable-extensions", "--proxy-server=127.0.0.1:9", url],
            stdout=subprocess.DEVNULL, stderr=open(os.path.join(folder, "chromium.log"), "w"))
        portfile = os.path.join(profile, "DevToolsActivePort")
        for _ in range(300):
            if os.path.exists(portfile) and open(portfile).read().count("\n") >= 1:
                break
            time.sleep(0.1)
        else:
            fail("chromium gave no DevTools port")
        port = int(open(portfile).read().split()[0])
        pages = []
        for _ in range(100):
            with urllib.request.urlopen(f"http://127.0.0.1:{port}/json/list", timeout=5) as r:
                pages = [p for p in json.load(r) if p.get("type") == "page"]
            if pages:
                break
            time.sleep(0.1)
        self.ws = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=10)
        self.id = 0

    def call(self, method, **params):
        self.id += 1
        self.ws.send(json.dumps({"id": self.id, "method": method, "params": params}))
        while True:
            reply = json.loads(self.ws.recv())
            if reply.get("id") == self.id:
                if "error" in reply:
                    fail(f"{method}: {reply['error']}")
                return reply.get("result", {})

    def value(self, expression):
        r = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return r.get("result", {}).get("value")

    def wait(self, expression, seconds=10):
        end = time.monotonic() + seconds
        while time.monotonic() < end:
            if self.value(expression):
                return True
            time.sleep(0.05)
        return False

    def open(self, url):
        self.call("Page.navigate", url=url)
        time.sleep(0.3)
        self.wait("document.readyState === 'complete'")

    def close(self):
        self.proc.terminate()
        self.proc.wait(10)


def main(folder, url):
    parts = urllib.parse.urlsplit(url)
    if parts.hostname != "127.0.0.1":
        fail("only the loopback: " + url)
    token = urllib.parse.parse_qs(parts.query)["t"][0]
    base = f"http://127.0.0.1:{parts.port}/"
    b = Browser(folder, url)
    try:
        state = "document.getElementById('state') && document.getElementById('state').textContent"
        if not b.wait(f"({state}) === 'paused'"):
            fail(f"the page does not say paused: {b.value(state)!r}")
        print("page: " + b.value("document.getElementById('figures').textContent").strip())
        b.value("document.getElementById('pause').click(); document.getElementById('faster').click()")
        if not b.wait(f"({state}) === 'scrolling'"):
            fail(f"the page does not say scrolling: {b.value(state)!r}")
        time.sleep(0.5)
        print("scrolling: " + " ".join(b.value("document.getElementById('figures').textContent").split()))
        b.value("document.getElementById('pause').click()")
        if not b.wait(f"({state}) === 'paused'"):
            fail("the second pause did not stop it")
        b.open(base)
        if "401" not in (b.value("document.body.innerText") or ""):
            fail("the page without the token is not refused")
        print("no token: " + b.value("document.body.innerText").strip())
        for _ in range(19):  # with the one just now, 20
            b.open(base + "?t=wrong")
        b.open(base + "?t=" + token)
        if b.value("!!document.getElementById('pause')"):
            fail("after 20 refusals the page still opens")
        print("locked out")
    finally:
        b.close()


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
