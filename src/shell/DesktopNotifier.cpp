#include "shell/DesktopNotifier.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QVariantMap>

namespace ombrel {
namespace {

const QString Service = QStringLiteral("org.freedesktop.Notifications");
const QString Path = QStringLiteral("/org/freedesktop/Notifications");
const QString Interface = QStringLiteral("org.freedesktop.Notifications");
const QString AppId = QStringLiteral("io.github.ombrelirc.OmbrelIRC");

QDBusMessage Call(const QString& method)
{
    return QDBusMessage::createMethodCall(Service, Path, Interface, method);
}

bool IsDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Skips up to two digits at Index; returns the index after them.
qsizetype SkipDigits(const QString& text, qsizetype index)
{
    for (int n = 0; n < 2 && index < text.size() && IsDigit(text[index]); ++n)
        ++index;
    return index;
}

// After a colour code: "fg" or "fg,bg", up to two digits each.
qsizetype SkipColour(const QString& text, qsizetype index)
{
    const qsizetype afterFore = SkipDigits(text, index);
    if (afterFore > index && afterFore + 1 < text.size() && text[afterFore] == u',' && IsDigit(text[afterFore + 1]))
        return SkipDigits(text, afterFore + 1);
    return afterFore;
}

} // namespace

QString PlainLineText(const QString& text)
{
    QString plain;
    plain.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'\x03')
            i = SkipColour(text, i + 1) - 1;
        else if (c == u'\t')
            plain += u' ';
        else if (c.unicode() >= 0x20 && c.unicode() != 0x7f)
            plain += c;
    }
    return plain;
}

TDesktopNotifier::TDesktopNotifier(QObject* parent) : QObject(parent)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return;
    bus.connect(Service, Path, Interface, QStringLiteral("ActionInvoked"), this, SLOT(ActionInvoked(uint, QString)));
    bus.connect(Service, Path, Interface, QStringLiteral("NotificationClosed"), this,
                SLOT(NotificationClosed(uint, uint)));
    // Whether the body is read as markup decides how it is written, so the first bubble waits for this.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(Call(QStringLiteral("GetCapabilities"))), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<QStringList> reply = *call;
        if (reply.isValid())
            FMarkup = reply.value().contains(QStringLiteral("body-markup"));
        FCapabilitiesKnown = true;
        for (auto it = FEntries.begin(); it != FEntries.end(); ++it)
            if (it->HasNext && !it->Pending)
                Send(it.key(), it.value());
    });
}

void TDesktopNotifier::Show(const QString& key, const QString& summary, const QString& body)
{
    if (!QDBusConnection::sessionBus().isConnected())
        return;
    TEntry& entry = FEntries[key];
    entry.Summary = summary;
    entry.Body = body;
    if (entry.Pending || !FCapabilitiesKnown) {
        entry.HasNext = true;
        return;
    }
    Send(key, entry);
}

QString TDesktopNotifier::BodyText(const QString& body) const
{
    QString cut = body.left(BodyLength);
    if (cut.size() == BodyLength && cut.back().isHighSurrogate())
        cut.chop(1);
    // A service that reads markup would otherwise take "<" and "&" in a line as its own.
    return FMarkup ? cut.toHtmlEscaped() : cut;
}

void TDesktopNotifier::Send(const QString& key, TEntry& entry)
{
    QDBusMessage message = Call(QStringLiteral("Notify"));
    QVariantMap hints;
    hints.insert(QStringLiteral("desktop-entry"), AppId);
    hints.insert(QStringLiteral("category"), QStringLiteral("im.received"));
    message << QStringLiteral("OmbrelIRC") << entry.Id << AppId << entry.Summary << BodyText(entry.Body)
            << QStringList{QStringLiteral("default"), QStringLiteral("開く")} << hints << -1;
    entry.Pending = true;
    entry.HasNext = false;
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        const auto found = FEntries.find(key);
        if (found == FEntries.end())
            return;
        TEntry& current = found.value();
        current.Pending = false;
        if (!reply.isValid()) {
            // No service: the call window and the attention mark alert as before.
            FEntries.erase(found);
            return;
        }
        current.Id = reply.value();
        if (current.HasNext)
            Send(key, current);
    });
}

void TDesktopNotifier::ActionInvoked(uint id, const QString& action)
{
    if (action != QStringLiteral("default") || !OnActivated)
        return;
    for (auto it = FEntries.cbegin(); it != FEntries.cend(); ++it) {
        if (it->Id == id) {
            OnActivated(it.key());
            return;
        }
    }
}

void TDesktopNotifier::NotificationClosed(uint id, uint)
{
    for (auto it = FEntries.begin(); it != FEntries.end(); ++it) {
        if (it->Id == id && !it->Pending) {
            FEntries.erase(it);
            return;
        }
    }
}

} // namespace ombrel
