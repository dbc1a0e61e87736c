/* Asks a top-level X11 window whose title contains a text to close, as a
 * window manager's close button would (WM_DELETE_WINDOW). Reads _NET_WM_NAME
 * first, since titles in Chinese are not Latin-1. With a process id, only a
 * window of that process (_NET_WM_PID) matches, so that one of several hosts
 * on a display can be closed. Exit 0 when a window was asked, 1 when none
 * matched. */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static char *window_title(Display *dpy, Window w)
{
	Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
	Atom net_name = XInternAtom(dpy, "_NET_WM_NAME", False);
	Atom type;
	int format;
	unsigned long count, after;
	unsigned char *data = NULL;
	if (XGetWindowProperty(dpy, w, net_name, 0, 1024, False, utf8, &type, &format, &count, &after, &data) ==
		    Success &&
	    data && count > 0)
		return (char *)data;
	if (data)
		XFree(data);
	char *name = NULL;
	if (XFetchName(dpy, w, &name) && name)
		return name;
	return NULL;
}

/* The window's _NET_WM_PID, or 0. */
static unsigned long window_pid(Display *dpy, Window w)
{
	Atom net_pid = XInternAtom(dpy, "_NET_WM_PID", False);
	Atom type;
	int format;
	unsigned long count, after, pid = 0;
	unsigned char *data = NULL;
	if (XGetWindowProperty(dpy, w, net_pid, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) ==
		    Success &&
	    data && count == 1 && format == 32)
		pid = *(unsigned long *)data;
	if (data)
		XFree(data);
	return pid;
}

static Window find_window(Display *dpy, Window w, const char *needle, unsigned long pid)
{
	char *title = window_title(dpy, w);
	if (title) {
		int hit = strstr(title, needle) != NULL && (!pid || window_pid(dpy, w) == pid);
		XFree(title);
		if (hit)
			return w;
	}
	Window root, parent, *children = NULL;
	unsigned int n = 0;
	Window found = 0;
	if (XQueryTree(dpy, w, &root, &parent, &children, &n)) {
		for (unsigned int i = 0; i < n && !found; ++i)
			found = find_window(dpy, children[i], needle, pid);
		if (children)
			XFree(children);
	}
	return found;
}

int main(int argc, char **argv)
{
	if (argc < 2) {
		fprintf(stderr, "usage: xclose TITLE-PART [PID]\n");
		return 2;
	}
	Display *dpy = XOpenDisplay(NULL);
	if (!dpy) {
		fprintf(stderr, "xclose: cannot open display\n");
		return 2;
	}
	const unsigned long pid = argc > 2 ? strtoul(argv[2], NULL, 10) : 0;
	Window w = find_window(dpy, DefaultRootWindow(dpy), argv[1], pid);
	if (!w) {
		XCloseDisplay(dpy);
		return 1;
	}
	XEvent ev;
	memset(&ev, 0, sizeof(ev));
	ev.xclient.type = ClientMessage;
	ev.xclient.window = w;
	ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
	ev.xclient.format = 32;
	ev.xclient.data.l[0] = (long)XInternAtom(dpy, "WM_DELETE_WINDOW", False);
	ev.xclient.data.l[1] = CurrentTime;
	XSendEvent(dpy, w, False, NoEventMask, &ev);
	XFlush(dpy);
	XCloseDisplay(dpy);
	return 0;
}
