// The press -> POST baseline: the least an X11 program needs to do the alert key's job.
// It grabs Control+Alt+Q on the root window (with and without the lock modifiers) and,
// on each press, sends the alert's POST with libcurl on a fresh connection. It prints
// "ready" once the key is grabbed. Usage: bench_bare_alert SERVER_URL TOKEN
#include <X11/Xlib.h>
#include <X11/keysym.h>
#include <curl/curl.h>
#include <stdio.h>
#include <stdlib.h>

static size_t discard(char *p, size_t size, size_t n, void *data) {
  (void)p, (void)data;
  return size * n;
}

static void post(const char *url, const char *auth) {
  CURL *h = curl_easy_init();
  struct curl_slist *headers = curl_slist_append(NULL, auth);
  headers = curl_slist_append(headers, "Content-Type: application/json");
  headers = curl_slist_append(headers, "Expect:");
  curl_easy_setopt(h, CURLOPT_URL, url);
  curl_easy_setopt(h, CURLOPT_FRESH_CONNECT, 1L);
  curl_easy_setopt(h, CURLOPT_FORBID_REUSE, 1L);
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(h, CURLOPT_POSTFIELDS, "");
  curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE, 0L);
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, discard);
  if (curl_easy_perform(h) != CURLE_OK) fprintf(stderr, "the POST failed\n");
  curl_slist_free_all(headers);
  curl_easy_cleanup(h);
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s SERVER_URL TOKEN\n", argv[0]);
    return 2;
  }
  char url[2048], auth[2048];
  snprintf(url, sizeof url, "%s/api/zelk", argv[1]);
  snprintf(auth, sizeof auth, "Authorization: Bearer %s", argv[2]);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  const KeyCode q = XKeysymToKeycode(d, XK_q);
  const unsigned locks[] = {0, LockMask, Mod2Mask, LockMask | Mod2Mask};
  for (int i = 0; i < 4; ++i)
    XGrabKey(d, q, ControlMask | Mod1Mask | locks[i], DefaultRootWindow(d), False, GrabModeAsync, GrabModeAsync);
  XSync(d, False);
  printf("ready\n");
  fflush(stdout);
  for (;;) {
    XEvent ev;
    XNextEvent(d, &ev);
    if (ev.type == KeyPress && ev.xkey.keycode == q) post(url, auth);
  }
}
