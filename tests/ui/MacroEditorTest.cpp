// The macro list window and the macro dialog against a temp macro folder: files, macros, use marks,
// dropped files, and a file the editor cannot read left as it is.
#include "DialogDriver.h"
#include "settings/CConnect.h"
#include "support/TempFolder.h"
#include "ui/FMacroList.h"
#include "ui/FMacroOption.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDropEvent>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QTest>
#include <QTreeWidget>
#include <QUrl>
#include <filesystem>

using namespace ombrel;
using namespace ombrel::test;
using ombrel::testing::ReadFile;
using ombrel::testing::TTempFolder;
using ombrel::testing::WriteFile;

namespace {

// A macro line as the files hold it: active flag, three empty fields, User, Command, Channel, MSG,
// MyStt, DestStt, Action, Dest, ActVal, StopAction.
const std::string HelloLine = "0\t\t\t*\tPrivmsg\t*\thello\t0\t0\tSend\t%c\thi %n\t0";

// Holds what a test needs: a temp folder, two servers and both windows wired together. Tests put
// files in the folder, act inside Run, and mostly check the files afterwards, since the window
// writes pending changes when it closes.
struct TEditor {
    TEditor()
    {
        // Two servers give two tabs, net-a at index 0 and net-b at index 1.
        for (const char* name : {"net-a", "net-b"})
            Servers.Add()->SetName(name);
        Form.SetServers(&Servers);
        Form.SetMacroPath(Folder.Path() + "Macros/");
    }

    // Runs the window with User acting inside it, then closes it as its close button does.
    void Run(const std::function<void()>& user)
    {
        // User is queued before Execute, which blocks until the window closes. A failed QVERIFY
        // inside User returns from that lambda only, so the closing click still happens and the
        // test can't hang.
        OnNextModal([&](QWidget*) {
            user();
            Click(&Form, "Button2");
        });
        Form.Execute();
    }

    QListWidget* Files() const { return Find<QListWidget>(&Form, "CLB1"); }
    QTreeWidget* Rows() const { return Find<QTreeWidget>(&Form, "ListView1"); }
    // Gives null for a name not in the list, which the drop test uses to check that a file
    // arrived.
    QListWidgetItem* File(const char* name) const
    {
        const auto found = Files()->findItems(QLatin1String(name), Qt::MatchExactly);
        return found.isEmpty() ? nullptr : found.first();
    }
    void Select(const char* name) const { Files()->setCurrentItem(File(name)); }
    std::string MacroFile(const char* name) const { return Folder.Path() + "Macros/" + name + ".tmf"; }

    // Creates a macro file as the user does: the button, then the name in the input box; Then acts on the
    // box that follows, if any.
    void Create(const QString& name, std::function<void(QWidget*)> then = {})
    {
        // Queued before the click on Button3, since that click doesn't return until the input box
        // has closed.
        OnNextModal([name, then](QWidget* box) {
            auto* input = qobject_cast<QInputDialog*>(box);
            QVERIFY(input != nullptr);
            QCOMPARE(input->windowTitle(), QStringLiteral("マクロ名の決定"));
            input->setTextValue(name);
            // Then has to be queued before accept(), because the box that follows runs its own
            // loop before control could come back here.
            if (then)
                OnNextModal(then);
            input->accept();
        });
        Click(&Form, "Button3");
    }

    // Order matters here: Form is built with the address of Dialog and is given the address of
    // Servers, so it comes last and is destroyed first.
    TTempFolder Folder;
    TIRCConnectServerList Servers;
    TMacroOptForm Dialog;
    TMacroChooseForm Form{&Dialog};
};

// Plays a file manager's drop as two events, the enter and then the drop. Both are sent
// synchronously, so the mime data on the stack outlives their handling.
void Drop(QWidget* target, const QStringList& paths)
{
    QMimeData data;
    QList<QUrl> urls;
    for (const QString& path : paths)
        urls << QUrl::fromLocalFile(path);
    data.setUrls(urls);
    QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A refused drag only warns; the drop is still sent, and the calling test judges by the files.
    if (!enter.isAccepted())
        qWarning("the drag was refused");
    QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &drop);
}

} // namespace

// Every test builds its own TEditor or dialog over a fresh temp folder, so files and use marks
// never leak from one to the next.
class MacroEditorTest : public QObject {
    Q_OBJECT
private slots:
    void aNewFileGetsAMacroThatIsWrittenWhenTheWindowCloses()
    {
        TEditor editor;
        editor.Run([&] {
            editor.Create(QStringLiteral("greet"));
            QCOMPARE(editor.Files()->currentItem()->text(), QStringLiteral("greet"));
            // The macro dialog opens inside the click on Button5 below, so its user has to be
            // waiting beforehand.
            OnNextModal([&](QWidget*) {
                Find<QComboBox>(&editor.Dialog, "ComboBox1")->setCurrentText(QStringLiteral("*"));
                Find<QCheckBox>(&editor.Dialog, "CheckBox1")->setChecked(false);
                Find<QCheckBox>(&editor.Dialog, "CheckBox2")->setChecked(false);
                Type(&editor.Dialog, "Edit2", QStringLiteral("こんにちは"));
                // The action is set before the destination because it decides which destination
                // control applies: dllhook swaps the list for an edit, and Raw disables it.
                Find<QComboBox>(&editor.Dialog, "ComboBox3")->setCurrentText(QStringLiteral("Send"));
                Find<QComboBox>(&editor.Dialog, "ComboBox4")->setCurrentText(QStringLiteral("%c"));
                Type(&editor.Dialog, "Edit3", QStringLiteral("%n さん、こんにちは"));
                Click(&editor.Dialog, "Button1");
            });
            Click(&editor.Form, "Button5");
            QCOMPARE(editor.Rows()->topLevelItemCount(), 1);
            QTreeWidgetItem* row = editor.Rows()->topLevelItem(0);
            QCOMPARE(row->text(2), QStringLiteral("こんにちは"));
            QCOMPARE(row->checkState(0), Qt::Unchecked); // not active until ticked
            // Nothing is written before another file is chosen or the window closes.
            QVERIFY(ReadFile(editor.MacroFile("greet")).empty());
            // Ticked after the dialog has closed, so the active flag in the file must come from
            // the row.
            row->setCheckState(0, Qt::Checked);
        });
        // Reads the file back with the macro class itself, which checks that what the window
        // writes can be loaded again.
        TTarvoMacros written;
        written.LoadFromFile(editor.MacroFile("greet"));
        QCOMPARE(written.Count(), 1);
        const TTarvoMacro& macro = *written.Items(0);
        QVERIFY(macro.Active);
        QVERIFY(macro.Command == u"Privmsg" && macro.Channel == u"*" && macro.MSG == u"こんにちは");
        QVERIFY(macro.Action == u"Send" && macro.Dest == u"%c" && macro.ActVal == u"%n さん、こんにちは");
    }

    void creatingAnExistingNameSelectsItWithoutOverwriting()
    {
        TEditor editor;
        // One macro in the file lets the row count below prove that the existing content was
        // loaded, not replaced by an empty file.
        WriteFile(editor.MacroFile("old"), HelloLine + "\r\n");
        editor.Run([&] {
            editor.Create(QStringLiteral("old"));
            QCOMPARE(editor.Files()->currentItem()->text(), QStringLiteral("old"));
            QCOMPARE(editor.Rows()->topLevelItemCount(), 1);
            QCOMPARE(editor.Files()->count(), 1);
        });
        // Compared after closing, so a save on close must reproduce the file byte for byte.
        QCOMPARE(ReadFile(editor.MacroFile("old")), HelloLine + "\r\n");
    }

    void aNameThatLeavesTheFolderIsRefused()
    {
        TEditor editor;
        editor.Run([&] {
            bool told = false;
            // If no warning appears, the cast yields null and told stays false, which fails the
            // check below.
            editor.Create(QStringLiteral("../outside"), [&told](QWidget* box) {
                auto* warning = qobject_cast<QMessageBox*>(box);
                told = warning != nullptr;
                if (warning != nullptr)
                    warning->accept();
            });
            QVERIFY(told);
        });
        // From Macros/, "../outside" would lead to the folder above, so that is where a stray file
        // would turn up.
        QVERIFY(!std::filesystem::exists(editor.Folder.Path() + "outside.tmf"));
    }

    void useMarksBelongToTheTabsServer()
    {
        TEditor editor;
        // Empty files are enough, as use marks depend only on the names.
        WriteFile(editor.MacroFile("a"), "");
        WriteFile(editor.MacroFile("b"), "");
        editor.Servers.Items(1)->SetUseMacros({"b"});
        editor.Run([&] {
            auto* tabs = Find<QTabBar>(&editor.Form, "TabControl1");
            QCOMPARE(tabs->tabText(0), QStringLiteral("net-a"));
            // Tab 0 is current, so this mark goes to net-a. Switching to net-b must then redraw
            // the marks from that server's list: a clear, b ticked.
            editor.File("a")->setCheckState(Qt::Checked);
            tabs->setCurrentIndex(1);
            QCOMPARE(editor.File("a")->checkState(), Qt::Unchecked);
            QCOMPARE(editor.File("b")->checkState(), Qt::Checked);
            editor.File("b")->setCheckState(Qt::Unchecked);
        });
        // Each server ends up with its own edits: net-a gained "a", and net-b lost the "b" it
        // started with.
        QVERIFY(editor.Servers.Items(0)->UseMacros() == std::vector<AnsiString>{"a"});
        QVERIFY(editor.Servers.Items(1)->UseMacros().empty());
    }

    void anUncheckedRowIsWrittenInactiveAndADeletedOneIsGone()
    {
        TEditor editor;
        WriteFile(editor.MacroFile("m"), HelloLine + "\r\n" + HelloLine + "\r\n");
        editor.Run([&] {
            editor.Select("m");
            QCOMPARE(editor.Rows()->topLevelItemCount(), 2);
            editor.Rows()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
            // Button6 deletes the current row, so the second row is made current first.
            editor.Rows()->setCurrentItem(editor.Rows()->topLevelItem(1));
            Click(&editor.Form, "Button6");
        });
        // The leading flag is 0 for an active macro and 1 for an inactive one. Unticking the first
        // row turns its "0" into "1", the rest of the line stays, and the deleted second line is
        // gone.
        QCOMPARE(ReadFile(editor.MacroFile("m")), "1" + HelloLine.substr(1) + "\r\n");
    }

    void deletingAFileRemovesItWithoutAsking()
    {
        TEditor editor;
        WriteFile(editor.MacroFile("gone"), HelloLine + "\r\n");
        editor.Run([&] {
            editor.Select("gone");
            Click(&editor.Form, "Button4");
            QCOMPARE(editor.Files()->count(), 0);
        });
        // Checked once the window has closed, so a save on close that brought the file back would
        // be noticed.
        QVERIFY(!std::filesystem::exists(editor.MacroFile("gone")));
    }

    void droppedMacroFilesAndLibrariesAreCopiedIn()
    {
        TEditor editor;
        TTempFolder outside;
        WriteFile(outside.Path() + "single.tmf", HelloLine + "\r\n");
        // The files lie two folders deep, so they are found only if the dropped folder is searched
        // all the way down.
        WriteFile(outside.Path() + "pack/deeper/hook.so", "ELF");
        WriteFile(outside.Path() + "pack/deeper/old.dll", "MZ");
        WriteFile(outside.Path() + "pack/deeper/nested.tmf", HelloLine + "\r\n");
        WriteFile(outside.Path() + "pack/readme.txt", "ignored");
        editor.Run([&] {
            // One drop carries both a single file and a folder.
            Drop(&editor.Form, {QString::fromStdString(outside.Path() + "single.tmf"),
                                QString::fromStdString(outside.Path() + "pack")});
            QVERIFY(editor.File("single") != nullptr);
            QVERIFY(editor.File("nested") != nullptr);
        });
        // The folder structure is not kept: macro files land directly in Macros/, libraries of
        // both kinds in Macros/Files/, and the text file in neither.
        const std::string macros = editor.Folder.Path() + "Macros/";
        QCOMPARE(ReadFile(macros + "Files/hook.so"), std::string("ELF"));
        QCOMPARE(ReadFile(macros + "Files/old.dll"), std::string("MZ"));
        QCOMPARE(ReadFile(macros + "nested.tmf"), HelloLine + "\r\n");
        QVERIFY(!std::filesystem::exists(macros + "readme.txt"));
        QVERIFY(!std::filesystem::exists(macros + "Files/readme.txt"));
        // The originals stay where they were dropped from.
        QVERIFY(std::filesystem::exists(outside.Path() + "pack/deeper/hook.so"));
    }

    void aDroppedFileOverAnExistingOneReplacesItOnlyWhenAllowed()
    {
        // A new editor for each answer puts the old file back before the second pass.
        for (const bool allow : {false, true}) {
            TEditor editor;
            TTempFolder outside;
            WriteFile(editor.MacroFile("same"), "old\r\n");
            WriteFile(outside.Path() + "same.tmf", HelloLine + "\r\n");
            editor.Run([&] {
                // The question opens while the drop is being handled, so its answer has to be
                // queued first.
                OnNextModal([allow](QWidget* box) {
                    auto* question = qobject_cast<QMessageBox*>(box);
                    QVERIFY(question != nullptr);
                    question->button(allow ? QMessageBox::Yes : QMessageBox::No)->click();
                });
                Drop(&editor.Form, {QString::fromStdString(outside.Path() + "same.tmf")});
            });
            // Yes leaves the dropped line in the file, No leaves "old".
            QCOMPARE(ReadFile(editor.MacroFile("same")), allow ? HelloLine + "\r\n" : std::string("old\r\n"));
        }
    }

    void aFileTheEditorCannotReadIsShownAsSuchAndLeftAlone()
    {
        TEditor editor;
        // The length is passed because the text contains zero bytes; without it the string would
        // end after the 12 letters of the name. 12 letters, 4 control bytes and 6 letters make 22.
        const std::string damaged = std::string("TTarvoMacros\0\x02\0\0binary", 22);
        WriteFile(editor.MacroFile("damaged"), damaged);
        WriteFile(editor.MacroFile("fine"), HelloLine + "\r\n");
        editor.Run([&] {
            editor.Select("damaged");
            // isVisibleTo asks whether the label would show within the form, whatever the state of
            // the form itself.
            QVERIFY(Find<QLabel>(&editor.Form, "Unreadable")->isVisibleTo(&editor.Form));
            QVERIFY(!Enabled(&editor.Form, "Button5"));
            QCOMPARE(editor.Rows()->topLevelItemCount(), 0);
            editor.Select("fine");
            QVERIFY(!Find<QLabel>(&editor.Form, "Unreadable")->isVisibleTo(&editor.Form));
            // Going to another file and back, then closing on the damaged one, covers both moments
            // when the window writes: choosing another file and closing. Neither may touch these
            // bytes.
            editor.Select("damaged");
        });
        QCOMPARE(ReadFile(editor.MacroFile("damaged")), damaged);
    }

    void theDialogShowsAMacroAndTakesItsFieldsBack()
    {
        TMacroOptForm dialog;
        // Null stands for no macro yet and gives the starting state, with both boxes ticked and no
        // user text.
        dialog.SetResult(nullptr);
        QVERIFY(Find<QCheckBox>(&dialog, "CheckBox1")->isChecked());
        QVERIFY(Find<QCheckBox>(&dialog, "CheckBox2")->isChecked());
        QVERIFY(Find<QComboBox>(&dialog, "ComboBox2")->currentText().isEmpty());

        TTarvoMacro macro;
        // Chosen so that several fields need special handling: %me as the user, a command in lower
        // case, and a destination the list doesn't offer. The leading 0 means active, the final 1
        // sets StopAction.
        macro.SetParams(Utf8ToWide("0\t\t\t%me\tprivmsg\t*\thi\t3\t4\tSend\t#chan\tyo\t1"));
        dialog.SetResult(&macro);
        // The user %me clears the box and disables the user field, since there is no name to type.
        QVERIFY(!Find<QCheckBox>(&dialog, "CheckBox1")->isChecked());
        QVERIFY(!Find<QComboBox>(&dialog, "ComboBox2")->isEnabled());
        QVERIFY(!Find<QCheckBox>(&dialog, "CheckBox2")->isChecked());
        QCOMPARE(Find<QComboBox>(&dialog, "ComboBox4")->currentIndex(), -1);
        // Accepts untouched, so the result shows what the dialog makes of its own controls.
        QVERIFY(RunModal(dialog, TLeftOpen::Accept, [] {}));
        const TTarvoMacro& result = dialog.Result();
        QVERIFY(result.Dest.empty()); // #chan is not one of the five destinations
        // The command comes back as "Privmsg", the spelling of the dialog, although the macro had
        // "privmsg".
        QVERIFY(result.Command == u"Privmsg" && result.Channel == u"*" && result.StopAction);
        QVERIFY(result.Active && result.MyStt == 3 && result.DestStt == 4);

        // Accepting has hidden the dialog, and the isVisible checks below need it on screen again.
        dialog.show();
        Find<QComboBox>(&dialog, "ComboBox3")->setCurrentText(QStringLiteral("dllhook"));
        QVERIFY(Find<QLineEdit>(&dialog, "EE1")->isVisible());
        QVERIFY(!Find<QComboBox>(&dialog, "ComboBox4")->isVisible());
        Type(&dialog, "EE1", QStringLiteral("hook.so"));
        QVERIFY(RunModal(dialog, TLeftOpen::Accept, [] {}));
        // For dllhook the destination is read from the edit EE1, so a library name is kept
        // although the list doesn't offer it.
        QVERIFY(dialog.Result().Dest == u"hook.so");
        Find<QComboBox>(&dialog, "ComboBox3")->setCurrentText(QStringLiteral("Raw"));
        // Raw keeps no choice of destination. isEnabled works here although the dialog has closed
        // again, because it doesn't depend on visibility.
        QVERIFY(!Find<QComboBox>(&dialog, "ComboBox4")->isEnabled());
    }
};

QTEST_MAIN(MacroEditorTest)
#include "MacroEditorTest.moc"
