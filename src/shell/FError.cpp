/*
 * Presents one ended connection and turns the answer into a reconnect or give-up callback.
 * ShowError fills the labels, takes the advice for the error code and remembers whether
 * reconnecting should change the server; the reconnect button passes that flag on. The server
 * setting has to be set before ShowError, which reads it for alternate addresses. Both answers end
 * in Close, which destroys the dialog, so it serves for one answer only.
 */
#include "shell/FError.h"

#include "sessions/ErrorAdvice.h"
#include "settings/CConnect.h"
#include "ui/UiHelpers.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

namespace ombrel {

namespace {

// A raw line or a server text can be up to 64 KiB; beyond this the dialog would outgrow the screen.
constexpr qsizetype MaxReasonLength = 500;

QString ShownReason(const WideString& reason)
{
    const QString text = QString::fromStdU16String(reason);
    // A reason of 500 UTF-16 units is shown whole; one of 501 becomes its first 500 followed by
    // the ellipsis.
    return text.size() <= MaxReasonLength ? text : text.left(MaxReasonLength) + QStringLiteral("…");
}

QLabel* NamedLabel(const char* name, const QString& text, QWidget* parent)
{
    QLabel* label = NewPlainLabel(text, parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

} // namespace

TErrorDialog::TErrorDialog(QWidget* owner) : QDialog(owner, Qt::Dialog | Qt::WindowStaysOnTopHint)
{
    setWindowTitle(QStringLiteral("接続エラー"));
    setModal(false);
    Label1 = NamedLabel("Label1", QStringLiteral("サーバー名："), this);
    Label2 = NamedLabel("Label2", QString(), this);
    Label3 = NamedLabel("Label3", QStringLiteral("以下の理由により、サーバーからの接続が切られました。"), this);
    Label4 = NamedLabel("Label4", QString(), this);
    Label4->setWordWrap(true);
    Label4->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Label5 = NamedLabel("Label5", QStringLiteral("この問題が発生するときは…"), this);
    Memo1 = new QPlainTextEdit(this);
    Memo1->setObjectName(QStringLiteral("Memo1"));
    Memo1->setReadOnly(true);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Button1 = new QPushButton(QStringLiteral("再接続する"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    Button1->setDefault(true);
    Button2 = new QPushButton(QStringLiteral("やめる"), this);
    Button2->setObjectName(QStringLiteral("Button2"));
    connect(Button1, &QPushButton::clicked, this, &TErrorDialog::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TErrorDialog::Button2Click);

    auto* layout = new QGridLayout(this);
    layout->addWidget(Label1, 0, 0);
    layout->addWidget(Label2, 0, 1);
    layout->addWidget(Label3, 1, 0, 1, 2);
    layout->addWidget(Label4, 2, 0, 1, 2);
    layout->addWidget(Label5, 3, 0, 1, 2);
    layout->addWidget(Memo1, 4, 0, 1, 2);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(Button1);
    buttons->addWidget(Button2);
    layout->addLayout(buttons, 5, 0, 1, 2);
    layout->setColumnStretch(1, 1);
    layout->setRowStretch(4, 1);
    resize(492, 213);
}

void TErrorDialog::ShowError(int serverIndex, const WideString& serverName, int code, const WideString& reason)
{
    Label2->setText(QString::fromStdU16String(serverName));
    Label4->setText(ShownReason(reason));
    FServerIndex = serverIndex;
    FCode = code;
    // Without a setting the server counts as having no alternates, so the advice is chosen for a
    // single address.
    const bool hasAlternates = FTerminalData != nullptr && !FTerminalData->Servers().empty();
    const TErrorAdvice advice = ChooseErrorAdvice(code, reason, hasAlternates);
    Memo1->setPlainText(QString::fromStdU16String(advice.Text));
    FWantChangeServer = advice.WantChangeServer;
    show();
}

void TErrorDialog::SetServer(int serverIndex, TIRCConnectServer* setting)
{
    // Only the target changes here: the code, the advice text and the wish to change server stay
    // as ShowError left them.
    FServerIndex = serverIndex;
    FTerminalData = setting;
}

void TErrorDialog::Button1Click()
{
    // The callback comes before Close, while the dialog is still shown and its fields are intact.
    if (OnReConnect)
        OnReConnect(FServerIndex, FWantChangeServer);
    Close();
}

void TErrorDialog::Button2Click()
{
    if (OnGiveUp)
        OnGiveUp(FServerIndex);
    Close();
}

void TErrorDialog::Close()
{
    hide();
    // Deletion waits for the event loop because the clicked button, a child of this dialog, is
    // still emitting its signal.
    deleteLater();
}

// Closed through its border or Escape: released like "やめる", so that dialogs of past errors do not pile
// up hidden.
void TErrorDialog::reject()
{
    // QDialog's own reject would only hide the dialog, without telling OnGiveUp or freeing it.
    Button2Click();
}

} // namespace ombrel
