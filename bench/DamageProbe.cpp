#include "DamageProbe.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

namespace
{
Display* asDisplay (void* display)
{
    return static_cast<Display*> (display);
}

// Takes an X error without a word: the default handler ends the process.
int ignoreXError (Display*, XErrorEvent*)
{
    return 0;
}
} // namespace

DamageProbe::DamageProbe()
{
    display = XOpenDisplay (nullptr);

    if (display == nullptr)
    {
        whyNot = "no X display to connect to";
        return;
    }

    int errorBase = 0;

    if (! XDamageQueryExtension (asDisplay (display), &damageEventBase, &errorBase))
        whyNot = "the X server has no DAMAGE extension";
}

DamageProbe::~DamageProbe()
{
    stop();

    if (display != nullptr)
        XCloseDisplay (asDisplay (display));
}

void DamageProbe::start (unsigned long window, std::vector<juce::Point<int>> pointsToRead)
{
    stop();
    points = std::move (pointsToRead);
    area = {};

    for (const auto& point : points)
        area = area.isEmpty() ? juce::Rectangle<int> (point.x, point.y, 1, 1) : area.getUnion ({ point.x, point.y, 1, 1 });

    frames.clear();
    frames.reserve (4096);
    unreadable = 0;
    watching = true;
    watcher = std::thread ([this, window] { watch (window); });
}

std::vector<DamageProbe::Frame> DamageProbe::stop()
{
    watching = false;

    if (watcher.joinable())
        watcher.join();

    return std::move (frames);
}

void DamageProbe::watch (unsigned long window)
{
    auto* x = asDisplay (display);
    const auto damage = XDamageCreate (x, (Window) window, XDamageReportNonEmpty);
    XFlush (x);

    while (watching)
    {
        if (XPending (x) == 0)
        {
            pollfd descriptor { ConnectionNumber (x), POLLIN, 0 };
            poll (&descriptor, 1, 20);

            if (XPending (x) == 0)
                continue;
        }

        // Every report waiting now is one: the pixels read next are at least
        // as new as the last of them.
        auto reported = Clock::now();
        bool damaged = false;

        while (XPending (x) > 0)
        {
            XEvent event;
            XNextEvent (x, &event);

            if (event.type == damageEventBase + XDamageNotify)
            {
                reported = Clock::now();
                damaged = true;
            }
        }

        if (! damaged)
            continue;

        // Re-armed before the read, so that a change after it is reported again.
        XDamageSubtract (x, damage, None, None);
        // A window that is not viewable at this moment (its frame being
        // mapped again under a busy window manager) cannot be read: the
        // server answers with BadMatch, which makes this read count as
        // unreadable instead of ending the benchmark.
        auto* previousHandler = XSetErrorHandler (ignoreXError);
        auto* image = XGetImage (x, (Window) window, area.getX(), area.getY(), (unsigned) area.getWidth(), (unsigned) area.getHeight(), AllPlanes, ZPixmap);
        XSetErrorHandler (previousHandler);

        if (image == nullptr)
        {
            ++unreadable;
            continue;
        }

        Frame frame { reported, {} };
        frame.pixels.reserve (points.size());

        for (const auto& point : points)
            frame.pixels.push_back ((juce::uint32) XGetPixel (image, point.x - area.getX(), point.y - area.getY()) & 0xffffff);

        XDestroyImage (image);
        frames.push_back (std::move (frame));
    }

    XDamageDestroy (x, damage);
    XSync (x, False);
}
