/* Test helper: real X input through the XTest extension, as a person's mouse and keyboard
 * give it (the events reach the program through the X server, not through WebDriver).
 *   x_input STEP...
 * where each step is one of
 *   move X Y      the pointer to root coordinates X, Y
 *   click X Y     move there, then press and release the left button
 *   key KEYS      press and release a key, with modifiers: "Return", "ctrl+a", "shift+Tab"
 *   type TEXT     type printable ASCII text, one key press per character
 *   sleep MS      wait
 * Exit 0 when every step was sent, 1 when a key or step is unknown, 2 without a display. */
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

/* A typist's pace: events closer than this may be merged by the toolkit. */
static const long kStepMicroseconds = 12000;

static void pause_for(long microseconds) {
  struct timespec wait = {microseconds / 1000000, (microseconds % 1000000) * 1000};
  nanosleep(&wait, NULL);
}

static void sync_and_pause(Display* display) {
  XSync(display, False);
  pause_for(kStepMicroseconds);
}

/* The key code giving `keysym`, and whether Shift is needed for it; 0 when none does. */
static KeyCode key_for(Display* display, KeySym keysym, int* shifted) {
  int first, last, per_code;
  XDisplayKeycodes(display, &first, &last);
  KeySym* map = XGetKeyboardMapping(display, (KeyCode)first, last - first + 1, &per_code);
  KeyCode found = 0;
  for (int code = first; code <= last && !found; ++code) {
    for (int level = 0; level < per_code && level < 2; ++level) {
      if (map[(code - first) * per_code + level] == keysym) {
        found = (KeyCode)code;
        *shifted = level == 1;
        break;
      }
    }
  }
  XFree(map);
  return found;
}

static int press_keysym(Display* display, KeySym keysym, unsigned modifiers_mask_shift) {
  int shifted = 0;
  KeyCode code = key_for(display, keysym, &shifted);
  if (!code) return 0;
  KeyCode shift = XKeysymToKeycode(display, XK_Shift_L);
  int use_shift = shifted || modifiers_mask_shift;
  if (use_shift) XTestFakeKeyEvent(display, shift, True, CurrentTime);
  XTestFakeKeyEvent(display, code, True, CurrentTime);
  XTestFakeKeyEvent(display, code, False, CurrentTime);
  if (use_shift) XTestFakeKeyEvent(display, shift, False, CurrentTime);
  sync_and_pause(display);
  return 1;
}

/* "ctrl+shift+Tab": modifiers held around the last key. */
static int press_keys(Display* display, const char* keys) {
  char copy[128];
  snprintf(copy, sizeof copy, "%s", keys);
  KeyCode held[4];
  int held_count = 0;
  int shift = 0;
  char* name = copy;
  for (char* plus = strchr(name, '+'); plus != NULL && plus[1] != '\0'; plus = strchr(name, '+')) {
    *plus = '\0';
    KeySym modifier = strcmp(name, "ctrl") == 0 ? XK_Control_L : strcmp(name, "alt") == 0 ? XK_Alt_L : 0;
    if (strcmp(name, "shift") == 0) {
      shift = 1;
    } else if (modifier && held_count < 4) {
      held[held_count++] = XKeysymToKeycode(display, modifier);
    } else {
      return 0;
    }
    name = plus + 1;
  }
  KeySym keysym = strlen(name) == 1 ? (KeySym)(unsigned char)name[0] : XStringToKeysym(name);
  if (keysym == NoSymbol) return 0;
  for (int i = 0; i < held_count; ++i) XTestFakeKeyEvent(display, held[i], True, CurrentTime);
  int sent = press_keysym(display, keysym, shift);
  for (int i = held_count - 1; i >= 0; --i) XTestFakeKeyEvent(display, held[i], False, CurrentTime);
  sync_and_pause(display);
  return sent;
}

static int type_text(Display* display, const char* text) {
  for (const char* c = text; *c; ++c) {
    if (*c < 0x20 || *c > 0x7e) return 0;
    if (!press_keysym(display, (KeySym)(unsigned char)*c, 0)) return 0;
  }
  return 1;
}

int main(int argc, char** argv) {
  Display* display = XOpenDisplay(NULL);
  if (!display) return 2;
  int event_base, error_base, major, minor;
  if (!XTestQueryExtension(display, &event_base, &error_base, &major, &minor)) return 2;
  int ok = 1;
  for (int i = 1; i < argc && ok; ++i) {
    const char* step = argv[i];
    int left = argc - i - 1;
    if ((strcmp(step, "move") == 0 || strcmp(step, "click") == 0) && left >= 2) {
      XTestFakeMotionEvent(display, -1, atoi(argv[i + 1]), atoi(argv[i + 2]), CurrentTime);
      sync_and_pause(display);
      if (step[0] == 'c') {
        XTestFakeButtonEvent(display, 1, True, CurrentTime);
        sync_and_pause(display);
        XTestFakeButtonEvent(display, 1, False, CurrentTime);
        sync_and_pause(display);
      }
      i += 2;
    } else if (strcmp(step, "key") == 0 && left >= 1) {
      ok = press_keys(display, argv[++i]);
    } else if (strcmp(step, "type") == 0 && left >= 1) {
      ok = type_text(display, argv[++i]);
    } else if (strcmp(step, "sleep") == 0 && left >= 1) {
      pause_for(atol(argv[++i]) * 1000);
    } else {
      ok = 0;
    }
    if (!ok) fprintf(stderr, "x_input: cannot send step %d (%s)\n", i, step);
  }
  XCloseDisplay(display);
  return ok ? 0 : 1;
}
