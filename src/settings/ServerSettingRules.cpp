/*
 * Copies server and channel settings, and works out list moves, copy names and button states for
 * the dialogs. The three copy functions build on Assign and then carry the code pages over
 * separately, so that step has to come second. The remaining functions compute a result from their
 * arguments and change none of them.
 */
#include "settings/ServerSettingRules.h"

#include "settings/FSetuzokuRules.h"

#include <algorithm>

namespace ombrel {

void CopyChannelSetting(TIRCConnectChannel& dest, const TIRCConnectChannel& source)
{
    dest.Assign(&source);
    dest.SetCodepage(source.Codepage());
}

void CopyServerSetting(TIRCConnectServer& dest, const TIRCConnectServer& source)
{
    dest.Assign(&source);
    // Channels are paired by position, and the loop stops at the shorter of the two lists.
    for (int c = 0; c < source.Count() && c < dest.Count(); ++c)
        dest.Items(c)->SetCodepage(source.Items(c)->Codepage());
}

void CopyServerList(TIRCConnectServerList& dest, const TIRCConnectServerList& source)
{
    dest.Clear();
    for (int i = 0; i < source.Count(); ++i)
        CopyServerSetting(*dest.Add(), *source.Items(i));
}

int MoveTarget(int index, int count, TMoveDirection direction)
{
    // With three rows, Up from 0 gives 2 and Down from 2 gives 0. An empty list has no valid
    // target, which MoveRow rules out beforehand.
    if (direction == TMoveDirection::Up)
        return index == 0 ? count - 1 : index - 1;
    return index == count - 1 ? 0 : index + 1;
}

AnsiString CopyName(const TIRCConnectServerList& list, const AnsiString& name)
{
    return NumberedName(name, [&](const AnsiString& candidate) { return list.IndexOfName(candidate) >= 0; });
}

TServerRowButtons ServerRowButtons(const std::vector<TServerAddress>& rows, const AnsiString& host, std::uint16_t port,
                                   bool rowSelected)
{
    const TServerAddress wanted{host, port};
    if (host.empty() || std::find(rows.begin(), rows.end(), wanted) != rows.end())
        return {};
    return {rowSelected, true};
}

TIRCConnectChannel MergedChannel(const TIRCConnectChannel& row, const TIRCConnectChannel& fromDialog, int shownCode)
{
    // Starting from a full copy of the row keeps whatever the setters below don't touch.
    TIRCConnectChannel merged(row.Owner());
    CopyChannelSetting(merged, row);
    merged.SetName(fromDialog.Name());
    merged.SetAutoConnect(fromDialog.AutoConnect());
    merged.SetLogged(fromDialog.Logged());
    merged.SetDefaultTopic(fromDialog.DefaultTopic());
    merged.SetDefaultMode(fromDialog.DefaultMode());
    merged.SetCheckCall(fromDialog.CheckCall());
    merged.SetPassWord(fromDialog.PassWord());
    // If the dialog opened on automatic and comes back with automatic, the row's own code page
    // stays, even a learned one.
    if (fromDialog.Codepage() != shownCode)
        merged.SetCodepage(fromDialog.Codepage());
    return merged;
}

} // namespace ombrel
