#pragma once
// Token and network icons given as data: URIs or as names of the application's own images.
// Decoded data: images are kept for the life of the process (bounded), keyed by the whole URI.
#include <QImage>
#include <QString>

namespace kovra::IconCache {

// A data: URI longer than this is refused undecoded.
constexpr qsizetype maximumDataURIBytes = 2 * 1024 * 1024;
// Decoded data: images kept at most; the least recently used go first.
constexpr qsizetype maximumDecoded = 512;

// The image of a data: URI (base64 or percent-encoded payload) or of an app image named by a bare
// file name or a name under "/src/assets/images/"; a null image for anything else or on failure.
QImage image(const QString& source);

} // namespace kovra::IconCache
