/*
 * Copies, stores and hands out queued texts. A derived AssignTo calls its base first and then adds
 * its own field. The stream form has no field names, so loading and saving must keep the same
 * fields in the same order.
 */
#include "sessions/CSpTalk.h"

namespace ombrel {

void TExtMessage::AssignTo(TSongData* dest) const
{
    auto* message = dynamic_cast<TExtMessage*>(dest);
    if (!message) {
        TSongData::AssignTo(dest);
        return;
    }
    message->FDest = FDest;
    message->FMessage = FMessage;
}

void TExtMessage::LoadFromStream(std::istream& stream)
{
    FDest = StreamIO::ReadShortString(stream);
    FMessage = StreamIO::ReadShortString(stream);
}

void TExtMessage::SaveToStream(std::ostream& stream) const
{
    StreamIO::WriteShortString(stream, FDest);
    StreamIO::WriteShortString(stream, FMessage);
}

AnsiString TExtMessageList::TakeMessage(const AnsiString& dest)
{
    for (int i = 0; i < Count(); ++i) {
        if (Items(i)->Dest() != dest)
            continue;
        // Message() refers into the record, so the text is copied before Delete takes the record
        // out.
        AnsiString message = Items(i)->Message();
        Delete(i);
        return message;
    }
    return {};
}

void TDexMessage::AssignTo(TSongData* dest) const
{
    TExtMessage::AssignTo(dest);
    if (auto* message = dynamic_cast<TDexMessage*>(dest))
        message->FID = FID;
}

void TDexMessage::LoadFromStream(std::istream& stream)
{
    FID = StreamIO::ReadInt32(stream);
}

void TDexMessage::SaveToStream(std::ostream& stream) const
{
    StreamIO::WriteInt32(stream, FID);
}

} // namespace ombrel
