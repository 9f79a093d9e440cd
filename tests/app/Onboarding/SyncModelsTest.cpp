// The extension sync's rules: decoding pasted, typed and file input, and decrypting with the PIN,
// against the BC-UR and envelope fixture made with @ngraveio/bc-ur and node's crypto.
#include <gtest/gtest.h>

#include <fstream>

#include <QThreadPool>

#include "Fixtures.hpp"
#include "OnboardingSupport.hpp"
#include "QtTestApp.hpp"
#include "Views/Onboarding/SyncModels.hpp"
#include "WalletImport/BCUR.hpp"
#include "WalletImport/SyncEnvelope.hpp"

using namespace kovra;
using kovra::test::SessionHost;

namespace {

// Drives the scan, PIN and flow models of the extension sync and checks the sentence or value each
// step ends with. Text reaches a scan model by paste, typing or file, and its second callback
// receives the decoded envelope. A PIN model is built on such an envelope and hands the decrypted
// payload to its own callback. Both work asynchronously, so a test starts an action, waits for the
// busy or loading flag to drop and only then reads the outcome. The last test runs the same path
// through the flow model and a session host.
class Sync : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::qtApp();
        data = test::fixture("walletimport/bcur.json");
        // The log goes to a folder of this run (its path is fixed by the first line logged).
        ::setenv("XDG_STATE_HOME", stateDir().path().c_str(), 1);
    }
    // A function-local static gives the whole process one folder. A folder per test would not
    // work, because the log stays at the path its first line fixed.
    static test::TempDir& stateDir()
    {
        static test::TempDir dir;
        return dir;
    }

    QString text(const char* key) const { return QString::fromStdString(data[key].get<std::string>()); }
    // Order and repeats of the scenario's parts are kept, one part per line, so the decoder sees
    // them exactly as recorded.
    QString partsOf(const char* scenario) const
    {
        QStringList parts;
        for (const auto& part : data["scenarios"][scenario]["parts"]) parts.append(QString::fromStdString(part.get<std::string>()));
        return parts.join('\n');
    }
    // Decodes and waits for the outcome.
    static void settle(SyncScanModel& model) { ASSERT_TRUE(SessionHost::until([&] { return !model.isBusy(); })); }

    nlohmann::json data;
};

} // namespace

TEST_F(Sync, EmptyOrWrongInputShowsTheDecoderSentence)
{
    std::optional<Bytes> decoded;
    // The second callback runs only on a successful decode, so an empty optional afterwards proves
    // that nothing was handed on.
    SyncScanModel model([] {}, [&](Bytes b) { decoded = std::move(b); });
    struct Case {
        std::optional<QString> pasted;
        QString error;
    };
    // A missing paste and an empty one must read the same. The third input is part 1 of 9, which
    // is valid but not enough, and it counts as 6% rather than 1/9 because progress is an
    // estimate.
    const Case cases[] = {
        {std::nullopt, "No BC-UR data found. Paste or import the sync payload from Helvo."},
        {QString(), "No BC-UR data found. Paste or import the sync payload from Helvo."},
        {"ur:bytes/1-9/lpadascfadiscytylpteryhddehkadihadonoshlwncpfswefsgatncxvyhpiofsbtkkdlwsbdntsahkbwahotneaoaydlsnisdemtetetonskcmax",
         "Incomplete BC-UR payload. Loaded 1 part(s), progress 6%."},
    };
    // One model serves all cases in turn, so each error also has to replace the one before it.
    for (const auto& c : cases) {
        model.paste(c.pasted);
        settle(model);
        EXPECT_EQ(model.error(), c.error);
        // Input that fails to decode still stays in the text box, and a missing paste leaves the
        // box empty.
        EXPECT_EQ(model.inputText(), c.pasted.value_or(QString()));
    }
    EXPECT_FALSE(decoded);
    // The 6% lives only in the error sentence; once the attempt has failed, the progress line is
    // back at 0%.
    EXPECT_EQ(model.progressLine(), "0% decoded");

    // Typing counts parts (distinct, any case) but neither decodes nor clears the error.
    model.setInputText("UR:BYTES/ABC ur:bytes/abc ur:bytes/def");
    // ABC and abc count as one part and def as the second, so three tokens give 2.
    EXPECT_EQ(model.partsLine(), "2 part(s) detected");
    EXPECT_FALSE(model.error().isEmpty());
}

TEST_F(Sync, SingleAndMultiPartTextsGiveTheEnvelope)
{
    Bytes envelope = test::unhex(data["envelope"].get<std::string>());
    // The second text holds its parts out of order and with repeats, and must still give the same
    // bytes as the single UR.
    for (const QString& input : {text("single"), partsOf("shuffled-with-duplicates")}) {
        std::optional<Bytes> decoded;
        SyncScanModel model([] {}, [&](Bytes b) { decoded = std::move(b); });
        model.setInputText(input);
        // Setting the text does not start a decode, so it has to be asked for here, unlike with
        // paste.
        model.decodeInput();
        settle(model);
        EXPECT_TRUE(model.error().isEmpty()) << model.error().toStdString();
        ASSERT_TRUE(decoded);
        EXPECT_EQ(*decoded, envelope);
    }
}

TEST_F(Sync, FilesAreReadOffTheWindowAndRefusedWhenTooLargeOrNotText)
{
    test::TempDir dir;
    auto write = [&](const char* name, const std::string& content) {
        // The unnamed stream is destroyed at the end of this statement, so the content is flushed
        // and closed before the path is returned. Binary mode keeps the bytes as given.
        std::ofstream(dir / name, std::ios::binary) << content;
        return QString::fromStdString((dir / name).string());
    };
    std::optional<Bytes> decoded;
    SyncScanModel model([] {}, [&](Bytes b) { decoded = std::move(b); });

    // One byte over the limit, the smallest size that must be refused.
    QString big = write("big.txt", std::string(BCUR::maxSyncInputSize + 1, 'a'));
    model.loadFile(big, SyncScanModel::Source::dropped);
    // The call returns before the outcome is in, so the flag is still set here.
    EXPECT_TRUE(model.isBusy());
    settle(model);
    EXPECT_EQ(model.error(), SyncScanModel::tooLargeMessage());
    EXPECT_TRUE(model.inputText().isEmpty());

    struct Case {
        QString path;
        SyncScanModel::Source source;
        QString error;
    };
    // The bytes ff and fe never occur in UTF-8, the second path is a folder and the third does not
    // exist. The source alone decides whether the sentence says dropped or selected.
    const Case cases[] = {
        {write("latin1.txt", "ur:bytes/\xff\xfe"), SyncScanModel::Source::dropped, "Failed to read the dropped file."},
        {QString::fromStdString(dir.path().string()), SyncScanModel::Source::dropped, "Failed to read the dropped file."},
        {QString::fromStdString((dir / "missing.json").string()), SyncScanModel::Source::chosen,
         "Failed to read the selected file."},
    };
    // A known text in the box shows that a failed load leaves the user's input alone.
    model.setInputText("kept");
    for (const auto& c : cases) {
        model.loadFile(c.path, c.source);
        settle(model);
        EXPECT_EQ(model.error(), c.error);
        EXPECT_EQ(model.inputText(), "kept");
    }

    // Pasted text over the limit never reaches the text box.
    model.paste(QString(static_cast<qsizetype>(BCUR::maxSyncInputSize) + 1, QChar('u')));
    settle(model);
    EXPECT_EQ(model.error(), SyncScanModel::tooLargeMessage());
    EXPECT_EQ(model.inputText(), "kept");

    // After all the refusals the same model still accepts a good file. Loading decodes by itself,
    // and the content is plain UR text despite the json ending.
    model.loadFile(write("export.json", text("single").toStdString()), SyncScanModel::Source::chosen);
    settle(model);
    ASSERT_TRUE(decoded);
    EXPECT_EQ(model.progress(), 0); // a single-part UR bypasses the fountain estimate
}

TEST_F(Sync, DecryptionFailuresBecomeTheirSentences)
{
    using SE = SyncEnvelope::SyncError;
    const std::string generic =
        "Error invoking remote method 'crypto:decrypt-aes-gcm': Error: Unsupported state or unable to authenticate data";
    struct Case {
        std::function<void()> raise;
        std::size_t size;
        std::string sentence;
    };
    // The envelope size matters only to the too-short error: at 33 it keeps its own sentence, at
    // 34 the same error turns into the generic one. An unrelated error such as the gzip one is
    // also hidden behind the generic text.
    const Case cases[] = {
        {[] { throw SE::unsupportedVersion(2); }, 40, "Unsupported envelope version: 2"},
        {[] { throw SE::unsupportedPayload("undefined"); }, 40, "Unsupported payload version: undefined"},
        {[] { throw SE::tooShort(); }, 33, "Envelope too short"},
        {[] { throw SE::tooShort(); }, 34, generic},
        {[] { throw Error("gzip"); }, 90, generic},
    };
    for (const auto& c : cases) {
        try {
            c.raise();
        } catch (const std::exception& e) {
            // The exception is caught by its base type, so the kind of failure has to be
            // recognised from the object itself.
            EXPECT_EQ(SyncPinModel::message(e, c.size).toStdString(), c.sentence);
        }
    }
}

TEST_F(Sync, PinStepChecksInputThenDecryptsOnAWorker)
{
    Bytes envelope = test::unhex(data["envelope"].get<std::string>());
    std::optional<SyncPayload> handed;
    SyncPinModel model(envelope, [] {}, [&](SyncPayload p) { handed = std::move(p); });
    // A PIN of blanks alone counts as none, although blanks around a real PIN are significant
    // further down.
    model.setPin("   ");
    EXPECT_FALSE(model.canDecrypt());
    model.decrypt();
    EXPECT_EQ(model.error(), "Please enter your sync PIN.");
    model.setPin("x");
    EXPECT_TRUE(model.error().isEmpty()); // typing clears it

    // The PIN is fine here, so the error comes from the empty envelope alone. It is set at once,
    // without a worker to wait for.
    SyncPinModel empty(Bytes{}, [] {}, [](SyncPayload) {});
    empty.setPin("1234");
    empty.decrypt();
    EXPECT_EQ(empty.error(), "Sync payload missing. Go back and import the BC-UR payload again.");

    // The PIN with a trailing space is another PIN.
    model.setPin(text("pin") + " ");
    model.decrypt();
    EXPECT_TRUE(model.isLoading());
    EXPECT_EQ(model.buttonTitle(), "Decrypting...");
    ASSERT_TRUE(SessionHost::until([&] { return !model.isLoading(); }));
    // The shown sentence is the message with "Error: " in front, while the log line checked below
    // carries the message without that prefix.
    EXPECT_EQ(model.error(),
              "Error: Error invoking remote method 'crypto:decrypt-aes-gcm': Error: Unsupported state or unable to "
              "authenticate data");
    EXPECT_FALSE(handed);
    EXPECT_NE(test::readFile(stateDir() / "kovra-desktop/native.log")
                  .find("[SyncPasswordPage] Decryption error Error invoking remote method 'crypto:decrypt-aes-gcm'"),
              std::string::npos);

    // The same model can be tried again after a failure, with no need to go back a step.
    model.setPin(text("pin"));
    model.decrypt();
    ASSERT_TRUE(SessionHost::until([&] { return !model.isLoading(); }));
    ASSERT_TRUE(handed);
    EXPECT_EQ(handed->hdAccounts.size(), 2u);
    EXPECT_EQ(handed->importedAccounts.size(), 5u);

    // A version byte other than 1 on a long enough envelope.
    Bytes other = envelope;
    // The first byte is the version, and its value 7 must come back in the sentence.
    other[0] = 7;
    SyncPinModel versioned(other, [] {}, [](SyncPayload) {});
    versioned.setPin("1234");
    versioned.decrypt();
    ASSERT_TRUE(SessionHost::until([&] { return !versioned.isLoading(); }));
    EXPECT_EQ(versioned.error(), "Error: Unsupported envelope version: 7");
}

TEST_F(Sync, ADecryptionFinishingAfterTheStepWasLeftIsDropped)
{
    SessionHost env;
    Bytes envelope = test::unhex(data["envelope"].get<std::string>());
    SyncFlowModel flow(*env.host);
    flow.continueToScan();
    ASSERT_EQ(flow.step(), SyncFlowModel::Step::scan);
    flow.scanStep()->paste(text("single"));
    // A successful decode moves the flow on to the PIN step by itself.
    ASSERT_TRUE(SessionHost::until([&] { return flow.step() == SyncFlowModel::Step::pin; }));
    flow.pinStep()->setPin(text("pin"));
    flow.pinStep()->decrypt();
    // Leaving follows the start directly, with no events processed in between, so the result
    // cannot have been delivered yet.
    flow.back();
    EXPECT_EQ(flow.step(), SyncFlowModel::Step::scan);
    EXPECT_TRUE(flow.scanStep()->inputText().isEmpty());
    // Long enough for the derivation to end; the result must find no one.
    QThreadPool::globalInstance()->waitForDone();
    // Waiting for the pool does not run this thread's events, so a queued result could not have
    // arrived before this point.
    env.settle();
    EXPECT_FALSE(env.host->syncPayload());
    EXPECT_EQ(env.host->authScreen(), AuthScreen::welcome());

    flow.back();
    EXPECT_EQ(flow.step(), SyncFlowModel::Step::info);
    // The screen is already welcome, so it is moved to sync first; otherwise the last check would
    // pass even if going back from the info step did nothing.
    env.host->setAuthScreen(AuthScreen::sync());
    flow.back();
    EXPECT_EQ(env.host->authScreen(), AuthScreen::welcome());
}
