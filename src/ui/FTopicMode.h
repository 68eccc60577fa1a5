#pragma once
// The channel dialog: topic, modes and the saved settings of one channel, for a joined channel and for a
// channel entry of the server settings. The caller reads the properties after "OK" and sends or stores.
#include "irc/ZavAVE.h"
#include "text/Strings.h"

#include <QDialog>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTabWidget;
class QToolButton;

namespace ombrel {

class TIRCConnectChannel;

// The mode page's controls. PublicLevel: 0 everyone, 1 "p", 2 "s".
struct TModeSettings {
    int PublicLevel = 0;
    bool InviteOnly = false;        // i
    bool NoOutsideMessages = false; // n
    bool TopicByOpsOnly = false;    // t
    bool Moderated = false;         // m
    bool HasLimit = false;          // l
    int Limit = 0;
    bool HasKey = false; // k
    WideString Key;
    bool operator==(const TModeSettings&) const = default;
};

// The first token of a mode text and what follows it.
WideString ModeToken(const WideString& modeText);
WideString ModeRemainder(const WideString& modeText);

struct TModeArguments {
    WideString Key;
    int Limit = -1; // -1 when none or not a number
};
// The key and limit a mode text names; LimitTicked stands for "参加者の上限：" when the token has no "k".
TModeArguments ModeArgumentsOf(const WideString& modeText, bool limitTicked);

// The controls for a mode text: the letters of its first token, the limit and key from its arguments.
TModeSettings ModeSettingsOf(const WideString& modeText);
// The mode text for the controls, without "+": letters (p/s, i, n, t, m, l, k), then the limit and the key.
WideString ModeTextOf(const TModeSettings& settings);

// A saved default mode (letters only) with the saved key added as "k" and its argument.
WideString SavedModeText(const WideString& defaultMode, const WideString& key);

// Bytes the topic takes on the wire: UTF-8 for code page 65001 (or 0 on a UTF-8 server), JIS otherwise.
int TopicByteCount(const WideString& topic, int asciiCode, bool useUTF8);

class TTopicModeDialog : public QDialog {
    Q_OBJECT
public:
    explicit TTopicModeDialog(QWidget* parent = nullptr);
    ~TTopicModeDialog() override;

    WideString Topic() const;
    void SetTopic(const WideString& value);
    // The first token of the mode text; writing takes a whole mode text.
    WideString Mode() const;
    void SetMode(const WideString& value);
    // The mode text after its first token.
    WideString Key() const;
    // The dialog's own mode object, set from the whole mode text.
    TIRCChannelMode& Modes();
    void SetModes(const TIRCChannelMode& value);
    WideString PassWord() const;
    int UserLimit() const;
    WideString ServerName() const;
    void SetServerName(const WideString& value);
    WideString Channel() const;
    void SetChannel(const WideString& value);
    bool ChannelNameEditable() const { return FChannelNameEditable; }
    void SetChannelNameEditable(bool value);
    bool HasOp() const { return FHasOp; }
    void SetHasOp(bool value);
    bool UseUTF8() const { return FUseUTF8; }
    void SetUseUTF8(bool value);
    // 0, 50220 or 65001.
    int AsciiCode() const;
    void SetAsciiCode(int value);
    // The server's longest topic in bytes (its TOPICLEN), 0 for no limit: a longer topic is refused, with
    // the limit shown next to the size. For one Execute only.
    void SetTopicLimit(int bytes);
    // A joined channel keeps its code page.
    bool Connecting() const;
    void SetConnecting(bool value);
    bool SaveLog() const;
    void SetSaveLog(bool value);
    bool GetCallInfo() const;
    void SetGetCallInfo(bool value);
    bool AutoConnect() const;
    void SetAutoConnect(bool value);
    // "チャンネルを登録する" ticked, and whether it is offered.
    bool Resisted() const;
    void SetResisted(bool value);
    bool CanDelete() const;
    void SetCanDelete(bool value);

    // Modal; true when closed with "OK".
    bool Execute();
    void SaveTo(TIRCConnectChannel& channel) const;
    // The saved values SaveTo writes, with the saved key shown in the mode text: SaveTo takes the key from
    // there, so a saved channel edited and confirmed keeps its key.
    void LoadFrom(const TIRCConnectChannel& channel);

private:
    QWidget* NewBasicPage();
    QWidget* NewModePage();
    QCheckBox* AddModeBox(const QString& caption, const char* objectName);
    void ShowModeSettings(const TModeSettings& settings);
    TModeSettings ShownModeSettings() const;
    void ModeTextEdited();
    void ModeControlsChanged();
    bool TopicLocked() const;
    void UpdateTopicSize();
    void ApplyHasOp();

    std::unique_ptr<TIRCChannelMode> FModes;
    bool FHasOp = true;
    bool FUseUTF8 = false;
    bool FChannelNameEditable = false;
    bool FShowingMode = false;
    int FTopicLimit = 0;

    QLabel* FServerName;
    QLabel* FChannelLabel;
    QLineEdit* FChannelEdit;
    QTabWidget* FPages;
    QLineEdit* FTopic;
    QLabel* FTopicSize;
    QPushButton* FConfirm = nullptr;
    QLineEdit* FModeText;
    QToolButton* FModeButton;
    QCheckBox* FResisted;
    QGroupBox* FChannelSettings;
    QCheckBox* FAutoConnect;
    QCheckBox* FSaveLog;
    QCheckBox* FGetCallInfo;
    QComboBox* FPublicLevel;
    QCheckBox* FInviteOnly;
    QCheckBox* FNoOutside;
    QCheckBox* FTopicByOps;
    QCheckBox* FModerated;
    QCheckBox* FHasLimit;
    QSpinBox* FLimit;
    QCheckBox* FHasKey;
    QLineEdit* FKey;
    QComboBox* FCodes;
};

} // namespace ombrel
