#pragma once
// Driving modal dialogs from a test: the user's actions run inside the dialog's own event loop.
#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

namespace ombrel::test {

// Runs User once the next modal loop is running (also a dialog opened from inside another one), with
// the modal widget on top at that moment.
inline void OnNextModal(std::function<void(QWidget*)> user)
{
    QTimer::singleShot(0, [user] { user(QApplication::activeModalWidget()); });
}

enum class TLeftOpen { Accept, Reject };

// Runs Dialog's Execute with User acting inside it; a dialog User leaves open is then closed as told.
template <typename Dialog> bool RunModal(Dialog& dialog, TLeftOpen leftOpen, const std::function<void()>& user)
{
    OnNextModal([&](QWidget*) {
        user();
        if (dialog.isVisible())
            leftOpen == TLeftOpen::Accept ? dialog.accept() : dialog.reject();
    });
    return dialog.Execute();
}

// Runs User on the first modal widget of kind Dialog once it is on top; gives up after five seconds.
template <typename Dialog> void WhenModal(std::function<void(Dialog*)> user)
{
    auto* poll = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(poll, &QTimer::timeout, [poll, tries, user] {
        if (auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget())) {
            poll->deleteLater();
            poll->stop();
            user(dialog);
        } else if (++*tries > 500) {
            poll->deleteLater();
            poll->stop();
        }
    });
    poll->start(10);
}

template <typename Widget> Widget* Find(const QWidget* dialog, const char* name)
{
    Widget* widget = dialog->findChild<Widget*>(QLatin1String(name));
    if (!widget)
        qFatal("no widget named %s", name);
    return widget;
}

inline void Click(const QWidget* dialog, const char* name)
{
    QTest::mouseClick(Find<QAbstractButton>(dialog, name), Qt::LeftButton);
}

inline bool Enabled(const QWidget* dialog, const char* name)
{
    return Find<QWidget>(dialog, name)->isEnabled();
}

inline void Type(const QWidget* dialog, const char* name, const QString& text)
{
    Find<QLineEdit>(dialog, name)->setText(text);
}

} // namespace ombrel::test
