#pragma once
// Reads the backup quiz of the sign-up flow off the screen, as a user would.
#include <QLabel>
#include <QList>
#include <QString>

namespace kovra::test {

// The position in the phrase (from 1) of the word the shown quiz step asks for, read off its
// prompt "Select word #N …"; 0 when no prompt is shown.
inline int askedWordPosition(const QList<QLabel*>& shownLabels)
{
    int position = 0;
    for (auto* label : shownLabels) {
        const QString text = label->text();
        if (text.startsWith(QLatin1String("Select word #"))) position = text.mid(13, text.indexOf(' ', 13) - 13).toInt();
    }
    return position;
}

} // namespace kovra::test
