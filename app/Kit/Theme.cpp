#include "Kit/Theme.hpp"

#include <atomic>
#include <cmath>
#include <cstdlib>
#include <latch>
#include <thread>

#include <QApplication>
#include <QFontDatabase>
#include <QGlyphRun>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QRawFont>
#include <QResource>

#include "Kit/KitStyle.hpp"

// Resources of a static library are registered by hand, from the global namespace.
static void registerKovraResources()
{
    Q_INIT_RESOURCE(kovra);
}

namespace kovra::Theme {

namespace {

double currentZoom = 1.0;

QString interFamily = QStringLiteral("Inter");
QString monoFamily = QStringLiteral("JetBrains Mono");

QFont::Weight qtWeight(Weight weight)
{
    switch (weight) {
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    }
    return QFont::Normal;
}

QFont make(const QString& family, double size, Weight weight)
{
    QFont f(family);
    f.setPixelSize(std::max(1, static_cast<int>(std::lround(size * currentZoom))));
    f.setWeight(qtWeight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    return f;
}

// The registration in the background, if one was started, and the warm-up of text after it; only
// the main thread starts and joins it.
std::thread fontThread;
// Open once every bundled font is registered, on that thread or at once without one.
std::latch fontsRegistered(1);
// Open once the first text drawn is safe on any thread: after the warm-up on that thread, or at once
// without one.
std::latch textWarmedUp(1);
std::atomic<bool> fontsStarted = false;
bool baseFinished = false;

void registerFonts()
{
    const char* files[] = {"Inter-Regular.otf", "Inter-Medium.otf", "Inter-SemiBold.otf", "Inter-Bold.otf",
                           "JetBrainsMono-Regular.ttf", "JetBrainsMono-SemiBold.ttf"};
    for (const char* file : files) {
        const QString path = QStringLiteral(":/fonts/") + QLatin1String(file);
        // The fonts are stored uncompressed in the program: the database reads them where they lie
        // (only the tables it looks at) instead of a copy of each whole file.
        QResource resource(path);
        const bool inPlace = resource.isValid() && resource.compressionAlgorithm() == QResource::NoCompression;
        int id = inPlace ? QFontDatabase::addApplicationFontFromData(QByteArray::fromRawData(
                               reinterpret_cast<const char*>(resource.data()), static_cast<qsizetype>(resource.size())))
                         : QFontDatabase::addApplicationFont(path);
        if (id < 0) continue;
        auto families = QFontDatabase::applicationFontFamilies(id);
        if (families.isEmpty()) continue;
        if (QLatin1String(file).startsWith(QLatin1String("Inter"))) interFamily = families.first();
        else monoFamily = families.first();
    }
}

// What the first text of a window costs once per process rather than once per thread, done while
// the main thread makes the window: the font database reads the system's fonts again after the
// registrations, and the first glyph blended onto a picture builds Qt's gamma table. The glyphs
// come from a font of this thread's own (the window's regular one, at the window's size), not
// through the font database, whose lock the main thread takes for every text it measures.
void warmUpText()
{
    QFontDatabase::families();
    const QRawFont font(QResource(QStringLiteral(":/fonts/Inter-Regular.otf")).uncompressedData(), 13,
                        QFont::PreferNoHinting);
    if (!font.isValid()) return;
    QGlyphRun word;
    word.setRawFont(font);
    const QList<quint32> glyphs = font.glyphIndexesForString(QStringLiteral("Kovra"));
    QList<QPointF> positions;
    QPointF position;
    for (const QPointF& advance : font.advancesForGlyphIndexes(glyphs)) {
        positions.append(position);
        position += advance;
    }
    word.setGlyphIndexes(glyphs);
    word.setPositions(positions);
    QImage image(64, 24, QImage::Format_RGB32);
    image.fill(background());
    QPainter painter(&image);
    painter.setPen(textPrimary());
    painter.drawGlyphRun(QPointF(2, 18), word);
}

void joinFontThread()
{
    if (fontThread.joinable()) fontThread.join();
}

// The main thread draws no text before its first paint event, which waits for the warm-up (see
// awaitTextWarmUp).
class FirstPaintGate : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint) {
            QCoreApplication::instance()->removeEventFilter(this);
            textWarmedUp.wait();
            // Its work is done: the thread ends now, not at the end of the run (see startFonts).
            joinFontThread();
            deleteLater();
        }
        return false;
    }
};

void startFonts(QApplication* background)
{
    if (fontsStarted) return;
    fontsStarted = true;
    registerKovraResources();
    if (!background) {
        registerFonts();
        fontsRegistered.count_down();
        textWarmedUp.count_down();
        return;
    }
    background->installEventFilter(new FirstPaintGate(background));
    // A run that ends through exit() never reaches endBase(): the toolkit ends the process so when
    // the display goes away. A thread still joinable then would turn that exit into an abort, so the
    // first paint joins it, and an exit before that waits for it (its work takes moments and waits
    // for nothing of the main thread's). An exit in the midst of that work may still find statics
    // it uses already gone: those made after this handler are torn down before it runs.
    std::atexit(joinFontThread);
    fontThread = std::thread([] {
        registerFonts();
        fontsRegistered.count_down();
        warmUpText();
        textWarmedUp.count_down();
    });
}

// A font asked for before its family is registered would resolve to a fallback, and Qt keeps
// what it resolved: whoever needs a font waits for the registration.
void loadFonts()
{
    startFonts(nullptr);
    fontsRegistered.wait();
}

} // namespace

QColor background() { return QColor(8, 9, 14); }
QColor surface() { return white(0.04); }
QColor border() { return white(0.08); }
QColor textPrimary() { return QColor(240, 242, 248); }
QColor textSecondary() { return QColor(138, 143, 152); }
QColor orange() { return QColor(255, 103, 35); }
QColor green() { return QColor(45, 212, 123); }
QColor red() { return QColor(255, 59, 92); }
QColor ink() { return QColor(17, 13, 9); }

QColor white(double opacity) { return QColor::fromRgbF(1, 1, 1, static_cast<float>(opacity)); }
QColor black(double opacity) { return QColor::fromRgbF(0, 0, 0, static_cast<float>(opacity)); }

QColor scaled(QColor colour, double factor)
{
    colour.setAlphaF(static_cast<float>(std::clamp(colour.alphaF() * factor, 0.0, 1.0)));
    return colour;
}

QFont font(double size, Weight weight)
{
    loadFonts();
    return make(interFamily, size, weight);
}

QFont monoFont(double size, Weight weight)
{
    loadFonts();
    return make(monoFamily, size, weight);
}

QFont addressFont(double size, Weight weight)
{
    QFont address = font(size, weight);
    address.setStyleStrategy(QFont::PreferNoShaping);
    return address;
}

double zoom() { return currentZoom; }

void setZoom(double zoom)
{
    if (!(zoom > 0) || zoom == currentZoom) return;
    currentZoom = zoom;
    emit notifier().zoomChanged(zoom);
}

ThemeNotifier& notifier()
{
    static ThemeNotifier instance;
    return instance;
}

double px(double points) { return points * currentZoom; }
int ipx(double points) { return static_cast<int>(std::lround(points * currentZoom)); }

namespace {

void setPaletteAndStyle(QApplication& app)
{
    QPalette palette;
    palette.setColor(QPalette::Window, background());
    palette.setColor(QPalette::Base, background());
    palette.setColor(QPalette::AlternateBase, QColor(16, 17, 23));
    palette.setColor(QPalette::WindowText, textPrimary());
    palette.setColor(QPalette::Text, textPrimary());
    palette.setColor(QPalette::ButtonText, textPrimary());
    palette.setColor(QPalette::Button, QColor(20, 21, 27));
    palette.setColor(QPalette::PlaceholderText, textSecondary());
    palette.setColor(QPalette::Highlight, scaled(orange(), 0.45));
    palette.setColor(QPalette::HighlightedText, textPrimary());
    palette.setColor(QPalette::ToolTipBase, QColor(24, 25, 32));
    palette.setColor(QPalette::ToolTipText, textPrimary());
    palette.setColor(QPalette::Link, orange());
    palette.setColor(QPalette::Disabled, QPalette::Text, textSecondary());
    palette.setColor(QPalette::Disabled, QPalette::WindowText, textSecondary());
    app.setStyle(new KitStyle);
    app.setPalette(palette);
}

} // namespace

void applyBase(QApplication& app)
{
    startFonts(nullptr);
    setPaletteAndStyle(app);
    finishBase(app);
}

void beginBase(QApplication& app)
{
    startFonts(&app);
    setPaletteAndStyle(app);
}

void finishBase(QApplication& app)
{
    loadFonts();
    if (baseFinished) return;
    baseFinished = true;
    app.setFont(font(13));
    // Widgets made meanwhile (the menus) hear of the new font through posted events: they take it
    // now, before anything lays them out.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
}

void awaitTextWarmUp()
{
    if (fontsStarted) textWarmedUp.wait();
}

void endBase()
{
    joinFontThread();
}

void applyStyleSheet(QApplication& app)
{
    // Only defaults live in the style sheet; the kit's controls paint themselves.
    app.setStyleSheet(QStringLiteral(
        "QToolTip { color: #F0F2F8; background: #181920; border: 1px solid rgba(255,255,255,20); }"
        "QMenu { background: #14151B; color: #F0F2F8; border: 1px solid rgba(255,255,255,20);"
        " border-radius: 8px; padding: 4px; }"
        "QMenu::item { padding: 6px 14px; border-radius: 6px; }"
        "QMenu::item:selected { background: rgba(255,255,255,18); }"
        "QScrollArea { background: transparent; border: none; }"
        "QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }"
        "QScrollBar::handle:vertical { background: rgba(255,255,255,30); border-radius: 3px; min-height: 30px; }"
        "QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }"
        "QScrollBar::handle:horizontal { background: rgba(255,255,255,30); border-radius: 3px; min-width: 30px; }"
        "QScrollBar::add-line, QScrollBar::sub-line { height: 0; width: 0; }"
        "QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }"
        "QLineEdit[kovraBareLineEdit=\"true\"] { background: transparent; border: none; padding: 0; }"));
}

void apply(QApplication& app)
{
    applyBase(app);
    applyStyleSheet(app);
}

} // namespace kovra::Theme
