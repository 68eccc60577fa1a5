// Typed text on its way to the session on screen, and the question about lines that start with "/".
#include "sessions/TOmbrelChatServerList.h"
#include "settings/IniFile.h"
#include "shell/FMain.h"
#include "shell/SlashQuestion.h"

namespace ombrel {

void TMainForm::TypeText(int kind, const WideString& text)
{
    if (!FSessions || FSessions->TypeToActive(FSlashMode, kind, text) != TTypedOutcome::toAsk) {
        return;
    }
    if (FSlashQuestion == nullptr) {
        FSlashQuestion = new TSlashQuestion(this);
        connect(FSlashQuestion, &QMessageBox::finished, this, [this] { SlashQuestionAnswered(); });
    }
    // Text typed while the question is open waits with the first; the answer decides for all of it.
    FTypedWaiting.emplace_back(kind, text);
    FSlashQuestion->open();
}

void TMainForm::SlashQuestionAnswered()
{
    std::vector<std::pair<int, WideString>> waiting = std::exchange(FTypedWaiting, {});
    const std::optional<TSlashMode> chosen = FSlashQuestion->Chosen();
    if (!chosen) {
        return;
    }
    FSlashMode = *chosen;
    TIniFile ini(SettingsFileName());
    WriteSlashMode(ini, FSlashMode);
    if (!ini.UpdateFile()) {
        ReportSaveFailure(SettingsFileName(), ini.LastError());
    }
    for (const auto& [kind, text] : waiting) {
        FSessions->TypeToActive(FSlashMode, kind, text);
    }
}

} // namespace ombrel
