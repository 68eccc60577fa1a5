/*
 * Shows the saved server settings as a list and applies create, edit, copy, delete and move to
 * FSetting, a private copy that the caller reads back after Execute returned true.
 * SetConnectedSettings has to run before SetSetting, which turns those names into the FConnected
 * flags. The editing methods change FSetting, keep FConnected matched to it by index and finish in
 * ShowRows, which rebuilds the rows and refreshes the buttons. New settings come from the borrowed
 * wizard, which works on FSetting for the length of one call.
 */
#include "ui/FServerOpts.h"

#include "ui/AnsiText.h"
#include "ui/FServerConfirm.h"
#include "ui/FSetuzoku.h"
#include "ui/PaintedIcons.h"

#include <QHBoxLayout>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>

namespace ombrel {
namespace {

// The first image for a setting that is not connected, the second for a connected one.
QIcon StateIcon(bool connected)
{
    return CircleIcon(connected ? QColor(40, 170, 60) : QColor(200, 200, 200));
}

// Exchanges contents through a temporary: both list entries stay at their index and only what they
// hold changes places.
void SwapSettings(TIRCConnectServer& a, TIRCConnectServer& b)
{
    TIRCConnectServer held;
    CopyServerSetting(held, a);
    CopyServerSetting(a, b);
    CopyServerSetting(b, held);
}

} // namespace

TServerOptForm::TServerOptForm(TStartConnectForm* wizard, TServerSetupForm* setupForm, QWidget* parent)
    : QDialog(parent), FWizard(wizard), FSetupForm(setupForm)
{
    setWindowTitle(QStringLiteral("サーバーの設定"));
    auto* layout = new QHBoxLayout(this);
    FRows = new QTreeWidget;
    FRows->setObjectName(QStringLiteral("ListView1"));
    FRows->setHeaderHidden(true);
    FRows->setRootIsDecorated(false);
    FRows->setSelectionMode(QAbstractItemView::SingleSelection);
    layout->addWidget(FRows, 1);
    auto* buttons = new QVBoxLayout;
    QPushButton* create = AddButton(buttons, QStringLiteral("新しく作る"), "New");
    FEdit = AddButton(buttons, QStringLiteral("変更する"), "Edit");
    FCopy = AddButton(buttons, QStringLiteral("コピーする"), "Copy");
    FDelete = AddButton(buttons, QStringLiteral("削除する"), "Delete");
    FUp = AddButton(buttons, QStringLiteral("↑"), "Up");
    FDown = AddButton(buttons, QStringLiteral("↓"), "Down");
    buttons->addStretch();
    QPushButton* ok = AddButton(buttons, QStringLiteral("OK"), "OK");
    ok->setDefault(true);
    QPushButton* cancel = AddButton(buttons, QStringLiteral("キャンセル"), "Cancel");
    layout->addLayout(buttons);
    connect(create, &QPushButton::clicked, this, &TServerOptForm::CreateSetting);
    connect(FEdit, &QPushButton::clicked, this, &TServerOptForm::EditSetting);
    connect(FRows, &QTreeWidget::itemDoubleClicked, this, &TServerOptForm::EditSetting);
    connect(FCopy, &QPushButton::clicked, this, &TServerOptForm::CopySetting);
    connect(FDelete, &QPushButton::clicked, this, &TServerOptForm::DeleteSetting);
    connect(FUp, &QPushButton::clicked, this, [this] { MoveSetting(TMoveDirection::Up); });
    connect(FDown, &QPushButton::clicked, this, [this] { MoveSetting(TMoveDirection::Down); });
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(FRows, &QTreeWidget::itemSelectionChanged, this, &TServerOptForm::UpdateButtons);
    resize(380, 300);
    // Runs after the buttons exist, because it ends in UpdateButtons, which disables those that
    // need a row.
    ShowRows(-1);
}

void TServerOptForm::SetConnectedSettings(std::vector<AnsiString> names)
{
    // SetSetting looks names up with a binary search, which needs this order.
    std::sort(names.begin(), names.end());
    FConnectedSettings = std::move(names);
}

void TServerOptForm::SetSetting(const TIRCConnectServerList& value)
{
    CopyServerList(FSetting, value);
    // The flags are matched by name only here; later operations carry them along by index.
    FConnected.clear();
    for (int i = 0; i < FSetting.Count(); ++i)
        FConnected.push_back(
            std::binary_search(FConnectedSettings.begin(), FConnectedSettings.end(), FSetting.Items(i)->Name()));
    ShowRows(-1);
}

bool TServerOptForm::Execute()
{
    return exec() == QDialog::Accepted;
}

void TServerOptForm::ShowRows(int selected)
{
    // Refilling would report selection changes from a half-built list, so signals are held back
    // and UpdateButtons is called once at the end.
    const QSignalBlocker blocker(FRows);
    FRows->clear();
    for (int i = 0; i < FSetting.Count(); ++i) {
        auto* row = new QTreeWidgetItem(FRows, {FromAnsi(FSetting.Items(i)->Name())});
        row->setIcon(0, StateIcon(IsConnected(i)));
        row->setData(0, Qt::UserRole, IsConnected(i));
    }
    // An index without a row, such as -1, yields null and leaves nothing selected.
    if (QTreeWidgetItem* row = FRows->topLevelItem(selected)) {
        FRows->setCurrentItem(row);
        row->setSelected(true);
    }
    UpdateButtons();
}

int TServerOptForm::SelectedRow() const
{
    // The member hides the free function of the same name, hence the namespace.
    QTreeWidgetItem* row = ombrel::SelectedRow(FRows);
    return row ? FRows->indexOfTopLevelItem(row) : -1;
}

bool TServerOptForm::IsConnected(int index) const
{
    return index >= 0 && index < static_cast<int>(FConnected.size()) && FConnected[index];
}

void TServerOptForm::CreateSetting()
{
    TIRCConnectServerList* source = FWizard->Source();
    // The wizard adds its result straight to its source list, so it is lent FSetting and gets its
    // former list back even after a cancel.
    FWizard->SetSource(&FSetting);
    FWizard->Reset();
    const bool created = FWizard->Execute();
    FWizard->SetSource(source);
    if (!created)
        return;
    // Gives the added setting a false flag. With three settings before, flag 3 is new and row 3
    // becomes selected.
    FConnected.resize(FSetting.Count(), false);
    ShowRows(FSetting.Count() - 1);
}

void TServerOptForm::EditSetting()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    TIRCConnectServer& setting = *FSetting.Items(row);
    FSetupForm->SetResult(&setting);
    FSetupForm->SetCanChangeName(!IsConnected(row));
    if (!FSetupForm->Execute())
        return;
    // Names must differ between rows: a result whose name another row already holds is dropped and
    // the setting stays as it was.
    const AnsiString& name = FSetupForm->Result().Name();
    for (int i = 0; i < FSetting.Count(); ++i)
        if (i != row && FSetting.Items(i)->Name() == name)
            return;
    CopyServerSetting(setting, FSetupForm->Result());
    ShowRows(row);
}

void TServerOptForm::CopySetting()
{
    const int row = SelectedRow();
    if (row < 0)
        return;
    const AnsiString name = CopyName(FSetting, FSetting.Items(row)->Name());
    TIRCConnectServer* copy = FSetting.Add();
    CopyServerSetting(*copy, *FSetting.Items(row));
    // Set after the copying, which would otherwise bring the source's name along.
    copy->SetName(name);
    FConnected.push_back(false);
    ShowRows(FSetting.Count() - 1);
}

void TServerOptForm::DeleteSetting()
{
    const int row = SelectedRow();
    if (row < 0 || IsConnected(row))
        return;
    FSetting.Delete(row);
    // Without this, the flags of the rows below would belong to the wrong settings.
    FConnected.erase(FConnected.begin() + row);
    ShowRows(-1);
}

void TServerOptForm::MoveSetting(TMoveDirection direction)
{
    const int row = SelectedRow();
    if (row < 0 || FSetting.Count() < 2)
        return;
    const int target = MoveTarget(row, FSetting.Count(), direction);
    SwapSettings(*FSetting.Items(row), *FSetting.Items(target));
    // Elements of vector<bool> are proxy objects, so the vector's own static swap exchanges the
    // two flags.
    std::vector<bool>::swap(FConnected[row], FConnected[target]);
    ShowRows(target);
}

void TServerOptForm::UpdateButtons()
{
    const bool selected = SelectedRow() >= 0;
    FEdit->setEnabled(selected);
    FCopy->setEnabled(selected);
    FDelete->setEnabled(selected);
    FUp->setEnabled(selected && FSetting.Count() >= 2);
    FDown->setEnabled(selected && FSetting.Count() >= 2);
}

} // namespace ombrel
