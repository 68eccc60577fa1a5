// Helps users know from other clients: the nicknames Tab completes, the member count and the about box.
#include "sessions/TOmbrelChatServerList.h"
#include "settings/DataFolders.h"
#include "shell/FMain.h"
#include "shell/FMainMemberList.h"
#include "ui/UiHelpers.h"

#include <QLabel>
#include <QMessageBox>
#include <QTabBar>

namespace ombrel {

// Gives the other members while a channel is active, or else the active target alone. With no
// session, or neither of the two, the list is empty.
std::vector<QString> TMainForm::CompletionNicks() const
{
    std::vector<QString> nicks;
    TOmbrelChatServer* session = ActiveSession();
    if (session == nullptr) {
        return nicks;
    }
    if (const TIRCChannel* channel = session->ActiveChannel()) {
        // Member names are kept as host bytes, so our own nickname is converted once and compared
        // in that form.
        const AnsiString own = ToHostBytes(session->OwnNick());
        for (int i = 0; i < channel->Members.Count(); ++i) {
            if (channel->Members.Items(i)->Name != own) {
                nicks.push_back(ToQString(FromHostBytes(channel->Members.Items(i)->Name)));
            }
        }
    } else if (!session->ActiveTarget().empty()) {
        nicks.push_back(ToQString(session->ActiveTarget()));
    }
    return nicks;
}

void TMainForm::ShowMemberCount()
{
    const bool channel = ActiveSession() != nullptr && ActiveSession()->ActiveChannel() != nullptr;
    // The number is that of the rows in the list. Without an active channel the label is emptied
    // and hidden.
    FMemberCount->setText(channel ? QStringLiteral("メンバー %1人").arg(ListView1->Count()) : QString());
    FMemberCount->setVisible(channel);
}

void TMainForm::ShowAbout()
{
    // The values are filled in together, so a folder name that contains %1 is not taken for a
    // marker. The title and folders are escaped because the box shows rich text, where < or &
    // would be read as markup.
    const QString text = QStringLiteral("<b>%1</b><br><br>データフォルダー: %2<br>ログフォルダー: %3<br>Qt %4<br><br>"
                                        "ライセンス: %5<br>Qt は GNU LGPL v3 の下で利用しています。")
                             .arg(ToQString(FModules.ApplicationTitle).toHtmlEscaped(),
                                  QString::fromStdString(GetSettingsFolder()).toHtmlEscaped(),
                                  QString::fromStdString(GetLogFolder()).toHtmlEscaped(),
                                  QString::fromLatin1(qVersion()), QStringLiteral("LicenseRef-proprietary"));
    auto* box =
        new QMessageBox(QMessageBox::Information, QStringLiteral("バージョン情報"), text, QMessageBox::Ok, this);
    box->setObjectName(QStringLiteral("AboutBox"));
    // open() returns at once and nothing here keeps the pointer, so the box deletes itself when
    // closed.
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->setTextFormat(Qt::RichText);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse);
    box->open();
}

} // namespace ombrel
