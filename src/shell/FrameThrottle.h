#pragma once
// Shows a widget's changes at most once per display frame: the first change after a quiet frame at once,
// the changes that follow within the frame together when it ends. A flood of lines then repaints the
// widget at the display's frame rate, not once per line.
#include <QElapsedTimer>
#include <QScreen>
#include <QTimer>
#include <QWidget>
#include <algorithm>
#include <functional>

namespace ombrel {

class TFrameThrottle {
public:
    // OnHold runs when a frame starts being held, OnShow just before it is shown.
    TFrameThrottle(QWidget& widget, std::function<void()> onHold, std::function<void()> onShow)
        : FWidget(widget), FOnHold(std::move(onHold)), FOnShow(std::move(onShow))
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
        FWidget.setUpdatesEnabled(false);
        if (FOnHold)
            FOnHold();
    }

    // Shows the held frame now when the last one is a frame interval old, else when that interval ends.
    void Settle()
    {
        if (!FHeld)
            return;
        const qint64 since = FSinceShown.isValid() ? FSinceShown.elapsed() : FInterval;
        if (since >= FInterval)
            Show();
        else if (!FFrameEnd.isActive())
            FFrameEnd.start(static_cast<int>(FInterval - since));
    }

    void Show()
    {
        if (!FHeld)
            return;
        FHeld = false;
        FFrameEnd.stop();
        if (FOnShow)
            FOnShow();
        FWidget.setUpdatesEnabled(true);
        FSinceShown.start();
    }

private:
    int FrameIntervalMs() const
    {
        const QScreen* screen = FWidget.screen();
        const qreal rate = screen != nullptr && screen->refreshRate() >= 1 ? screen->refreshRate() : 60;
        return std::max(1, qRound(1000 / rate));
    }

    QWidget& FWidget;
    std::function<void()> FOnHold;
    std::function<void()> FOnShow;
    bool FHeld = false;
    int FInterval = 16;
    QElapsedTimer FSinceShown;
    QTimer FFrameEnd;
};

} // namespace ombrel
