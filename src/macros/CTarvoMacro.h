#pragma once
// A macro (TTarvoMacro): a rule that answers a matching message with an IRC command, and the macro list
// (TTarvoMacros) one macro file loads into. ".tmf" files are tab-separated text; any other extension is
// the record-stream form of TSongDataArray.
#include "records/CSongList.h"
#include "text/Strings.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ombrel {

class TTarvoMacros;

class TTarvoMacro : public TSongData {
public:
    explicit TTarvoMacro(TTarvoMacros* owner = nullptr) : FOwner(owner) {}

    bool Active = false;
    WideString User;    // sender pattern; "%me" stands for the user's own lines
    WideString Command; // message kind, compared ignoring case
    WideString Channel; // channel or conversation pattern
    WideString MSG;     // message text pattern
    WideString Action;  // "Send", "Raw", "DllHook", a command name or another word
    WideString Dest;    // destination with variables; for "DllHook" the library file
    WideString ActVal;  // text with variables and functions; for "DllHook" the function name
    bool StopAction = false;
    std::int32_t MyStt = 0;   // kept with the macro, used by nothing
    std::int32_t DestStt = 0; // kept with the macro, used by nothing

    TTarvoMacros* Owner() const { return FOwner; }

    // The macro as one line of thirteen tab-separated fields (no line break).
    WideString Params() const;
    void SetParams(std::u16string_view line);

    const char* ClassName() const override { return "TTarvoMacro"; }
    void AssignTo(TSongData* dest) const override;
    // The stream form holds neither Active nor StopAction; both read as false.
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;

private:
    TTarvoMacros* FOwner;
};

class TTarvoMacros : public TSongDataArray {
public:
    // The clock behind %d and the random seed of the file functions; tests replace it.
    using TClock = std::function<std::chrono::system_clock::time_point()>;

    TTarvoMacro* Items(int index) const { return static_cast<TTarvoMacro*>(TSongDataArray::Items(index)); }
    TTarvoMacro* Add() { return static_cast<TTarvoMacro*>(TSongDataArray::Add()); }

    // The macro folder (UTF-8), always with a trailing "/"; data files and libraries are found below it.
    const std::string& MacroDir() const { return FMacroDir; }
    void SetMacroDir(const std::string& dir);
    WideString UserNickName; // %u while the list is evaluated
    TClock Now = [] { return std::chrono::system_clock::now(); };

    // ".tmf" (any letter case) is the text form, anything else the record stream. Loading replaces the items.
    void LoadFromFile(const std::string& fileName);
    void SaveToFile(const std::string& fileName) const;

    // The command lines (CR LF separated) that this list's macros produce for one message line.
    WideString Execute(std::u16string_view kind, std::u16string_view channel, std::u16string_view nick,
                       std::u16string_view myNick, std::u16string_view text);

    const char* ClassName() const override { return "TTarvoMacros"; }

protected:
    void AssignPropertiesTo(TSongDataArray* dest) const override;
    TSongData* CreateItem(int index) override;

private:
    void LoadTextFile(const std::string& fileName);
    void SaveTextFile(const std::string& fileName) const;

    std::string FMacroDir;
};

// True when the file name ends with ".tmf", ignoring letter case.
bool IsMacroFileName(std::string_view fileName);

} // namespace ombrel
