/*
 * Puts the question whether to download a newer version and returns the answer as a bool. The
 * constructor lays out two empty value labels, SetVersions fills them, and Execute runs the dialog
 * modally. Nothing fills the labels by itself, so SetVersions has to come before Execute.
 */
#include "ui/FUpdate.h"

#include "ui/UiHelpers.h"

#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

TUpdateDialog::TUpdateDialog(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("最新版が公開済みです"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("OmbrelIRCの最新版が公開されています。")));
    auto* form = new QFormLayout;
    FOwnVersion = NewPlainLabel();
    FOwnVersion->setObjectName(QStringLiteral("OwnVersion"));
    form->addRow(QStringLiteral("現在のバージョン："), FOwnVersion);
    // The page's text, from outside: never markup.
    FPublishedVersion = NewPlainLabel();
    FPublishedVersion->setObjectName(QStringLiteral("PublishedVersion"));
    form->addRow(QStringLiteral("公開されている最新版："), FPublishedVersion);
    layout->addLayout(form);
    layout->addWidget(new QLabel(QStringLiteral("ダウンロードしますか？")));
    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("はい"), "Yes", QStringLiteral("いいえ"), "No");
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TUpdateDialog::SetVersions(const WideString& ownVersion, const WideString& publishedVersion)
{
    FOwnVersion->setText(ToQString(ownVersion));
    // A page without the closing tag hands over all its remaining text.
    constexpr qsizetype ShownLength = 40;
    const QString published = ToQString(publishedVersion);
    // Exactly 40 characters are shown whole; 41 or more become the first 40 and an ellipsis, which
    // keeps a long text from stretching the dialog.
    FPublishedVersion->setText(published.size() > ShownLength ? published.left(ShownLength) + QStringLiteral("…")
                                                              : published);
}

bool TUpdateDialog::Execute()
{
    // Closing the window or pressing Escape rejects the dialog just as the cancel button does, so
    // both give false.
    return exec() == QDialog::Accepted;
}

} // namespace ombrel
