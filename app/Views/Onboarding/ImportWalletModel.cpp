/*
 * Keeps the twelve words of a recovery phrase as they are typed or pasted, and hands the joined
 * phrase to the import callback once it passes the mnemonic check. Edits and pastes are
 * lower-cased and cut by the same splitter, then stored in a list that keeps twelve entries, with
 * an empty string for an unfilled field. An error is stored with its cause, which decides whether
 * a later edit may clear it. State is changed before the changed signal goes out, so a listener
 * reads the new values.
 */
#include "Views/Onboarding/ImportWalletModel.hpp"

#include <algorithm>
#include <exception>

#include <QPointer>

#include "Keys/Mnemonic.hpp"
#include "Kit/SecretText.hpp"

namespace kovra {

ImportWalletModel::ImportWalletModel(std::function<void()> onBack, Import onImport, QObject* parent)
    : QObject(parent), onBack_(std::move(onBack)), onImport_(std::move(onImport))
{
    // The list is filled up front because the other methods index it directly and treat an empty
    // string as a missing word.
    for (int i = 0; i < wordCount; ++i) words_.append(QString());
}

ImportWalletModel::~ImportWalletModel()
{
    SecretText::wipe(words_);
}

QStringList ImportWalletModel::split(const QString& text)
{
    QStringList pieces;
    QString piece;
    for (QChar c : text) {
        if (c.isSpace()) {
            if (!piece.isEmpty()) pieces.append(piece);
            piece.clear();
        } else {
            piece.append(c);
        }
    }
    // The last piece has no whitespace after it to close it, so it is added here.
    if (!piece.isEmpty()) pieces.append(piece);
    return pieces;
}

void ImportWalletModel::setFocused(std::optional<int> index)
{
    focused_ = index;
}

void ImportWalletModel::showError(ErrorCause cause, QString text)
{
    errorCause_ = cause;
    error_ = std::move(text);
}

void ImportWalletModel::clearSettledError()
{
    // An error goes once its cause is gone: missing words once every field holds one; the
    // judgement on the whole phrase, and a paste's complaint, once the words were changed.
    bool settled = errorCause_ != ErrorCause::missingWords
        || std::none_of(words_.begin(), words_.end(), [](const QString& w) { return w.isEmpty(); });
    if (error_ && settled) {
        error_.reset();
        errorCause_ = ErrorCause::none;
    }
}

void ImportWalletModel::set(const QString& value, int index)
{
    if (index < 0 || index >= wordCount) return;
    const QStringList before = words_;
    QString lower = value.toLower();
    QStringList pieces = split(lower);
    // No piece or one piece is an ordinary edit of this field; two or more are spread over the
    // fields from here on.
    if (pieces.size() < 2) {
        qsizetype start = 0;
        qsizetype end = lower.size();
        auto horizontal = [](QChar c) { return c == u' ' || c == u'\t'; };
        while (start < end && horizontal(lower[start])) ++start;
        while (end > start && horizontal(lower[end - 1])) --end;
        SecretText::wipe(words_[index]);
        words_[index] = lower.mid(start, end - start);
        // A trailing space ends the word: "apple " in field 3 stores "apple" and asks for focus on
        // field 4, while field 11 keeps it.
        if (value.endsWith(u' ')) moveFocus(std::min(index + 1, wordCount - 1));
    } else {
        // Pieces beyond the last field are dropped: four words entered in field 10 fill 10 and 11,
        // and the other two are lost.
        for (qsizetype k = 0; k < pieces.size() && index + k < wordCount; ++k) {
            SecretText::wipe(words_[index + static_cast<int>(k)]);
            words_[index + static_cast<int>(k)] = pieces[k];
        }
        moveFocus(static_cast<int>(std::min<qsizetype>(index + pieces.size(), wordCount - 1)));
    }
    SecretText::wipe(lower);
    SecretText::wipe(pieces);
    // An edit that leaves the words as they were, such as a space trimmed away again, keeps the
    // error.
    if (words_ != before) clearSettledError();
    QStringList wiped = before;
    SecretText::wipe(wiped);
    emit changed();
}

void ImportWalletModel::advance(int index)
{
    moveFocus(std::min(index + 1, wordCount - 1));
    emit changed();
}

void ImportWalletModel::moveFocus(int index)
{
    focused_ = index;
    emit focusRequested(index);
}

void ImportWalletModel::paste(const std::optional<QString>& clipboard)
{
    if (!clipboard) {
        showError(ErrorCause::paste, QStringLiteral("Failed to read from clipboard."));
    } else {
        QString lower = clipboard->toLower();
        QStringList pieces = split(lower);
        SecretText::wipe(lower);
        // Only an exact count replaces the words, which keeps the list at twelve; otherwise the
        // fields stay as they were and the message gives the count found.
        if (pieces.size() == wordCount) {
            SecretText::wipe(words_);
            words_ = pieces;
            error_.reset();
            errorCause_ = ErrorCause::none;
        } else {
            showError(ErrorCause::paste, QStringLiteral("Clipboard contains %1 words. Expected 12.").arg(pieces.size()));
        }
        SecretText::wipe(pieces);
    }
    emit changed();
}

void ImportWalletModel::submit()
{
    // Checked before the phrase as a whole, so an unfilled field gets its own message and not the
    // one about wrong words.
    if (std::any_of(words_.begin(), words_.end(), [](const QString& w) { return w.isEmpty(); })) {
        showError(ErrorCause::missingWords, QStringLiteral("Please enter all 12 words."));
        emit changed();
        return;
    }
    QString joined = words_.join(u' ');
    SecretString phrase = SecretText::toSecret(joined);
    SecretText::wipe(joined);
    if (!Mnemonic::isValid(phrase.reveal())) {
        showError(ErrorCause::invalidPhrase, QStringLiteral("Invalid recovery phrase. Please check the words and order."));
        emit changed();
        return;
    }
    importing_ = true;
    emit changed();
    // The callback may delete this model. The guarded pointer turns null then, and no member is
    // touched afterwards.
    QPointer<ImportWalletModel> self(this);
    if (onImport_) onImport_(phrase);
    if (!self) return;
    importing_ = false;
    emit changed();
}

QString ImportWalletModel::countLine() const
{
    auto filled = std::count_if(words_.begin(), words_.end(), [](const QString& w) { return !w.isEmpty(); });
    return QStringLiteral("%1 of 12 words entered").arg(filled);
}

QString ImportWalletModel::buttonTitle() const
{
    return importing_ ? QStringLiteral("Importing wallet...") : QStringLiteral("Import Wallet");
}

} // namespace kovra
