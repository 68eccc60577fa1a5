/*
 * Lets the user pick a text colour by clicking a cell and a background from a box whose entries
 * sit one above the colour numbers. Changing the box repaints the cells; a click stores both
 * numbers and accepts the dialog, after which ColorCodeText turns them into the control code.
 */
#include "ui/FColor.h"

#include "display/CFontColStyle.h"
#include "ui/PaintedIcons.h"
#include "ui/UiHelpers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace ombrel {

namespace {

QColor PaletteColor(int index)
{
    return ToQColor(IRCColor(index));
}

QString IndexCaption(int index)
{
    return QStringLiteral("[%1]").arg(index);
}

// Holds for 0 to 99: 7 gives "07", 12 gives "12". The fixed width keeps a digit in the text that
// follows from being read as part of the colour.
WideString TwoDigits(int value)
{
    return {static_cast<char16_t>(u'0' + value / 10), static_cast<char16_t>(u'0' + value % 10)};
}

} // namespace

TColorForm::TColorForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("文字色の設定"));
    auto* layout = new QVBoxLayout(this);
    FBackground = new QComboBox;
    FBackground->setObjectName(QStringLiteral("Background"));
    FBackground->addItem(QStringLiteral("[デフォルト]"));
    for (int i = 0; i < ColorCount; ++i)
        FBackground->addItem(SwatchIcon(PaletteColor(i)), IndexCaption(i));
    auto* backgroundRow = new QHBoxLayout;
    backgroundRow->addWidget(new QLabel(QStringLiteral("背景色")));
    backgroundRow->addWidget(FBackground, 1);
    layout->addLayout(backgroundRow);
    auto* grid = new QGridLayout;
    for (int i = 0; i < ColorCount; ++i) {
        FCells[i] = new QPushButton(IndexCaption(i));
        FCells[i]->setObjectName(QStringLiteral("Cell%1").arg(i));
        // Otherwise Enter in the dialog could click a cell and so confirm a colour.
        FCells[i]->setAutoDefault(false);
        grid->addWidget(FCells[i], i / 4, i % 4);
        connect(FCells[i], &QPushButton::clicked, this, [this, i] { CellClick(i); });
    }
    layout->addLayout(grid);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    QPushButton* cancel = AddButton(buttons, QStringLiteral("キャンセル"), "Cancel");
    layout->addLayout(buttons);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // Connected only now, because adding the first entry changes the current index and PaintCells
    // would then meet null cells. The first painting is therefore called by hand.
    connect(FBackground, &QComboBox::currentIndexChanged, this, &TColorForm::PaintCells);
    PaintCells();
}

void TColorForm::PaintCells()
{
    // Entry 0 is the default and gives -1; entry 5 gives colour 4.
    const int background = FBackground->currentIndex() - 1;
    const QString fill = background >= 0 ? PaletteColor(background).name() : QStringLiteral("palette(window)");
    for (int i = 0; i < ColorCount; ++i) {
        FCells[i]->setStyleSheet(
            QStringLiteral("QPushButton { color: %1; background-color: %2; }").arg(PaletteColor(i).name(), fill));
    }
}

void TColorForm::CellClick(int index)
{
    FForeColorIndex = index;
    FBackColorIndex = FBackground->currentIndex() - 1;
    accept();
}

WideString TColorForm::ColorCodeText() const
{
    if (FForeColorIndex < 0)
        return {};
    // Foreground 4 on background 1 gives U+0003 and "04,01"; without a background it ends after
    // "04".
    WideString code = WideString(1, ctColor) + TwoDigits(FForeColorIndex);
    if (FBackColorIndex >= 0)
        code += u"," + TwoDigits(FBackColorIndex);
    return code;
}

bool TColorForm::Execute()
{
    return exec() == QDialog::Accepted;
}

} // namespace ombrel
