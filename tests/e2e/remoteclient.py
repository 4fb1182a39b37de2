#!/usr/bin/python3
"""remoteclient.py - a remote control on the loopback, as a phone's page drives it.

  remoteclient.py URL page      the page with the token, 401 without it or with another
  remoteclient.py URL COMMAND.. the socket: the figures first, then each command, printing
                                the figures that follow it ("pause" waits for the change of
                                "scrolling" and prints the milliseconds it took)
  remoteclient.py URL lockout N N wrong tokens get 401, the next one and then the right one
                                no answer (N: 20 less the refusals so far)
Connects to 127.0.0.1 only. Exit 1 on anything unexpected.
"""
import http.client
import json
import sys
import time
import urllib.parse

import websocket  # Debian's python3-websocket


def fail(text):
    print("remoteclient: " + text, file=sys.stderr)
    sys.exit(1)


def get(port, target):
    c = http.client.HTTPConnection("127.0.0.1", port, timeout=5)
    try:
        c.request("GET", target)
        r = c.getresponse()
        return r.status, r.read()
    finally:
        c.close()


def page(port, token):
    status, body = get(port, "/?t=" + token)
    if status != 200 or b"new WebSocket" not in body:
        fail(f"the page with the token: {status}")
    if b"http://" in body.replace(b"http://www.w3.org", b"") or b"src=" in body:
        fail("the page refers to other files")
    for target in ["/", "/?t=", "/?t=" + token[:-1], "/?t=" + token + "0", "/etc/passwd"]:
        status, body = get(port, target)
        if status != 401:
            fail(f"{target}: {status}, not 401")
    print("page ok")


def figures(ws):
    text = ws.recv()
    f = json.loads(text)
    if set(f) != {"wpm", "left", "percent", "scrolling"}:
        fail("figures: " + text)
    return f


def commands(port, token, words):
    ws = websocket.create_connection(f"ws://127.0.0.1:{port}/socket?t={token}", timeout=5)
    f = figures(ws)
    print(json.dumps(f))
    for word in words:
        start = time.monotonic()
        ws.send(word)
        if word == "pause":
            was = f["scrolling"]
            while f["scrolling"] == was:
                f = figures(ws)
            print(f"{word} {json.dumps(f)} {(time.monotonic() - start) * 1000:.1f} ms")
        else:
            # Figures follow only a change of them: a page moves the percent.
            ws.settimeout(1)
            try:
                f = figures(ws)
            except websocket.WebSocketTimeoutException:
                pass
            ws.settimeout(5)
            print(f"{word} {json.dumps(f)}")
    ws.close()


def answered(port, target):
    try:
        return get(port, target)[0]
    except (ConnectionError, http.client.HTTPException, OSError):
        return None


def lockout(port, token, n):
    for i in range(n):
        status = answered(port, "/?t=wrong")
        if status != 401:
            fail(f"wrong token {i}: {status}")
    for target in ["/?t=wrong", "/?t=" + token]:
        status = answered(port, target)
        if status is not None:
            fail(f"after 20 refusals {target} still gets {status}")
    print("locked out")


def main(argv):
    url = urllib.parse.urlsplit(argv[1])
    if url.hostname != "127.0.0.1":
        fail("only the loopback: " + argv[1])
    token = urllib.parse.parse_qs(url.query)["t"][0]
    if argv[2] == "page":
        page(url.port, token)
    elif argv[2] == "lockout":
        lockout(url.port, token, int(argv[3]))
    else:
        commands(url.port, token, argv[2:])


if __name__ == "__main__":
    main(sys.argv)
