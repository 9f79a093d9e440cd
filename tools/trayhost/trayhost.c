/* A bare system-tray host for a bare X server (Xvfb), so that screen pictures show the tray item:
 * it owns _NET_SYSTEM_TRAY_S<screen>, shows a dark strip in the top-right corner and docks every
 * icon that asks (the XEmbed system-tray protocol, without balloon messages). Developer tool only.
 *   cc -O2 -o build/trayhost tools/trayhost/trayhost.c -lX11 && DISPLAY=:90 build/trayhost &
 */
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <stdio.h>
#include <string.h>

enum { requestDock = 0, iconSize = 22, stripWidth = 160, stripHeight = 26 };

int main(void)
{
    Display* display = XOpenDisplay(NULL);
    if (!display) {
        fprintf(stderr, "trayhost: no X display\n");
        return 1;
    }
    int screen = DefaultScreen(display);
    Window root = RootWindow(display, screen);
    XSetWindowAttributes attributes;
    attributes.override_redirect = True;
    attributes.background_pixel = 0x2a2d36;
    Window strip = XCreateWindow(display, root, DisplayWidth(display, screen) - stripWidth, 0, stripWidth, stripHeight,
                                 0, CopyFromParent, InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel,
                                 &attributes);
    XMapRaised(display, strip);

    char name[32];
    snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", screen);
    Atom selection = XInternAtom(display, name, False);
    Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    Atom manager = XInternAtom(display, "MANAGER", False);
    XSetSelectionOwner(display, selection, strip, CurrentTime);
    if (XGetSelectionOwner(display, selection) != strip) {
        fprintf(stderr, "trayhost: another tray host runs\n");
        return 1;
    }
    XEvent event;
    memset(&event, 0, sizeof event);
    event.xclient.type = ClientMessage;
    event.xclient.window = root;
    event.xclient.message_type = manager;
    event.xclient.format = 32;
    event.xclient.data.l[0] = CurrentTime;
    event.xclient.data.l[1] = (long)selection;
    event.xclient.data.l[2] = (long)strip;
    XSendEvent(display, root, False, StructureNotifyMask, &event);
    XFlush(display);

    int next = stripWidth - iconSize - 4;
    for (;;) {
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != requestDock)
            continue;
        Window icon = (Window)event.xclient.data.l[2];
        XReparentWindow(display, icon, strip, next, (stripHeight - iconSize) / 2);
        XResizeWindow(display, icon, iconSize, iconSize);
        XMapRaised(display, icon);
        XFlush(display);
        next -= iconSize + 4;
    }
}
