#pragma once
// Rules the server dialogs share, apart from their widgets.
#include "settings/CConnect.h"

#include <utility>
#include <vector>

namespace ombrel {

// Assign leaves a channel's learned code page behind; the dialogs work on copies and must not lose it.
void CopyServerSetting(TIRCConnectServer& dest, const TIRCConnectServer& source);
void CopyServerList(TIRCConnectServerList& dest, const TIRCConnectServerList& source);
void CopyChannelSetting(TIRCConnectChannel& dest, const TIRCConnectChannel& source);

enum class TMoveDirection { Up, Down };
// The row a move swaps Index with: the previous or next one, the last above the first and the first
// below the last.
int MoveTarget(int index, int count, TMoveDirection direction);
// Swaps Rows[Row] with the row MoveTarget names; where the row went, or -1 when nothing moved.
template <class TRow> int MoveRow(std::vector<TRow>& rows, int row, TMoveDirection direction)
{
    const int count = static_cast<int>(rows.size());
    if (row < 0 || row >= count || count < 2)
        return -1;
    const int target = MoveTarget(row, count, direction);
    std::swap(rows[row], rows[target]);
    return target;
}

// A setting's name after "コピーする": the old name with "_" and the smallest free number.
AnsiString CopyName(const TIRCConnectServerList& list, const AnsiString& name);

struct TServerRowButtons {
    bool Replace = false; // "置き換え"
    bool Add = false;     // "追加"
};
// Nothing for an empty host or a host and port already listed; else "追加", and "置き換え" with a row
// selected.
TServerRowButtons ServerRowButtons(const std::vector<TServerAddress>& rows, const AnsiString& host, std::uint16_t port,
                                   bool rowSelected);

// A saved channel after the channel dialog, from what the row held and what the dialog gave back: the
// masks stay, and so does the code page unless the user chose another one (ShownCode is the choice the
// dialog opened with: it offers only automatic, JIS and UTF-8, so a learned Shift_JIS would be lost).
TIRCConnectChannel MergedChannel(const TIRCConnectChannel& row, const TIRCConnectChannel& fromDialog, int shownCode);

} // namespace ombrel
