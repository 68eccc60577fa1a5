/*
 * Collects calls as rows of a tree list, with the server's id kept in the row's user data beside
 * the three visible texts. AddCall fills the list; the confirm button runs OnPushActive, whose
 * handler can read the selected row through ServerName, ServerID and Channel before the window
 * hides.
 */
#include "ui/FCalled.h"

#include "ui/UiHelpers.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace ombrel {

TCalledForm::TCalledForm(QWidget* parent) : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("呼ばれたよ"));
    auto* layout = new QVBoxLayout(this);
    FList = NewReportList(
        {{QStringLiteral("サーバー"), 90}, {QStringLiteral("名前"), 90}, {QStringLiteral("チャンネル"), 120}}, this);
    layout->addWidget(FList);
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("アクティブにする"), "Button1", QStringLiteral("やめる"), "Button2");
    connect(buttons.Confirm, &QPushButton::clicked, this, &TCalledForm::ActivateClick);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QWidget::hide);
    resize(340, 220);
}

void TCalledForm::AddCall(int serverID, const WideString& serverName, const WideString& channel, const WideString& nick)
{
    auto* row = new QTreeWidgetItem(QStringList{ToQString(serverName), ToQString(nick), ToQString(channel)});
    row->setData(0, Qt::UserRole, serverID);
    FList->insertTopLevelItem(0, row);
    FList->setCurrentItem(row);
    // One row comes in per call, so one removal keeps the limit: the eleventh call drops index 10.
    // takeTopLevelItem gives up ownership, hence the delete.
    if (FList->topLevelItemCount() > MaxCalls)
        delete FList->takeTopLevelItem(FList->topLevelItemCount() - 1);
    show();
}

WideString TCalledForm::ServerName() const
{
    return SelectedText(FList, 0);
}

int TCalledForm::ServerID() const
{
    return SelectedNumber(FList);
}

WideString TCalledForm::Channel() const
{
    return SelectedText(FList, 2);
}

void TCalledForm::ActivateClick()
{
    // Calling an empty std::function would throw.
    if (OnPushActive)
        OnPushActive(this);
    hide();
}

} // namespace ombrel
