/*
 * Collects invitations in a non-modal window that stays on top of the others. AddInvitation adds a
 * row and shows the window; the confirm button calls OnAcceptInvite, whose receiver can read the
 * selected row through ServerName, Channel and Code.
 */
#include "ui/FInvited.h"

#include "ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ombrel {

TInvitedForm::TInvitedForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("他のチャンネルに招待されています"));
    auto* layout = new QVBoxLayout(this);
    FList = NewReportList(
        {{QStringLiteral("サーバー"), 90}, {QStringLiteral("名前"), 90}, {QStringLiteral("チャンネル"), 120}}, this);
    layout->addWidget(FList);
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("入る！"), "Join", QStringLiteral("やめる"), "Cancel");
    connect(buttons.Confirm, &QPushButton::clicked, this, &TInvitedForm::AcceptClick);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QWidget::hide);
    resize(340, 200);
}

void TInvitedForm::AddInvitation(const WideString& serverName, const WideString& nick, int codePage,
                                 const WideString& channel)
{
    auto* row = new QTreeWidgetItem(QStringList{ToQString(serverName), ToQString(nick), ToQString(channel)});
    FList->insertTopLevelItem(0, row);
    // Must use the same index as the row above, because Code looks the code page up by row
    // position. After adding 50220 and then 65001, row 0 gives 65001 and row 1 gives 50220.
    FCodes.Insert(0, codePage);
    FList->setCurrentItem(row);
    show();
}

WideString TInvitedForm::ServerName() const
{
    return SelectedText(FList, 0);
}

WideString TInvitedForm::Channel() const
{
    return SelectedText(FList, 2);
}

int TInvitedForm::Code() const
{
    QTreeWidgetItem* row = SelectedRow(FList);
    return row ? FCodes.Items(FList->indexOfTopLevelItem(row)) : -1;
}

void TInvitedForm::AcceptClick()
{
    if (OnAcceptInvite)
        OnAcceptInvite(this);
    // Hiding keeps the rows, so earlier invitations are still listed when the next one shows the
    // window again.
    hide();
}

} // namespace ombrel
