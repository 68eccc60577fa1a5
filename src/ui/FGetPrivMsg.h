#pragma once
// The private-message window: one row per server and sender whose message arrived while the talk was
// not on screen, sorted by server name. Rows stay for the whole run.
#include "text/Strings.h"

#include <QDialog>
#include <functional>

class QCheckBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace ombrel {

class TGetPrivForm : public QDialog {
    Q_OBJECT
public:
    explicit TGetPrivForm(QWidget* parent = nullptr);

    // Selects the row of this server and sender, adding it when there is none, and shows the window. The
    // row shows the first line of Message, the sender's latest, without its formatting codes.
    void AddPrivate(int serverID, const WideString& serverName, const WideString& userName,
                    const WideString& message = WideString());

    // Of the selected row: -1, empty and empty without a selection.
    int ServerID() const;
    WideString ServerName() const;
    WideString UserName() const;

    std::function<void(TGetPrivForm* sender)> OnPushActive;

    QTreeWidget* List() const { return FList; }
    QCheckBox* StayOnTop() const { return FStayOnTop; }

private:
    void ApplyStayOnTop();
    // The row of these values (all compared exactly), or null.
    QTreeWidgetItem* FindRow(int serverID, const QString& serverName, const QString& userName) const;
    QTreeWidgetItem* InsertSorted(int serverID, const QString& serverName, const QString& userName);

    QTreeWidget* FList;
    QCheckBox* FStayOnTop;
};

} // namespace ombrel
