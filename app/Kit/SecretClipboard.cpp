#include "Kit/SecretClipboard.hpp"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QTimer>

namespace kovra::SecretClipboard {

namespace {

// The data this module put on the clipboard. Nothing of the secret is kept to recognise it: the
// clipboard deletes the data once anything replaces it, which leaves this pointer empty.
QPointer<QMimeData>& copiedData()
{
    static QPointer<QMimeData> data;
    return data;
}

// Only the latest copy's timer clears.
int& generation()
{
    static int value = 0;
    return value;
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
    copiedData() = data;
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

bool holdsCopy()
{
    const QMimeData* ours = copiedData();
    return ours && QGuiApplication::clipboard()->mimeData() == ours;
}

void clearIfUnchanged()
{
    if (holdsCopy()) QGuiApplication::clipboard()->clear();
    copiedData() = nullptr;
}

std::optional<QString> text()
{
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    if (!data || !data->hasText()) return std::nullopt;
    return data->text();
}

} // namespace kovra::SecretClipboard
