/*
 * Turns exported sync text into a wallet payload and hands it to the host. SyncFlowModel owns at
 * most one step model at a time and moves on through the callbacks it gives them: the bytes
 * decoded by the scan model become the envelope of the PIN model, and the decrypted payload goes
 * to the AuthHost before its sign-up screen is requested. Blocking work runs on copies of its
 * input, and its completion checks left_ (for the scan also a generation number) before it touches
 * any state. State is set before changed() or stepChanged() is emitted, because the views read the
 * model back on the signal.
 */
#include "Views/Onboarding/SyncModels.hpp"

#include <exception>
#include <filesystem>
#include <memory>
#include <string>
#include <variant>

#include <QFile>

#include "App/Log.hpp"
#include "Encoding/UTF8.hpp"
#include "Views/Onboarding/AuthHost.hpp"
#include "App/KeyedTask.hpp"
#include "Kit/SecretText.hpp"
#include "WalletImport/BCUR.hpp"
#include "WalletImport/SyncEnvelope.hpp"

namespace kovra {

namespace {

std::string utf8(const QString& text)
{
    // The size is passed explicitly, so a zero character inside the text does not cut it short.
    QByteArray bytes = text.toUtf8();
    return std::string(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

QString fromUtf8(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// The generic sentence of a failed decryption, as the extension words it.
const QString& authenticationFailure()
{
    static const QString text = QStringLiteral(
        "Error invoking remote method 'crypto:decrypt-aes-gcm': Error: Unsupported state or unable to authenticate data");
    return text;
}

} // namespace

// ---- Payload input -----------------------------------------------------------------------------

SyncScanModel::SyncScanModel(std::function<void()> onBack, std::function<void(Bytes)> onDecoded, QObject* parent)
    : QObject(parent), onBack_(std::move(onBack)), onDecoded_(std::move(onDecoded))
{
}

QString SyncScanModel::tooLargeMessage()
{
    return QStringLiteral("The sync data is too large: a sync export is well under 4 MiB.");
}

void SyncScanModel::setInputText(const QString& text)
{
    // Unchanged text emits nothing, which keeps an echo from the text box from starting another
    // round of rendering.
    if (text == inputText_) return;
    inputText_ = text;
    emit changed();
}

void SyncScanModel::setDragActive(bool active)
{
    if (active == dragActive_) return;
    dragActive_ = active;
    emit changed();
}

void SyncScanModel::process(const QString& text)
{
    // Taken before the size check, so that even a refused input outdates a decode still running;
    // its late result could otherwise replace the error shown here.
    int generation = ++generation_;
    error_.clear();
    // Never put more into the text box than a sync export can hold: it would stall the window.
    if (static_cast<std::size_t>(text.size()) > BCUR::maxSyncInputSize) {
        // The refused text is not stored: the box keeps what it held before, and only the error
        // and the progress change.
        progress_ = 0;
        error_ = tooLargeMessage();
        busy_ = false;
        emit changed();
        return;
    }
    inputText_ = text;
    busy_ = true;
    emit changed();
    using Result = std::variant<BCUR::SyncInput, QString>;
    KeyedTask::once(
        this,
        [input = utf8(text)]() -> Result {
            // A decoding error travels back as the QString alternative of the result, so the
            // completion below handles both outcomes in one place.
            try {
                return BCUR::decodeSyncInput(input);
            } catch (const std::exception& failure) {
                return fromUtf8(failure.what());
            }
        },
        [this, generation](Result result) {
            // Example: a first paste runs as generation 1 and a second as 2. When the first result
            // arrives, 1 != 2 and it is dropped, leaving busy_ set for the second.
            if (left_ || generation != generation_) return;
            busy_ = false;
            if (auto* failure = std::get_if<QString>(&result)) {
                progress_ = 0;
                error_ = *failure;
                emit changed();
                return;
            }
            auto& decoded = std::get<BCUR::SyncInput>(result);
            progress_ = static_cast<int>(decoded.progress);
            emit changed();
            // Last, because in the flow this callback enters the PIN step, which leaves this model
            // and schedules its deletion.
            if (onDecoded_) onDecoded_(std::move(decoded.payload));
        });
}

void SyncScanModel::loadFile(const QString& path, Source source)
{
    // Shares the counter with process(), so a file chosen while text is decoding replaces that
    // decode, and text processed while a file is being read replaces the file.
    int generation = ++generation_;
    busy_ = true;
    emit changed();
    struct Read {
        std::optional<std::string> text;
        bool tooLarge = false;
    };
    std::filesystem::path file(QFile::encodeName(path).toStdString());
    KeyedTask::once(
        this,
        [file]() -> Read {
            std::error_code error;
            // An empty path, a folder or a missing file ends here with neither text nor tooLarge,
            // which the completion reports as a failed read.
            if (!std::filesystem::is_regular_file(file, error)) return {};
            auto size = std::filesystem::file_size(file, error);
            if (error) return {};
            // The size is checked before reading, so an oversized file is never loaded into
            // memory, and it gets its own message.
            if (size > BCUR::maxSyncInputSize) return {std::nullopt, true};
            try {
                std::string text = BCUR::readSyncFile(file);
                // Checked here because the conversion to QString would silently put replacement
                // characters in the place of invalid bytes.
                if (!UTF8::isValid(text)) return {};
                return {std::move(text), false};
            } catch (const std::exception&) {
                return {};
            }
        },
        [this, generation, source](Read read) {
            if (left_ || generation != generation_) return;
            busy_ = false;
            if (!read.text) {
                error_ = read.tooLarge ? tooLargeMessage()
                    : source == Source::chosen ? QStringLiteral("Failed to read the selected file.")
                                               : QStringLiteral("Failed to read the dropped file.");
                emit changed();
                return;
            }
            // process() takes a new generation and sets busy_ again before it emits, so the views
            // see no idle moment between reading and decoding.
            process(fromUtf8(*read.text));
        });
}

int SyncScanModel::partCount() const
{
    // Computed from the current text at each call, not cached, so it follows typing even though
    // typing decodes nothing.
    return static_cast<int>(BCUR::extractParts(utf8(inputText_)).size());
}

QString SyncScanModel::partsLine() const
{
    return QString::number(partCount()) + QStringLiteral(" part(s) detected");
}

QString SyncScanModel::progressLine() const
{
    return QString::number(progress_) + QStringLiteral("% decoded");
}

// ---- PIN ---------------------------------------------------------------------------------------

SyncPinModel::SyncPinModel(Bytes envelope, std::function<void()> onBack, std::function<void(SyncPayload)> onDecrypted,
                           QObject* parent)
    : QObject(parent), envelope_(std::move(envelope)), onBack_(std::move(onBack)), onDecrypted_(std::move(onDecrypted))
{
}

SyncPinModel::~SyncPinModel()
{
    SecretText::wipe(pin_);
}

void SyncPinModel::setPin(const QString& pin)
{
    // The same PIN still goes through while an error is shown, so that the error is cleared;
    // without one there is nothing to change.
    if (pin == pin_ && error_.isEmpty()) return;
    SecretText::wipe(pin_);
    pin_ = pin;
    error_.clear();
    emit changed();
}

QString SyncPinModel::buttonTitle() const
{
    return loading_ ? QStringLiteral("Decrypting...") : QStringLiteral("Decrypt & Continue");
}

QString SyncPinModel::message(const std::exception& failure, std::size_t envelopeSize)
{
    // Failures other than a SyncError fall through to the generic sentence at the end.
    if (auto* sync = dynamic_cast<const SyncEnvelope::SyncError*>(&failure)) {
        switch (sync->kind()) {
        case SyncEnvelope::SyncError::Kind::unsupportedVersion:
            return QStringLiteral("Unsupported envelope version: ") + QString::number(sync->version());
        case SyncEnvelope::SyncError::Kind::unsupportedPayload:
            return QStringLiteral("Unsupported payload version: ") + fromUtf8(sync->payloadDescription());
        case SyncEnvelope::SyncError::Kind::tooShort:
            // The same kind gives two sentences, split by the envelope's size: 33 bytes or fewer
            // says the envelope is too short, while 34 bytes reads as a failed authentication.
            return envelopeSize <= 33 ? QStringLiteral("Envelope too short") : authenticationFailure();
        }
    }
    return authenticationFailure();
}

SyncPinModel::Outcome SyncPinModel::open(const Bytes& envelope, const SecretString& pin)
{
    Outcome outcome;
    try {
        JsonObject object = SyncEnvelope::decrypt(envelope, pin);
        const Json* accounts = object.find("accounts");
        // A missing "accounts", one that is not an array and an empty array are treated alike:
        // decryption worked, but there is nothing to import.
        if (accounts && accounts->array() && !accounts->array()->empty()) outcome.payload = SyncPayload(object);
        else outcome.noAccounts = true;
        // The decrypted object is wiped once the payload has been built from it, so this has to
        // stay after the line that reads it.
        SyncEnvelope::wipe(object);
    } catch (const std::exception& failure) {
        outcome.failure = message(failure, envelope.size());
    }
    return outcome;
}

void SyncPinModel::decrypt()
{
    // Needed although the button is disabled for a blank PIN: submitting from the PIN field calls
    // this directly.
    if (isBlank()) {
        error_ = QStringLiteral("Please enter your sync PIN.");
        emit changed();
        return;
    }
    if (envelope_.empty()) {
        error_ = QStringLiteral("Sync payload missing. Go back and import the BC-UR payload again.");
        emit changed();
        return;
    }
    // One decryption at a time: a second submit while one runs is ignored, and its result needs no
    // generation number.
    if (loading_) return;
    loading_ = true;
    error_.clear();
    emit changed();
    // The PIN exactly as typed: spaces at its ends are part of it.
    auto pin = std::make_shared<SecretString>(SecretText::toSecret(pin_));
    // The envelope is copied, so the model keeps its own for another try after a wrong PIN. The
    // PIN is held through a shared pointer: copying the task copies the pointer, not the secret.
    KeyedTask::once(
        this, [envelope = envelope_, pin] { return open(envelope, *pin); },
        [this](Outcome outcome) {
            if (left_) return;
            loading_ = false;
            if (!outcome.failure.isEmpty()) {
                Log::info("[SyncPasswordPage] Decryption error " + outcome.failure.toStdString());
                error_ = QStringLiteral("Error: ") + outcome.failure;
            } else if (outcome.noAccounts) {
                error_ = QStringLiteral("No accounts found in sync data.");
            }
            // The PIN has done its work: no copy stays behind the next screen.
            if (outcome.payload) SecretText::wipe(pin_);
            emit changed();
            // Emitted changes come first, since in the flow this callback makes the host switch to
            // the sign-up screen.
            if (outcome.payload && onDecrypted_) onDecrypted_(std::move(*outcome.payload));
        });
}

// ---- Flow --------------------------------------------------------------------------------------

std::vector<SyncFlowModel::Instruction> SyncFlowModel::instructions()
{
    return {
        {QStringLiteral("1"), QStringLiteral("Open Helvo Extension"), QStringLiteral("Open the Helvo browser extension on your desktop.")},
        {QStringLiteral("2"), QStringLiteral("Go to Sync"), QStringLiteral("Navigate to Settings \u2192 Sync to Mobile.")},
        {QStringLiteral("3"), QStringLiteral("Export the QR data"), QString()},
    };
}

SyncFlowModel::SyncFlowModel(AuthHost& host, QObject* parent) : QObject(parent), host_(host) {}

void SyncFlowModel::enter(Step step, Bytes envelope)
{
    // The old step may be the caller: its button or result callback leads here. deleteLater()
    // keeps it, and the std::function being run inside it, alive until control is back in the
    // event loop; leave() covers results arriving until then.
    if (scan_) {
        scan_->leave();
        scan_->deleteLater();
    }
    if (pin_) {
        pin_->leave();
        pin_->deleteLater();
    }
    scan_ = nullptr;
    pin_ = nullptr;
    step_ = step;
    if (step == Step::scan) {
        scan_ = new SyncScanModel([this] { enter(Step::info); },
                                  [this](Bytes bytes) { enter(Step::pin, std::move(bytes)); }, this);
    } else if (step == Step::pin) {
        // Only this step uses the envelope. Going back from it creates an empty scan model, so the
        // payload has to be imported again.
        pin_ = new SyncPinModel(
            std::move(envelope), [this] { enter(Step::scan); },
            [this](SyncPayload payload) {
                // The payload is stored before the screen changes, so it is already in the host
                // when the sign-up screen is set.
                host_.setSyncPayload(std::move(payload));
                host_.setAuthScreen(AuthScreen::signUp(SignUpMode::sync));
            },
            this);
    }
    // Emitted once the new model exists: the view dereferences scanStep() or pinStep() while
    // handling this signal.
    emit stepChanged();
}

void SyncFlowModel::back()
{
    switch (step_) {
    case Step::info: host_.setAuthScreen(AuthScreen::welcome()); break;
    case Step::scan: scan_->back(); break;
    case Step::pin: pin_->back(); break;
    }
}

void SyncFlowModel::continueToScan()
{
    // A repeated click that arrives after the step has changed does nothing, so it cannot replace
    // a scan in progress with an empty one.
    if (step_ == Step::info) enter(Step::scan);
}

} // namespace kovra
