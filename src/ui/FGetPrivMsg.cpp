/*
 * Keeps a list of the private messages waiting for the user, one row per server and sender.
 * AddPrivate looks the row up, inserts it in server order when it is missing, writes the new text
 * over the old one and brings the window up with that row selected. The list widget is the sole
 * store: the names are the texts of the first two columns and the server number is item data on
 * the first. ServerID, ServerName and UserName read the selected row back, which is how an
 * OnPushActive handler learns whose talk to open.
 */
#include "ui/FGetPrivMsg.h"

#include "text/TextHelpers.h"
#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ombrel {

TGetPrivForm::TGetPrivForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("プライベートメッセージが届いています"));
    auto* layout = new QVBoxLayout(this);
    FList = NewReportList(
        {{QStringLiteral("サーバー"), 75}, {QStringLiteral("名前"), 80}, {QStringLiteral("メッセージ"), 240}}, this);
    layout->addWidget(FList);
    FStayOnTop = new QCheckBox(QStringLiteral("最前面に配置する"));
    FStayOnTop->setObjectName(QStringLiteral("CheckBox1"));
    FStayOnTop->setChecked(true);
    layout->addWidget(FStayOnTop);
    const TDialogButtons buttons = AddDialogButtons(layout, QStringLiteral("アクティブにする(&A)"), "Button1",
                                                    QStringLiteral("閉じる(&C)"), "Button2");
    // OnPushActive is looked up at the click, so it may be set after construction; while it is
    // empty the button does nothing.
    connect(buttons.Confirm, &QPushButton::clicked, this, [this] {
        if (OnPushActive)
            OnPushActive(this);
    });
    connect(buttons.Cancel, &QPushButton::clicked, this, &QWidget::hide);
    connect(FStayOnTop, &QCheckBox::toggled, this, &TGetPrivForm::ApplyStayOnTop);
    // The toggled signal has not fired for the initial check, so the flag is set here to match the
    // box.
    setWindowFlag(Qt::WindowStaysOnTopHint, true);
    resize(460, 220);
}

void TGetPrivForm::AddPrivate(int serverID, const WideString& serverName, const WideString& userName,
                              const WideString& message)
{
    const QString server = ToQString(serverName);
    const QString user = ToQString(userName);
    QTreeWidgetItem* row = FindRow(serverID, server, user);
    if (row == nullptr)
        row = InsertSorted(serverID, server, user);
    WideString rest = message;
    WideString firstLine;
    SplitLine(rest, firstLine);
    // Bold and colour codes would show as boxes in a list row.
    const QString shown = PlainLineText(ToQString(firstLine));
    row->setText(2, shown);
    row->setToolTip(2, shown);
    // Moves the selection even if the user had picked another row, so the getters now report this
    // sender.
    FList->setCurrentItem(row);
    show();
    ApplyStayOnTop();
}

int TGetPrivForm::ServerID() const
{
    return SelectedNumber(FList);
}

WideString TGetPrivForm::ServerName() const
{
    return SelectedText(FList, 0);
}

WideString TGetPrivForm::UserName() const
{
    return SelectedText(FList, 1);
}

void TGetPrivForm::ApplyStayOnTop()
{
    const bool onTop = FStayOnTop->isChecked();
    // Leaving early when nothing changes avoids the hide and show that setting the flag brings.
    if (windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop)
        return;
    const bool shown = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, onTop); // hides a shown window
    if (shown)
        show();
}

QTreeWidgetItem* TGetPrivForm::FindRow(int serverID, const QString& serverName, const QString& userName) const
{
    for (int i = 0; i < FList->topLevelItemCount(); ++i) {
        QTreeWidgetItem* row = FList->topLevelItem(i);
        if (row->text(1) == userName && row->text(0) == serverName && row->data(0, Qt::UserRole).toInt() == serverID)
            return row;
    }
    return nullptr;
}

// Before the first row whose server name sorts after this one, so rows of one server keep their order.
QTreeWidgetItem* TGetPrivForm::InsertSorted(int serverID, const QString& serverName, const QString& userName)
{
    auto* row = new QTreeWidgetItem(QStringList{serverName, userName});
    row->setData(0, Qt::UserRole, serverID);
    const WideString key = ToWide(serverName);
    int at = 0;
    // Rows with an equal name are passed over too: with servers A, B, B, C a new B goes in at
    // index 3.
    while (at < FList->topLevelItemCount() && CompareText(ToWide(FList->topLevelItem(at)->text(0)), key) <= 0)
        ++at;
    FList->insertTopLevelItem(at, row);
    return row;
}

} // namespace ombrel
