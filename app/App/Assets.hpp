#pragma once
// The application's own image files, by file name: first those built into the program, then a
// folder of images beside the executable. Each file is decoded once per process.
#include <QImage>
#include <QString>

namespace kovra::Assets {

// The image of that file, or a null image when no readable image has that name. A failed load
// is not remembered, so a file added later is found.
QImage image(const QString& name);

// Starts decoding that file on a worker, so that a later image() finds it ready. image() never
// waits for it: asked first, it decodes the file itself.
void prepare(const QString& name);

// The folder searched after the built-in images (default: "images" beside the executable).
void setFolder(const QString& path);

} // namespace kovra::Assets
