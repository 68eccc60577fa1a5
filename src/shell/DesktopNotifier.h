#pragma once
// Desktop notifications through the session bus's notification service (org.freedesktop.Notifications):
// one bubble per key, replaced by the next one for that key rather than stacked; clicking it reports the key.
// Without a service (or a session bus) Show does nothing.
#include <QHash>
#include <QObject>
#include <QString>
#include <functional>

namespace ombrel {

class TDesktopNotifier : public QObject {
    Q_OBJECT
public:
    explicit TDesktopNotifier(QObject* parent = nullptr);

    // Summary and body are plain text; the body is cut to BodyLength characters.
    void Show(const QString& key, const QString& summary, const QString& body);

    // The key of the notification the user clicked.
    std::function<void(const QString& key)> OnActivated;

    static constexpr int BodyLength = 200;

private slots:
    void ActionInvoked(uint id, const QString& action);
    void NotificationClosed(uint id, uint reason);

private:
    struct TEntry {
        uint Id = 0;
        bool Pending = false; // a Notify call is under way; its id is not known yet
        bool HasNext = false; // shown again once the pending call answers
        QString Summary;
        QString Body;
    };
    void Send(const QString& key, TEntry& entry);
    QString BodyText(const QString& body) const;

    QHash<QString, TEntry> FEntries;
    bool FCapabilitiesKnown = false;
    bool FMarkup = true; // unless the service says otherwise, the body is escaped as if it read markup
};

} // namespace ombrel
