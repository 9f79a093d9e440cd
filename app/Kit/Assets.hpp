#pragma once
// The application's own image files, by file name: first those built into the program, then a
// folder of images beside the executable. Each file is decoded once, and kept (bounded).
#include <QImage>
#include <QString>

namespace kovra::Assets {

// The image of that file, or a null image when no readable image has that name. A failed load
// is not remembered, so a file added later is found.
QImage image(const QString& name);

// Starts decoding that file on a worker, so that a later image() finds it ready (or waits for the
// worker while it decodes it; asked before the worker starts, image() decodes it itself).
void prepare(const QString& name);

// The folder searched after the built-in images (default: "images" beside the executable).
void setFolder(const QString& path);

} // namespace kovra::Assets
