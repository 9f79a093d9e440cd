/*
 * Turns a secret recovery phrase into words to show, a clipboard copy and a quiz on its words.
 * Both models hold the phrase as a SecretString and decode it again for each use, with phraseWords
 * as the shared split. The quiz is drawn at construction, then each right pick moves it on by one
 * until the confirmed callback runs. State is updated before changed() is emitted, so a listener
 * reads the new values.
 */
#include "Views/Onboarding/SeedModels.hpp"

#include <QPointer>

#include "Session/AuthSession.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "Kit/SecretClipboard.hpp"
#include "Kit/SecretText.hpp"

namespace kovra {

QStringList phraseWords(const SecretString& phrase)
{
    auto text = phrase.reveal();
    QString whole = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    // Doubled or trailing spaces must not shift the word positions: "a  b " gives two words.
    QStringList words = whole.split(u' ', Qt::SkipEmptyParts);
    SecretText::wipe(whole);
    return words;
}

BackupSeedModel::BackupSeedModel(AuthHost& host, SecretString mnemonic, std::function<void()> onBack,
                                 std::function<void()> onDone, QObject* parent)
    : QObject(parent), host_(host), mnemonic_(std::move(mnemonic)), onBack_(std::move(onBack)), onDone_(std::move(onDone))
{
}

void BackupSeedModel::reveal()
{
    // Repeated calls emit nothing, and no call hides the words again.
    if (revealed_) return;
    revealed_ = true;
    emit changed();
}

QStringList BackupSeedModel::words() const
{
    return revealed_ ? phraseWords(mnemonic_) : QStringList();
}

void BackupSeedModel::copy()
{
    auto text = mnemonic_.reveal();
    QString phrase = QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
    SecretClipboard::copy(phrase);
    SecretText::wipe(phrase);
    host_.showAlert(QStringLiteral("Copied"), QStringLiteral("Recovery phrase copied to your clipboard."));
}

ConfirmSeedModel::ConfirmSeedModel(SecretString mnemonic, std::function<void()> onBack,
                                   std::function<void()> onConfirmed, QObject* parent)
    : QObject(parent), mnemonic_(std::move(mnemonic)), onBack_(std::move(onBack)), onConfirmed_(std::move(onConfirmed))
{
    for (const auto& drawn : AuthSession::confirmationQuestions(mnemonic_)) {
        Question question{drawn.position, {}};
        for (const auto& choice : drawn.choices) {
            auto text = choice.reveal();
            question.choices.append(QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())));
        }
        questions_.push_back(std::move(question));
    }
}

ConfirmSeedModel::~ConfirmSeedModel()
{
    // The choices stay decoded as plain strings from construction on, so they are overwritten
    // here.
    for (auto& question : questions_) SecretText::wipe(question.choices);
}

void ConfirmSeedModel::setQuestions(std::vector<Question> questions)
{
    // The phrase stays the same, and pick() checks against it, so the positions given here must
    // fit it.
    questions_ = std::move(questions);
    current_ = 0;
    error_.reset();
    emit changed();
}

const ConfirmSeedModel::Question* ConfirmSeedModel::question() const
{
    // Null for an empty quiz too. The pointer leads into questions_, so setQuestions() makes it
    // stale.
    return current_ < static_cast<int>(questions_.size()) ? &questions_[static_cast<std::size_t>(current_)] : nullptr;
}

QString ConfirmSeedModel::prompt() const
{
    auto* q = question();
    return q ? QStringLiteral("Select word #%1 from your seed phrase.").arg(q->position) : QString();
}

QString ConfirmSeedModel::progress() const
{
    return QStringLiteral("%1 of %2").arg(current_ + 1).arg(questions_.size());
}

void ConfirmSeedModel::pick(const QString& word, int index)
{
    if (index != current_ || !question()) return; // a stale button of an answered question
    const Question& q = questions_[static_cast<std::size_t>(index)];
    QStringList words = phraseWords(mnemonic_);
    // Positions count from 1: position 4 reads words[3]. One out of range leaves this empty, which
    // no non-empty pick matches.
    QString expected = q.position >= 1 && q.position <= words.size() ? words[q.position - 1] : QString();
    // Composed and decomposed accents compare equal in NFC.
    const bool right = word.normalized(QString::NormalizationForm_C) == expected.normalized(QString::NormalizationForm_C);
    SecretText::wipe(expected);
    SecretText::wipe(words);
    if (!right) {
        error_ = QStringLiteral("Incorrect. Word #%1 is not \"%2\".").arg(q.position).arg(word);
        emit changed();
        return;
    }
    error_.reset();
    // Of three questions, the third right pick takes current_ from 2 to 3: question() turns null
    // and the callback runs last.
    ++current_;
    emit changed();
    if (current_ == static_cast<int>(questions_.size()) && onConfirmed_) onConfirmed_();
}

} // namespace kovra
