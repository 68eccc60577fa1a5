#pragma once
// The macro dialog: edits one macro's condition and action.
#include "macros/CTarvoMacro.h"

#include <QDialog>
#include <string>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace ombrel {

class TMacroOptForm : public QDialog {
    Q_OBJECT
public:
    explicit TMacroOptForm(QWidget* parent = nullptr);

    const TTarvoMacro& Result() const { return FResult; }
    // Copies Macro into the dialog and shows its fields; null starts from an empty macro.
    void SetResult(const TTarvoMacro* macro);
    // The macro folder; the library list shows its "Files/" subfolder.
    void SetMacroPath(const std::string& folder) { FMacroPath = folder; }

    // Runs modally; true for "OK", with Result holding the fields shown.
    bool Execute();

private:
    void LayOutForAction();
    void ChooseLibrary();
    void TakeFields();

    TTarvoMacro FResult;
    std::string FMacroPath;

    QComboBox* FUser;
    QCheckBox* FCommandOn;
    QComboBox* FCommand;
    QCheckBox* FChannelOn;
    QLineEdit* FChannel;
    QLineEdit* FMSG;
    QComboBox* FAction;
    QLineEdit* FActVal;
    QLabel* FDestLabel;
    QComboBox* FDest;
    QLabel* FLibraryLabel;
    QLineEdit* FLibrary;
    QPushButton* FLibraryBrowse;
    QCheckBox* FStopAction;
};

// Library files a macro may hook: ".so", and ".dll" as older macro files name them (ignoring case).
bool IsMacroLibraryName(const QString& fileName);

} // namespace ombrel
