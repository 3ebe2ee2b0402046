// Watches for a top-level window, by its exact title, to show its page: prints
// "ready" once connected, then the CLOCK_MONOTONIC time in microseconds at which the
// pixel at the window's centre first has one of the given colours (RRGGBB, comma
// separated: the page's background and the boxes that can sit at the centre). Exits 2 after 60 s
// without it. A draw can come before the page's content is in it (a composited view
// still starting its compositor draws the window's plain background), so start-up's
// first paint is read here, from the window's own pixels.
//
// Usage: bench_paint_watch TITLE RRGGBB[,RRGGBB...]
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static long long now_us(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec * 1000000LL + t.tv_nsec / 1000;
}

static void pause_us(long us) {
  struct timespec t = {0, us * 1000};
  nanosleep(&t, NULL);
}

// Client windows sit under the window manager's frames, so the search goes down the tree.
static Window find(Display *d, Window w, const char *title, int depth) {
  char *name = NULL;
  if (XFetchName(d, w, &name) && name) {
    int match = strcmp(name, title) == 0;
    XFree(name);
    if (match) return w;
  }
  if (depth == 0) return 0;
  Window root, parent, *kids = NULL, found = 0;
  unsigned count = 0;
  if (!XQueryTree(d, w, &root, &parent, &kids, &count)) return 0;
  for (unsigned i = 0; i < count && !found; i++) found = find(d, kids[i], title, depth - 1);
  if (kids) XFree(kids);
  return found;
}

// The window can go away between two requests; that is only a miss.
static int ignore_errors(Display *d, XErrorEvent *e) {
  (void)d, (void)e;
  return 0;
}

int main(int argc, char **argv) {
  if (argc != 3) {
    fprintf(stderr, "usage: %s TITLE RRGGBB[,RRGGBB...]\n", argv[0]);
    return 64;
  }
  Display *d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  XSetErrorHandler(ignore_errors);
  unsigned long want[8];
  int wanted = 0;
  for (char *p = argv[2], *next; *p && wanted < 8; p = *next ? next + 1 : next)
    want[wanted++] = strtoul(p, &next, 16);
  const long long end = now_us() + 60 * 1000000LL;
  printf("ready\n");
  fflush(stdout);
  Window w = 0;
  long last = -1;
  while (now_us() < end) {
    if (!w) w = find(d, DefaultRootWindow(d), argv[1], 3);
    XWindowAttributes a;
    if (w && XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable) {
      XImage *img = XGetImage(d, w, a.width / 2, a.height / 2, 1, 1, AllPlanes, ZPixmap);
      if (img) {
        const unsigned long pixel = XGetPixel(img, 0, 0) & 0xffffff;
        XDestroyImage(img);
        last = (long)pixel;
        int hit = 0;
        for (int i = 0; i < wanted; i++) hit |= pixel == want[i];
        if (hit) {
          printf("%lld\n", now_us());
          return 0;
        }
      }
    }
    pause_us(w ? 500 : 2000);
  }
  if (!w)
    fprintf(stderr, "no window titled \"%s\"\n", argv[1]);
  else if (last < 0)
    fprintf(stderr, "the window never became viewable\n");
  else
    fprintf(stderr, "the window's centre stayed #%06lx\n", (unsigned long)last);
  return 2;
}
