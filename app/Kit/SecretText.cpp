#include "Kit/SecretText.hpp"

#include <QByteArray>

namespace kovra::SecretText {

SecretString toSecret(const QString& text)
{
    QByteArray utf8 = text.toUtf8();
    SecretString secret(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size())));
    if (utf8.isDetached()) OPENSSL_cleanse(utf8.data(), static_cast<std::size_t>(utf8.capacity()));
    return secret;
}

void wipe(QString& text)
{
    // data() would copy a shared buffer first; only a buffer this text alone holds is overwritten.
    if (text.isDetached() && text.capacity() > 0)
        OPENSSL_cleanse(text.data(), static_cast<std::size_t>(text.capacity()) * sizeof(QChar));
    text.clear();
}

void wipe(QStringList& texts)
{
    for (QString& text : texts) wipe(text);
    texts.clear();
}

} // namespace kovra::SecretText
