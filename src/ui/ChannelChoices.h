#pragma once
// Pieces the join and channel dialogs share: the prefix label before a channel name and the code-page choice.
#include "text/Strings.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QString;

namespace ombrel {

// "#" unless the typed name already starts with a channel prefix.
WideString ChannelPrefixFor(const WideString& typed);
// Keeps Prefix showing ChannelPrefixFor of the name box's text.
void FollowChannelPrefix(QLineEdit* name, QLabel* prefix);

// AutoCaption (0), "JIS(ISO-2022-JP)" (50220) and "UTF-8" (65001).
void FillCodePageChoices(QComboBox* box, const QString& autoCaption);
// The code page of the chosen entry, 0 without one.
int ChosenCodePage(const QComboBox* box);
// Up to 0 the automatic entry, 50220 JIS, anything else UTF-8.
void ChooseCodePage(QComboBox* box, int codePage);

} // namespace ombrel
