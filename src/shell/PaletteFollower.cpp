/*
 * Keeps the colour settings and the conversation views inside a window in step with the
 * application palette: FollowPalette works on the settings and returns the colour changes, which
 * then go to each view.
 */
#include "shell/PaletteFollower.h"

#include "shell/RichView.h"
#include "ui/SystemColors.h"

#include <QApplication>
#include <QEvent>

namespace ombrel {

namespace {

void Follow(QWidget& window, TOmbrelChatFontSetting& settings)
{
    const std::vector<TColorChange> changes = FollowPalette(QApplication::palette(), settings);
    for (TRichView* view : window.findChildren<TRichView*>())
        view->FollowColors(changes);
}

class TPaletteFollower : public QObject {
public:
    TPaletteFollower(QWidget& window, TOmbrelChatFontSetting& settings)
        : QObject(&window), FWindow(window), FSettings(settings)
    {
        window.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == &FWindow && event->type() == QEvent::ApplicationPaletteChange)
            Follow(FWindow, FSettings);
        // The event goes on to the window, which still has to handle it.
        return false;
    }

private:
    QWidget& FWindow;
    TOmbrelChatFontSetting& FSettings;
};

} // namespace

void FollowPaletteChanges(QWidget& window, TOmbrelChatFontSetting& settings)
{
    Follow(window, settings);
    // The window owns the follower as its parent, so the settings must live as long as the window.
    new TPaletteFollower(window, settings);
}

} // namespace ombrel
