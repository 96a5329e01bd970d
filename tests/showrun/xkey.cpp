// Presses a key in every mapped top-level window of the X display, the way a
// user at the keyboard would reach the show's window. Usage: xkey KEYSYM
// (for example Escape). Exit status 0 when some window received it.
#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdio>

static int sendTo(Display* d, Window w, KeyCode code, bool press) {
  XKeyEvent e = {};
  e.type = press ? KeyPress : KeyRelease;
  e.display = d;
  e.window = w;
  e.root = DefaultRootWindow(d);
  e.subwindow = None;
  e.time = CurrentTime;
  e.same_screen = True;
  e.keycode = code;
  return XSendEvent(d, w, True, press ? KeyPressMask : KeyReleaseMask, (XEvent*)&e);
}

int main(int argc, char** argv) {
  if (argc < 2) return 2;
  Display* d = XOpenDisplay(nullptr);
  if (!d) return 3;
  KeySym sym = XStringToKeysym(argv[1]);
  KeyCode code = XKeysymToKeycode(d, sym);
  Window root = DefaultRootWindow(d), parent, *children = nullptr;
  unsigned count = 0;
  int sent = 0;
  if (XQueryTree(d, root, &root, &parent, &children, &count)) {
    for (unsigned i = 0; i < count; i++) {
      XWindowAttributes a;
      if (!XGetWindowAttributes(d, children[i], &a) || a.map_state != IsViewable) continue;
      XSetInputFocus(d, children[i], RevertToParent, CurrentTime);
      sent += sendTo(d, children[i], code, true) != 0;
      sendTo(d, children[i], code, false);
    }
    XFree(children);
  }
  XFlush(d);
  XCloseDisplay(d);
  printf("sent to %d window(s)\n", sent);
  return sent > 0 ? 0 : 1;
}
