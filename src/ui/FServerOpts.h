#pragma once
// The list of saved servers: create (through the setup wizard), edit, copy, delete and reorder. Works on
// its own copy (Setting), which the caller takes over after true.
#include "settings/ServerSettingRules.h"

#include <QDialog>
#include <vector>

class QPushButton;
class QTreeWidget;

namespace ombrel {

class TServerSetupForm;
class TStartConnectForm;

class TServerOptForm : public QDialog {
    Q_OBJECT
public:
    // The wizard and the setting dialog are the program's own, not owned.
    TServerOptForm(TStartConnectForm* wizard, TServerSetupForm* setupForm, QWidget* parent = nullptr);

    const TIRCConnectServerList& Setting() const { return FSetting; }
    TIRCConnectServerList& Setting() { return FSetting; }
    // Copies Value in and shows one row per setting; set ConnectedSettings first.
    void SetSetting(const TIRCConnectServerList& value);
    // Names of the settings whose sessions are connected: they cannot be deleted or renamed.
    const std::vector<AnsiString>& ConnectedSettings() const { return FConnectedSettings; }
    void SetConnectedSettings(std::vector<AnsiString> names);

    // Modal; true on "OK".
    bool Execute();

private:
    void ShowRows(int selected);
    int SelectedRow() const;
    bool IsConnected(int index) const;
    void CreateSetting();
    void EditSetting();
    void CopySetting();
    void DeleteSetting();
    void MoveSetting(TMoveDirection direction);
    void UpdateButtons();

    TStartConnectForm* FWizard;
    TServerSetupForm* FSetupForm;
    TIRCConnectServerList FSetting;
    std::vector<AnsiString> FConnectedSettings;
    // Connected state per row, moved along with its setting.
    std::vector<bool> FConnected;

    QTreeWidget* FRows;
    QPushButton* FEdit;
    QPushButton* FCopy;
    QPushButton* FDelete;
    QPushButton* FUp;
    QPushButton* FDown;
};

} // namespace ombrel
