// Renders the kit gallery and the main layout to PNG files for review:
//   QT_QPA_PLATFORM=offscreen shots [output folder]          (default: build/shots)
//   QT_QPA_PLATFORM=offscreen shots --artwork <svg folder> <image folder>
// The second form renders the artwork sources whose image names end in .png.
#include <QApplication>
#include <QDir>
#include <QPainter>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include <cstdio>

#include "App/FrameModel.hpp"
#include "Gallery.hpp"
#include "Kit/AppLayoutView.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/SidebarView.hpp"
#include "Kit/Theme.hpp"

using namespace kovra;

namespace {

bool save(QWidget& widget, const QString& path)
{
    widget.show();
    QApplication::processEvents();
    QImage image = widget.grab().toImage();
    bool ok = image.save(path);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(path));
    return ok;
}

int renderArtwork(const QString& from, const QString& to)
{
    const char* names[] = {"vantri-orbit-logo", "arbitrum", "solana", "Ulvar_icon"};
    for (const char* name : names) {
        QSvgRenderer renderer(QDir(from).filePath(QString::fromLatin1(name) + ".svg"));
        QImage image(256, 256, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        renderer.render(&painter);
        painter.end();
        if (!image.save(QDir(to).filePath(QString::fromLatin1(name) + ".png"))) return 1;
    }
    return 0;
}

// A window as the application shows it: the frame over a root that hosts the modals.
struct Window {
    QWidget root;
    AppLayoutView* layout;
    ModalHost* host;
    explicit Window(FrameModel& model, QSize size = {1280, 820})
    {
        root.resize(size);
        root.setAutoFillBackground(true);
        auto* stack = new QVBoxLayout(&root);
        stack->setContentsMargins(0, 0, 0, 0);
        layout = new AppLayoutView(model, &root);
        stack->addWidget(layout);
        host = new ModalHost(&root);
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Theme::apply(app);
    if (argc == 4 && QString::fromLocal8Bit(argv[1]) == "--artwork")
        return renderArtwork(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));

    QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("build/shots");
    QDir().mkpath(out);
    ModalHost::setAnimated(false);
    bool ok = true;

    {
        QWidget* gallery = shots::makeGallery();
        gallery->resize(1580, 900);
        ok &= save(*gallery, out + "/kit-gallery.png");
        delete gallery;
    }
    {
        FrameModel model;
        model.setUnlocked(true);
        Window window(model);
        ok &= save(window.root, out + "/layout-empty.png");
    }
    {
        FrameModel model;
        model.setUnlocked(true);
        model.setPublicKey(QStringLiteral("0x52908400098527886E0F7030069857D2E4169EE7"));
        model.setUpdateStatus(UpdateStatus::available);
        Window window(model);
        model.navigator().go(QStringLiteral("/settings/networks"));
        ok &= save(window.root, out + "/layout-settings.png");
        model.navigator().go(QStringLiteral("/vantri-support/feedback"));
        ok &= save(window.root, out + "/layout-support.png");
        model.navigator().go(QStringLiteral("/wallet/tx/%ZZ"));
        ok &= save(window.root, out + "/layout-pending.png");
        window.layout->sidebar()->addWalletSheet()->setPresented(true);
        ok &= save(window.root, out + "/layout-modal.png");
    }
    {
        Theme::setZoom(0.8);
        FrameModel model;
        model.setUnlocked(true);
        model.setUpdateStatus(UpdateStatus::downloading);
        Window window(model, {1024, 656});
        model.navigator().go(QStringLiteral("/settings/updates"));
        ok &= save(window.root, out + "/layout-zoom-80.png");
        Theme::setZoom(1.0);
    }
    return ok ? 0 : 1;
}
