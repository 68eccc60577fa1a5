#pragma once
// The IRC colour picker: sixteen cells in their text colours on a chosen background; a click on a cell
// confirms.
#include "text/Strings.h"

#include <QDialog>
#include <array>

class QComboBox;
class QPushButton;

namespace ombrel {

class TColorForm : public QDialog {
    Q_OBJECT
public:
    static constexpr int ColorCount = 16;

    explicit TColorForm(QWidget* parent = nullptr);

    // 0 to 15; -1 before a cell was clicked.
    int ForeColorIndex() const { return FForeColorIndex; }
    // 0 to 15, or -1 for "[デフォルト]" (no background).
    int BackColorIndex() const { return FBackColorIndex; }
    // The control code for the choice: U+0003, the foreground as two digits, and "," with the background
    // as two digits when there is one.
    WideString ColorCodeText() const;

    // Modal; true when closed with a cell click.
    bool Execute();

    QPushButton* Cell(int index) const { return FCells[index]; }
    QComboBox* BackgroundList() const { return FBackground; }

private:
    void PaintCells();
    void CellClick(int index);

    QComboBox* FBackground;
    std::array<QPushButton*, ColorCount> FCells{};
    int FForeColorIndex = -1;
    int FBackColorIndex = -1;
};

} // namespace ombrel
