/*
 * Shows desktop notifications over the session bus, with one entry per key that remembers the text
 * and the id the service gave it. Show stores the text and either sends it or marks it as waiting;
 * the replies to GetCapabilities and Notify then send what waits. At most one Notify per key is
 * under way at a time. Signals from the service find their entry by id, and ids that match none
 * are ignored.
 */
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

} // namespace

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
        // Set even when the query failed, since Show would otherwise hold back every text for
        // good.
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
    // While a call is under way only the newest text is kept: of three quick lines the first is
    // sent, the second is overwritten, and the third follows after the reply.
    if (entry.Pending || !FCapabilitiesKnown) {
        entry.HasNext = true;
        return;
    }
    Send(key, entry);
}

QString TDesktopNotifier::BodyText(const QString& body) const
{
    QString cut = body.left(BodyLength);
    // A cut between the halves of a surrogate pair would leave an invalid character at the end.
    // The cut comes before escaping, so it can't split an entity such as "&lt;" either.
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
    // Sending the stored id asks the service to replace that bubble instead of adding another. The
    // "default" action is the one ActionInvoked looks for, and -1 leaves the display time to the
    // service.
    message << QStringLiteral("OmbrelIRC") << entry.Id << AppId << entry.Summary << BodyText(entry.Body)
            << QStringList{QStringLiteral("default"), QStringLiteral("開く")} << hints << -1;
    entry.Pending = true;
    entry.HasNext = false;
    // The watcher is a child of this object, so it goes away with it and the handler can't run
    // afterwards.
    auto* watcher = new QDBusPendingCallWatcher(QDBusConnection::sessionBus().asyncCall(message), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this, key](QDBusPendingCallWatcher* call) {
        call->deleteLater();
        const QDBusPendingReply<uint> reply = *call;
        // The handler looks the entry up by key again instead of holding a reference across the
        // asynchronous call.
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
        // This goes out with the id just received, so the waiting text replaces the bubble shown a
        // moment ago.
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
        // An entry with a call under way stays, because the reply still has to store its new id
        // and send any waiting text.
        if (it->Id == id && !it->Pending) {
            FEntries.erase(it);
            return;
        }
    }
}

} // namespace ombrel
