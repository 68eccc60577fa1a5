#pragma once
// The saved servers and channels (Servers.ini). Strings are bytes in the host code page (Shift_JIS).
// Passwords never go into the file: they live in the credential store under the section and key they
// would have had. A clear-text value left by an older file is read, and moved to the store at a save
// once the store keeps it for good (a keyring); until then it stays in the file.
#include "records/CSongList.h"
#include "settings/ZIRIRove.h"
#include "text/Strings.h"

#include <cstdint>
#include <vector>

namespace ombrel {

class ICredentials;

// Servers.ini key SaslMechanism: 0 none, 1 PLAIN (account and password), 2 EXTERNAL (client certificate).
enum class TSaslMechanism : std::uint8_t { smNone, smPlain, smExternal };
class TIniFile;
class TIRCConnectServer;
class TIRCConnectServerList;

// What reading Servers.ini found besides the servers.
struct TServersFileReport {
    // Not read at all: not an INI file, or a server count that is no number, below 0 or beyond 1000.
    bool Damaged = false;
    // A count promised entries (servers, channels, addresses, list items) the file does not hold; only
    // the entries it holds were read.
    bool CountsCut = false;
    int ClearTextPasswords = 0;
};

struct TServerAddress {
    AnsiString Host;
    std::uint16_t Port = 0;
    bool operator==(const TServerAddress&) const = default;
};

class TIRCConnectChannel : public TSongData {
public:
    explicit TIRCConnectChannel(TIRCConnectServer* owner = nullptr) : FOwner(owner) {}

    const char* ClassName() const override { return "TIRCConnectChannel"; }
    // Copies everything but Identifer, Codepage and the owner (which code page was learned is copied, so a
    // copy given the learned code page does not save it).
    void AssignTo(TSongData* dest) const override;
    void LoadFromStream(std::istream& stream) override;
    void SaveToStream(std::ostream& stream) const override;

    // The keys of channel C in section Servers<N>.
    void LoadFromIni(const TIniFile& ini, int n, int c, const ICredentials& credentials, TServersFileReport& report);
    // KeptInClear counts the clear-text passwords left in the file because the store could not keep them.
    void SaveToIni(TIniFile& ini, int n, int c, ICredentials& credentials, int* keptInClear = nullptr) const;

    // Nick!User@Host against the channel's masks, then the owning server's; invalid masks match nothing.
    bool IsAutoOP(const AnsiString& nick, const AnsiString& user, const AnsiString& host) const;
    // What a channel without a CodePage key gets: 65001 when the server uses UTF-8, else 50220.
    std::int32_t DefaultCodepage() const;

    TIRCConnectServer* Owner() const { return FOwner; }
    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    const AnsiString& PassWord() const { return FPassWord; }
    void SetPassWord(const AnsiString& value) { FPassWord = value; }
    bool AutoConnect() const { return FAutoConnect; }
    void SetAutoConnect(bool value) { FAutoConnect = value; }
    bool Logged() const { return FLogged; }
    void SetLogged(bool value) { FLogged = value; }
    std::int32_t Identifer() const { return FIdentifer; }
    void SetIdentifer(std::int32_t value) { FIdentifer = value; }
    const AnsiString& DefaultTopic() const { return FDefaultTopic; }
    void SetDefaultTopic(const AnsiString& value) { FDefaultTopic = value; }
    const AnsiString& DefaultMode() const { return FDefaultMode; }
    void SetDefaultMode(const AnsiString& value) { FDefaultMode = value; }
    bool CheckCall() const { return FCheckCall; }
    void SetCheckCall(bool value) { FCheckCall = value; }
    // 0 or less: not known yet. A code page set here (from the file or a dialog) is saved; one learned
    // from the joined channel is used but not saved.
    std::int32_t Codepage() const { return FCodepage; }
    void SetCodepage(std::int32_t value)
    {
        FCodepage = value;
        FCodepageSet = true;
    }
    void LearnCodepage(std::int32_t value) { FCodepage = FLearnedCodepage = value; }
    bool CodepageLearned() const { return FLearnedCodepage > 0 && FCodepage == FLearnedCodepage; }
    const std::vector<AnsiString>& AutoOP() const { return FAutoOP; }
    void SetAutoOP(std::vector<AnsiString> value) { FAutoOP = std::move(value); }

private:
    bool CodepageToSave(bool inFile) const;

    TIRCConnectServer* FOwner;
    AnsiString FName;
    AnsiString FPassWord;
    bool FAutoConnect = false;
    bool FLogged = false;
    std::int32_t FIdentifer = 0;
    AnsiString FDefaultTopic;
    AnsiString FDefaultMode;
    bool FCheckCall = false;
    std::int32_t FCodepage = 0;
    std::int32_t FLearnedCodepage = 0;
    bool FCodepageSet = false; // by SetCodepage or a CodePage key in the file
    std::vector<AnsiString> FAutoOP;
};

class TIRCConnectServer : public TSongDataArray {
public:
    explicit TIRCConnectServer(TIRCConnectServerList* owner = nullptr) : FOwner(owner) {}

    const char* ClassName() const override { return "TIRCConnectServer"; }
    TIRCConnectChannel* Items(int index) const
    {
        return static_cast<TIRCConnectChannel*>(TSongDataArray::Items(index));
    }
    TIRCConnectChannel* Add() { return static_cast<TIRCConnectChannel*>(TSongDataArray::Add()); }

    // Section Servers<N>; loading adds the channels to those already held.
    void LoadFromIni(const TIniFile& ini, int n, const ICredentials& credentials, TServersFileReport& report);
    void SaveToIni(TIniFile& ini, int n, ICredentials& credentials, int* keptInClear = nullptr) const;

    // The first channel whose name equals ChannelName ignoring the case of ASCII letters.
    TIRCConnectChannel* FindChannel(const AnsiString& channelName) const;
    int IndexOfChannel(const AnsiString& channelName) const;

    void AddServer(const AnsiString& host, std::uint16_t port) { FServers.push_back({host, port}); }
    // An empty host and port 0 when the index is out of range.
    TServerAddress GetServer(int index) const;

    // This server's position in its owner list; -1 without an owner or when not in it.
    int Index() const;

    TIRCConnectServerList* Owner() const { return FOwner; }
    const AnsiString& Name() const { return FName; }
    void SetName(const AnsiString& value) { FName = value; }
    const AnsiString& UserName() const { return FUserName; }
    void SetUserName(const AnsiString& value) { FUserName = value; }
    const AnsiString& RealName() const { return FRealName; }
    void SetRealName(const AnsiString& value) { FRealName = value; }
    const AnsiString& Password() const { return FPassword; }
    void SetPassword(const AnsiString& value) { FPassword = value; }
    const std::vector<TServerAddress>& Servers() const { return FServers; }
    void SetServers(std::vector<TServerAddress> value) { FServers = std::move(value); }
    // Sorted ignoring case; a name equal to one held, ignoring case, is dropped.
    const std::vector<AnsiString>& UseMacros() const { return FUseMacros; }
    void SetUseMacros(const std::vector<AnsiString>& value);
    void AddUseMacro(const AnsiString& fileName);
    const AnsiString& Server() const { return FServer; }
    void SetServer(const AnsiString& value) { FServer = value; }
    std::uint16_t Port() const { return FPort; }
    void SetPort(std::uint16_t value) { FPort = value; }
    const AnsiString& Handle() const { return FHandle; }
    void SetHandle(const AnsiString& value) { FHandle = value; }
    TSameNameType SameNameType() const { return FSameNameType; }
    void SetSameNameType(TSameNameType value) { FSameNameType = value; }
    bool UseUTF8() const { return FUseUTF8; }
    void SetUseUTF8(bool value) { FUseUTF8 = value; }
    bool AutoConnect() const { return FAutoConnect; }
    void SetAutoConnect(bool value) { FAutoConnect = value; }
    const AnsiString& OutMessage() const { return FOutMessage; }
    void SetOutMessage(const AnsiString& value) { FOutMessage = value; }
    bool HiddenMode() const { return FHiddenMode; }
    void SetHiddenMode(bool value) { FHiddenMode = value; }
    const AnsiString& LoginCommand() const { return FLoginCommand; }
    void SetLoginCommand(const AnsiString& value) { FLoginCommand = value; }
    const std::vector<AnsiString>& AutoOP() const { return FAutoOP; }
    void SetAutoOP(std::vector<AnsiString> value) { FAutoOP = std::move(value); }
    // Encrypted link: a certificate the user trusts by its SHA-256 fingerprint although it failed the
    // checks, and a client certificate file (PEM, certificate and key) for login by certificate.
    bool UseTLS() const { return FUseTLS; }
    void SetUseTLS(bool value) { FUseTLS = value; }
    const AnsiString& TrustedFingerprint() const { return FTrustedFingerprint; }
    void SetTrustedFingerprint(const AnsiString& value) { FTrustedFingerprint = value; }
    const AnsiString& ClientCertificate() const { return FClientCertificate; }
    void SetClientCertificate(const AnsiString& value) { FClientCertificate = value; }
    // SASL login; the password lives in the credential store like the server password.
    TSaslMechanism SaslMechanism() const { return FSaslMechanism; }
    void SetSaslMechanism(TSaslMechanism value) { FSaslMechanism = value; }
    const AnsiString& SaslAccount() const { return FSaslAccount; }
    void SetSaslAccount(const AnsiString& value) { FSaslAccount = value; }
    const AnsiString& SaslPassword() const { return FSaslPassword; }
    void SetSaslPassword(const AnsiString& value) { FSaslPassword = value; }
    // After a refused SASL login: disconnect (true) or go on without login.
    bool SaslFailDisconnect() const { return FSaslFailDisconnect; }
    void SetSaslFailDisconnect(bool value) { FSaslFailDisconnect = value; }

protected:
    void AssignPropertiesTo(TSongDataArray* dest) const override;
    TSongData* CreateItem(int index) override { return StoreNewItem<TIRCConnectChannel>(index, this); }

private:
    TIRCConnectServerList* FOwner;
    AnsiString FName;
    AnsiString FUserName;
    AnsiString FRealName;
    AnsiString FPassword;
    std::vector<TServerAddress> FServers;
    std::vector<AnsiString> FUseMacros;
    AnsiString FServer;
    std::uint16_t FPort = 0;
    AnsiString FHandle;
    TSameNameType FSameNameType = TSameNameType::sntFirstConfirm;
    bool FUseUTF8 = false;
    bool FAutoConnect = false;
    AnsiString FOutMessage;
    bool FUseTLS = false;
    AnsiString FTrustedFingerprint;
    AnsiString FClientCertificate;
    TSaslMechanism FSaslMechanism = TSaslMechanism::smNone;
    AnsiString FSaslAccount;
    AnsiString FSaslPassword;
    bool FSaslFailDisconnect = false;
    bool FHiddenMode = false;
    AnsiString FLoginCommand;
    std::vector<AnsiString> FAutoOP;
};

class TIRCConnectServerList : public TSongDataArray {
public:
    const char* ClassName() const override { return "TIRCConnectServerList"; }
    TIRCConnectServer* Items(int index) const { return static_cast<TIRCConnectServer*>(TSongDataArray::Items(index)); }
    TIRCConnectServer* Add() { return static_cast<TIRCConnectServer*>(TSongDataArray::Add()); }

    // Replaces the list with the servers of the file (none when it is damaged); names are made unique
    // ignoring case. A server is read only when its section is there, a channel only when its name is.
    TServersFileReport LoadFromIni(const std::string& fileName, const ICredentials& credentials);
    // Writes the list over the file's keys, leaving other keys as they are (clear-text passwords are
    // removed once the store keeps them). False when the file cannot be written; Error then says why.
    bool SaveToIni(const std::string& fileName, ICredentials& credentials, std::string* error = nullptr,
                   int* keptInClear = nullptr) const;

    // The first server whose name equals Name exactly, or -1.
    int IndexOfName(const AnsiString& name) const;

protected:
    void AssignPropertiesTo(TSongDataArray*) const override {}
    TSongData* CreateItem(int index) override { return StoreNewItem<TIRCConnectServer>(index, this); }
};

// Servers.ini as the program start reads it: a damaged file is kept as a broken copy and the start goes on
// as a first start; counts the file cannot back and clear-text passwords that no keyring could take
// (they are moved at once when one can) become start notices.
void LoadServersAtStart(TIRCConnectServerList& list, const std::string& fileName, ICredentials& credentials);

} // namespace ombrel
