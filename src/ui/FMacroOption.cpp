/*
 * Edits one macro through a private copy, FResult. SetResult copies a macro in and spreads it over
 * the widgets, Execute runs the dialog, and on OK TakeFields gathers the widgets back into FResult
 * for the caller to read through Result. The action type decides whether the destination is a
 * choice from a fixed list or the name of a library, and LayOutForAction shows the matching
 * widgets. SetMacroPath has to come before Execute if the library list is to find its folder.
 */
#include "ui/FMacroOption.h"

#include "ui/UiHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

namespace {

template <typename Widget> Widget* Named(Widget* widget, const char* name)
{
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Command and action names are compared without regard to case, so "PRIVMSG" and "dllhook" count
// like the spellings offered in the boxes.
bool SameLetters(const QString& a, const char* b)
{
    return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0;
}

} // namespace

bool IsMacroLibraryName(const QString& fileName)
{
    // Judges by the ending alone and does not look at the file; "hook.so.1" is not accepted. The
    // macro list window uses the same test to decide what to install under "Files/", so both agree
    // on what can be chosen.
    return fileName.endsWith(QLatin1String(".so"), Qt::CaseInsensitive) ||
           fileName.endsWith(QLatin1String(".dll"), Qt::CaseInsensitive);
}

TMacroOptForm::TMacroOptForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("マクロの設定"));
    auto* layout = new QVBoxLayout(this);

    auto* condition =
        Named(new QGroupBox(QStringLiteral("反応条件   (※コマンドがPrivMSGでない物は実行されません)")), "GroupBox1");
    auto* when = new QGridLayout(condition);
    when->addWidget(Named(new QLabel(QStringLiteral("ユーザー")), "Label1"), 0, 0);
    FUser = Named(new QComboBox, "ComboBox1");
    FUser->setEditable(true);
    FUser->addItems({QStringLiteral("%me|*"), QStringLiteral("%me"), QStringLiteral("*")});
    when->addWidget(FUser, 0, 1);
    FCommandOn = Named(new QCheckBox(QStringLiteral("コマンド")), "CheckBox1");
    when->addWidget(FCommandOn, 1, 0);
    FCommand = Named(new QComboBox, "ComboBox2");
    FCommand->setEditable(true);
    for (const char* command :
         {"Privmsg", "Join", "Part", "Quit", "Mode", "Nick", "Topic", "Kick", "Invite", "Action", "Keyword", "Op",
          "Deop", "Voice", "Devoice", "CTCPQuery", "CTCPReply", "DCCChatMessage"})
        FCommand->addItem(QLatin1String(command));
    when->addWidget(FCommand, 1, 1);
    FChannelOn = Named(new QCheckBox(QStringLiteral("チャンネル")), "CheckBox2");
    when->addWidget(FChannelOn, 2, 0);
    FChannel = Named(new QLineEdit(QStringLiteral("*")), "Edit1");
    when->addWidget(FChannel, 2, 1);
    when->addWidget(Named(new QLabel(QStringLiteral("メッセージ")), "Label2"), 3, 0);
    FMSG = Named(new QLineEdit, "Edit2");
    FMSG->setMinimumWidth(280);
    when->addWidget(FMSG, 3, 1);
    layout->addWidget(condition);
    // An unchecked condition greys out its field; TakeFields then ignores the field's text and
    // stores the default.
    connect(FCommandOn, &QCheckBox::toggled, FCommand, &QWidget::setEnabled);
    connect(FChannelOn, &QCheckBox::toggled, FChannel, &QWidget::setEnabled);

    auto* action = Named(new QGroupBox(QStringLiteral("動作")), "GroupBox2");
    auto* does = new QGridLayout(action);
    does->addWidget(Named(new QLabel(QStringLiteral("動作タイプ")), "Label4"), 0, 0);
    FAction = Named(new QComboBox, "ComboBox3");
    FAction->setEditable(true);
    FAction->addItems(
        {QStringLiteral("Print"), QStringLiteral("Send"), QStringLiteral("Raw"), QStringLiteral("DLLHook")});
    FAction->setCurrentText(QStringLiteral("Raw"));
    does->addWidget(FAction, 0, 1);
    does->addWidget(Named(new QLabel(QStringLiteral("動作")), "Label3"), 1, 0);
    FActVal = Named(new QLineEdit, "Edit3");
    does->addWidget(FActVal, 1, 1);
    FDestLabel = Named(new QLabel(QStringLiteral("送信先")), "Label5");
    does->addWidget(FDestLabel, 2, 0);
    FDest = Named(new QComboBox, "ComboBox4");
    FDest->addItems(
        {QStringLiteral("%a"), QStringLiteral("%c"), QStringLiteral("%f"), QStringLiteral("%n"), QStringLiteral("%u")});
    FDest->setCurrentIndex(4);
    does->addWidget(FDest, 2, 1);
    FLibraryLabel = Named(new QLabel(QStringLiteral("DLL名：")), "Label6");
    does->addWidget(FLibraryLabel, 3, 0);
    auto* library = new QHBoxLayout;
    FLibrary = Named(new QLineEdit, "EE1");
    FLibraryBrowse = Named(new QPushButton(QStringLiteral("...")), "EE1Button");
    library->addWidget(FLibrary, 1);
    library->addWidget(FLibraryBrowse);
    does->addLayout(library, 3, 1);
    FStopAction = Named(new QCheckBox(QStringLiteral("ここで動作を止める")), "CheckBox3");
    does->addWidget(FStopAction, 4, 0, 1, 2);
    layout->addWidget(action);
    // The action box is editable, so this runs on each keystroke as well as on a choice from the
    // list.
    connect(FAction, &QComboBox::currentTextChanged, this, &TMacroOptForm::LayOutForAction);
    connect(FLibraryBrowse, &QPushButton::clicked, this, &TMacroOptForm::ChooseLibrary);

    const TDialogButtons buttons =
        AddDialogButtons(layout, QStringLiteral("OK"), "Button1", QStringLiteral("キャンセル"), "Button2");
    connect(buttons.Confirm, &QPushButton::clicked, this, &QDialog::accept);
    connect(buttons.Cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Brings the widgets in line with FResult and hides the destination widgets not in use, before
    // the first showing.
    SetResult(nullptr);
}

void TMacroOptForm::SetResult(const TTarvoMacro* macro)
{
    FResult = macro != nullptr ? *macro : TTarvoMacro();
    FUser->setCurrentText(ToQString(FResult.User));
    FCommand->setCurrentText(ToQString(FResult.Command));
    // The check boxes are not stored in the macro but derived from it. "Join" checks the command
    // box, while "Privmsg" leaves it unchecked; likewise a channel of "*" leaves the channel box
    // unchecked. TakeFields applies the reverse.
    FCommandOn->setChecked(!SameLetters(ToQString(FResult.Command), "privmsg"));
    FChannel->setText(ToQString(FResult.Channel));
    FChannelOn->setChecked(FResult.Channel != u"*");
    FMSG->setText(ToQString(FResult.MSG));
    FAction->setCurrentText(ToQString(FResult.Action));
    FActVal->setText(ToQString(FResult.ActVal));
    FStopAction->setChecked(FResult.StopAction);
    // Called directly because the box emits no signal when the new action text equals the old one.
    LayOutForAction();
    // Dest is one field with two meanings, so the action must already be set to tell which widget
    // takes it. In the fixed list, a value that is not found gives index -1 and leaves the box
    // blank.
    if (SameLetters(FAction->currentText(), "DLLHook"))
        FLibrary->setText(ToQString(FResult.Dest));
    else
        FDest->setCurrentIndex(FDest->findText(ToQString(FResult.Dest)));
    // The toggled signal comes only on a real change. A new check box is already unchecked, so
    // unchecking it emits nothing, and its field would stay enabled without these lines.
    FCommand->setEnabled(FCommandOn->isChecked());
    FChannel->setEnabled(FChannelOn->isChecked());
}

void TMacroOptForm::LayOutForAction()
{
    const bool hook = SameLetters(FAction->currentText(), "DLLHook");
    // Exactly one of the two destination groups is visible. This is more than appearance:
    // TakeFields checks which one is hidden to decide where Dest comes from.
    FDestLabel->setVisible(!hook);
    FDest->setVisible(!hook);
    FLibraryLabel->setVisible(hook);
    FLibrary->setVisible(hook);
    FLibraryBrowse->setVisible(hook);
    // For "Raw" the destination is visible but cannot be changed; its current text is still
    // stored.
    if (!hook)
        FDest->setEnabled(!SameLetters(FAction->currentText(), "Raw"));
}

void TMacroOptForm::ChooseLibrary()
{
    // FMacroPath must end with a slash: "/m/" gives "/m/Files", but "/m" would give "/mFiles".
    const QDir files(QString::fromStdString(FMacroPath) + QStringLiteral("Files"));
    QStringList libraries;
    for (const QString& name : files.entryList(QDir::Files, QDir::Name))
        if (IsMacroLibraryName(name))
            libraries << name;
    bool ok = false;
    // The list is not editable, so only an existing file can be picked. With no libraries the
    // dialog can still be confirmed, but yields an empty text, which is ignored below.
    const QString chosen =
        QInputDialog::getItem(this, QStringLiteral("ファイル一覧"), QString(), libraries, 0, false, &ok);
    if (ok && !chosen.isEmpty())
        FLibrary->setText(chosen);
}

bool TMacroOptForm::Execute()
{
    // Fixed at the first showing: sizing the group boxes measures their titles in the bold face, which is
    // not loaded before something bold is on screen.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    // After a cancel FResult is still what SetResult put there, whatever the widgets show.
    if (exec() != QDialog::Accepted)
        return false;
    TakeFields();
    return true;
}

void TMacroOptForm::TakeFields()
{
    // Overwrites only what the dialog shows. Active has no widget here, so it keeps the value
    // copied by SetResult.
    FResult.User = ToWide(FUser->currentText());
    FResult.Command = FCommandOn->isChecked() ? ToWide(FCommand->currentText()) : u"Privmsg";
    FResult.Channel = FChannelOn->isChecked() ? ToWide(FChannel->text()) : u"*";
    FResult.MSG = ToWide(FMSG->text());
    FResult.Action = ToWide(FAction->currentText());
    // Tests isHidden and not isVisible: the dialog has closed by now, so isVisible would be false
    // for both widgets, while isHidden still reflects what LayOutForAction set.
    FResult.Dest = !FDest->isHidden() ? ToWide(FDest->currentText()) : ToWide(FLibrary->text());
    FResult.ActVal = ToWide(FActVal->text());
    FResult.StopAction = FStopAction->isChecked();
}

} // namespace ombrel
