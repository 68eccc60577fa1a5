#pragma once
// Tells that a newer version is published and asks whether to download it.
#include "text/Strings.h"

#include <QDialog>

class QLabel;

namespace ombrel {

class TUpdateDialog : public QDialog {
    Q_OBJECT
public:
    explicit TUpdateDialog(QWidget* parent = nullptr);

    void SetVersions(const WideString& ownVersion, const WideString& publishedVersion);
    // Runs modally; true for "はい".
    bool Execute();

private:
    QLabel* FOwnVersion;
    QLabel* FPublishedVersion;
};

} // namespace ombrel
