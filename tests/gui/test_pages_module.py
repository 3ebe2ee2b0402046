#!/usr/bin/env python3
"""The shared page module in the real web view: the built chunk's `invoke` runs
program commands through the page bridge, and `serverApi` talks to the stand-in
server over loopback from the app origin (CORS, bearer token, error records).

The built chunk is the whole shared module with its own export names, whatever
the pages use of it today."""
import json
import socket
import urllib.request

from support import Desktop, Program, StandIn, check, main, need_tools

BUILT = """
  const href = document.querySelector('link[rel=modulepreload]').getAttribute('href');
  window.__module = await import(href);
  return [href, Object.keys(window.__module).sort()];
"""


def outcome(p, call):
    """[true, value] or [false, {name, message, status, retryAfter, code, isApiError}] of a call in the main page."""
    body = f"""
      const m = window.__module;
      try {{ return [true, await {call}]; }}
      catch (e) {{
        if (typeof e === 'string') return [false, e];
        return [false, {{name: e.name, message: e.message, status: e.status ?? null, retryAfter: e.retryAfter ?? null,
                        code: e.code ?? null, isApiError: m ? e instanceof m.ApiError : false}}];
      }}"""
    return p.eval("main", body)


def built_invoke(p, d):
    href, names = p.eval("main", BUILT)
    check(href.startswith("/assets/messageLines-") and href.endswith(".js"), f"the page preloads the shared chunk ({href})")
    check({"invoke", "serverApi", "ApiError", "loadServerSettings", "demoCall", "renderCallMessage"} <= set(names),
          f"the chunk exports the whole shared module ({names})")
    check(outcome(p, "window.__module.invoke('get_start_minimized')") == [True, False], "invoke answers a command's value")
    check(outcome(p, "window.__module.invoke('set_start_minimized', {value: true})") == [True, None], "invoke runs a setter")
    launch = json.loads((d.home / ".config" / "com.vorn.zelk" / "launch.json").read_text())
    check(launch.get("start_minimized") is True, "the setter reached the program's settings file")
    check(outcome(p, "window.__module.invoke('get_start_minimized')") == [True, True], "invoke reads the new value")
    ok, status = outcome(p, "window.__module.invoke('voice_model_status')")
    check(ok and status["downloaded"] is False and status["downloading"] is False and
          status["path"].startswith(str(d.home)), f"voice_model_status answers the model's state ({status})")
    check(outcome(p, "window.__module.invoke('nope')") == [False, "Command nope not found"],
          "invoke rejects with the command's error text")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def sign_in(p, url, token):
    p.eval("main", f"""localStorage.setItem('zelk_server_url', {json.dumps(url)});
                      localStorage.setItem('zelk_token', {json.dumps(token)}); return null""")


def server_api(p, s):
    token = s.session("m-boris")
    sign_in(p, s.url, token)
    direct = urllib.request.Request(s.url + "/api/me", headers={"Authorization": f"Bearer {token}"})
    with urllib.request.urlopen(direct, timeout=10) as r:
        expected = json.loads(r.read())
    # The overlay follows the sign-in onto the live feed and loads the member and the calls
    # once; that done, the requests that follow are the main page's own.
    s.control("GET", "/__test/feed", query={"count": 1, "timeoutMs": 10000})
    s.requests(path="/api/me", method="GET", count=1, timeout_ms=10000)
    s.requests(path="/api/zelk", method="GET", count=1, timeout_ms=10000)
    s.control("DELETE", "/__test/requests")
    got = outcome(p, "m.serverApi.me()")
    check(got == [True, expected], f"serverApi.me() answers the signed-in member ({got})")
    seen = [r for r in s.requests(path="/api/me") if r["method"] == "GET"]
    check(len(seen) == 1, "one GET /api/me reached the server")
    h = seen[0]["headers"]
    check(h.get("authorization") == f"Bearer {token}" and h.get("content-type") == "application/json",
          "the request carries the bearer token and the JSON content type")
    check(h.get("origin") == "app://localhost", f"the request comes from the app origin ({h.get('origin')})")

    ok, call = outcome(p, "m.serverApi.createCall()")
    check(ok and call["requester"]["id"] == "m-boris" and call["status"] == "open", "createCall opens a call")
    ok, calls = outcome(p, "m.serverApi.listCalls()")
    check(ok and [c["id"] for c in calls] == [call["id"]], "listCalls lists it")

    sign_in(p, s.url, "not-a-session-token-at-all")
    got = outcome(p, "m.serverApi.me()")
    check(got == [False, {"name": "ApiError", "message": "invalid token", "status": 401, "retryAfter": None,
                          "code": None, "isApiError": True}], f"a refused token fails with an ApiError ({got})")

    sign_in(p, f"http://127.0.0.1:{free_port()}", token)
    ok, err = outcome(p, "m.serverApi.me()")
    check(not ok and err["name"] == "TypeError" and not err["isApiError"],
          f"no reply at all fails with the transport's error, not an ApiError ({err})")


def test():
    with StandIn() as s, Desktop(wm=False, compositor=False) as d, Program(d) as p:
        p.started()
        built_invoke(p, d)
        server_api(p, s)


if __name__ == "__main__":
    need_tools("node")
    main(test)
