#pragma once
// Shows a widget's changes at most once per frame (the display's, or the main window's paint interval if that
// is longer): the first change after a quiet frame as soon as the event loop is back, the changes that follow
// within the frame together when it ends. A flood of lines then repaints the widget once per frame, not once
// per line.
//
// Showing a frame repaints nothing by itself: OnShown asks for what changed. (setUpdatesEnabled(true) would
// repaint the whole widget, and the raster engine spreads a fill taller than about 96 rows over its thread
// pool: a paint of a line or two stays on the calling thread.)
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace ombrel {

// The main window paints at most once per this many milliseconds: a frame of a widget in it shown more often
// would never be seen.
constexpr int WindowPaintIntervalMs = 30;

class TFrameThrottle {
public:
    // OnHold runs when a frame starts being held, OnShow just before it is shown (updates still off),
    // OnShown right after, to ask for the repaint of what changed.
    TFrameThrottle(QWidget& widget, std::function<void()> onHold, std::function<void()> onShow,
                   std::function<void()> onShown)
        : FWidget(widget), FOnHold(std::move(onHold)), FOnShow(std::move(onShow)), FOnShown(std::move(onShown))
    {
        FFrameEnd.setSingleShot(true);
        FFrameEnd.setTimerType(Qt::PreciseTimer);
        QObject::connect(&FFrameEnd, &QTimer::timeout, &FWidget, [this] { Show(); });
    }

    bool Held() const { return FHeld; }

    // Updates stay off until the frame is shown.
    void Hold()
    {
        if (FHeld)
            return;
        FHeld = true;
        FInterval = FrameIntervalMs();
        FWidget.setAttribute(Qt::WA_UpdatesDisabled, true);
        if (FOnHold)
            FOnHold();
    }

    // Shows the held frame when the event loop is back, or when the last frame is an interval old: a burst
    // handled in one go is one frame.
    void Settle()
    {
        if (!FHeld || FFrameEnd.isActive())
            return;
        const qint64 since = FSinceShown.isValid() ? FSinceShown.elapsed() : FInterval;
        FFrameEnd.start(static_cast<int>(std::max<qint64>(0, FInterval - since)));
    }

    void Show()
    {
        if (!FHeld)
            return;
        FHeld = false;
        FFrameEnd.stop();
        if (FOnShow)
            FOnShow();
        FWidget.setAttribute(Qt::WA_UpdatesDisabled, false);
        if (FOnShown)
            FOnShown();
        FSinceShown.start();
    }

private:
    int FrameIntervalMs() const
    {
        const QScreen* screen = FWidget.screen();
        const qreal rate = screen != nullptr && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
        return std::max(WindowPaintIntervalMs, qRound(1000 / rate));
    }

    QWidget& FWidget;
    std::function<void()> FOnHold;
    std::function<void()> FOnShow;
    std::function<void()> FOnShown;
    bool FHeld = false;
    int FInterval = 16;
    QElapsedTimer FSinceShown;
    QTimer FFrameEnd;
};

} // namespace ombrel
