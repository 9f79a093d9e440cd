#include "Kit/SecretClipboard.hpp"

#include <QClipboard>
#include <QCryptographicHash>
#include <QGuiApplication>
#include <QMimeData>
#include <QTimer>

namespace kovra::SecretClipboard {

namespace {

// Only a digest of the copied secret is kept, to recognise it later.
QByteArray& copiedDigest()
{
    static QByteArray digest;
    return digest;
}

// Only the latest copy's timer clears.
int& generation()
{
    static int value = 0;
    return value;
}

QByteArray digestOf(const QString& text)
{
    return QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256);
}

} // namespace

void copy(const QString& text)
{
    auto* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    auto* data = new QMimeData;
    data->setText(text);
    data->setData(QString::fromLatin1(hintFormat), QByteArrayLiteral("secret"));
    clipboard->setMimeData(data);
    copiedDigest() = digestOf(text);
    // Quitting hands the clipboard to a clipboard manager, which would keep the secret.
    static bool clearsOnQuit = false;
    if (!clearsOnQuit) {
        clearsOnQuit = true;
        QObject::connect(qApp, &QCoreApplication::aboutToQuit, qApp, [] { clearIfUnchanged(); });
    }
    int current = ++generation();
    QTimer::singleShot(std::chrono::duration_cast<std::chrono::milliseconds>(clearAfter), qApp, [current] {
        if (current == generation()) clearIfUnchanged();
    });
}

void clearIfUnchanged()
{
    auto& digest = copiedDigest();
    if (digest.isEmpty()) return;
    auto* clipboard = QGuiApplication::clipboard();
    const QMimeData* data = clipboard->mimeData();
    if (data && data->hasText() && digestOf(data->text()) == digest) clipboard->clear();
    digest.clear();
}

std::optional<QString> text()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

} // namespace kovra::SecretClipboard
