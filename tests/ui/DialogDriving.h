#pragma once
// Drives a modal dialog from inside its own event loop: the user's steps run first, and a dialog still open
// afterwards (a failed check returned early) is cancelled, so a failing test never hangs.
#include <QAbstractButton>
#include <QDialog>
#include <QTest>
#include <QTimer>
#include <functional>

template <typename Dialog>
bool ExecuteDriven(Dialog& dialog, const std::function<bool()>& execute, std::function<void()> user)
{
    QTimer::singleShot(0, &dialog, [&dialog, user] {
        user();
        if (dialog.isVisible())
            dialog.reject();
    });
    return execute();
}

template <typename Widget> Widget* Child(QWidget& parent, const char* name)
{
    auto* widget = parent.findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("no child %s", name);
    return widget;
}

// A click as the user makes it, also on a dialog that is not on screen.
inline void ClickButton(QWidget& parent, const char* name)
{
    Child<QAbstractButton>(parent, name)->click();
}

// Types Text key by key, also characters that have no key of their own (QTest::keyClicks takes ASCII only).
inline void TypeText(QWidget* widget, const QString& text)
{
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}
