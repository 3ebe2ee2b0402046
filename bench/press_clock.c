// The press clock of the press -> POST benchmark: records the X server's key presses
// (XRecord, as the server takes them from XTest) and prints, for each press of the
// given key, the wall-clock time in milliseconds at which it was seen, one per line.
// It turns the display's auto-repeat off (a press held through a slow turn of the
// machine must stay one press) and prints "ready" once recording. Usage: bench_press_clock KEYSYM_NAME
#include <X11/Xlib.h>
#include <X11/Xproto.h>
#include <X11/extensions/record.h>
#include <stdio.h>
#include <time.h>

static KeyCode key;

static void on_data(XPointer data, XRecordInterceptData *d) {
  (void)data;
  if (d->category == XRecordStartOfData) {
    printf("ready\n");
    fflush(stdout);
  } else if (d->category == XRecordFromServer && d->data_len > 0) {
    const unsigned char *e = d->data;
    if ((e[0] & 0x7f) == KeyPress && e[1] == key) {
      struct timespec t;
      clock_gettime(CLOCK_REALTIME, &t);
      printf("%.3f\n", (double)t.tv_sec * 1e3 + (double)t.tv_nsec / 1e6);
      fflush(stdout);
    }
  }
  XRecordFreeData(d);
}

int main(int argc, char **argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s KEYSYM_NAME\n", argv[0]);
    return 2;
  }
  Display *control = XOpenDisplay(NULL), *data = XOpenDisplay(NULL);
  if (!control || !data) {
    fprintf(stderr, "cannot open the display\n");
    return 1;
  }
  key = XKeysymToKeycode(control, XStringToKeysym(argv[1]));
  XAutoRepeatOff(control);
  XRecordRange *range = XRecordAllocRange();
  range->device_events.first = KeyPress;
  range->device_events.last = KeyPress;
  XRecordClientSpec clients = XRecordAllClients;
  XRecordContext context = XRecordCreateContext(control, 0, &clients, 1, &range, 1);
  XSync(control, False);
  if (!context || !XRecordEnableContext(data, context, on_data, NULL)) {
    fprintf(stderr, "cannot record the display's key presses\n");
    return 1;
  }
  return 0;
}
