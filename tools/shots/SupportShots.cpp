/*
 * Drives the support page through a run of states and saves a picture of each under the given
 * folder. Every block builds a fresh Page over one shared host, waits on the page's model until
 * the wanted state is there, then grabs the window. States the desk would not give by itself come
 * from a fault set just before the request it answers, so the control call has to stay ahead of
 * the click or page that follows it. A failed save is kept in the result while the later pictures
 * still go on.
 */
#include "SupportShots.hpp"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "App/AppModel.hpp"
#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/ModalHost.hpp"
#include "Kit/Motion.hpp"
#include "ShotSteps.hpp"
#include "Views/Portal/AppPortalHost.hpp"
#include "Views/Support/NewTicketSheet.hpp"
#include "Views/Support/SupportModel.hpp"
#include "Views/Support/SupportView.hpp"
#include "Views/Support/SupportWidgets.hpp"
#include "Views/Support/TicketDetailView.hpp"

namespace kovra::shots {
namespace {

// The page in a window of its own with the window's modal area, loading as it shows.
struct Page {
    // Owns the whole widget tree: the modal host and the view are children of the window, so
    // `view` is a plain pointer that dies with it.
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
    SupportView* view;

    Page(PortalHost& host, int height)
    {
        auto* column = new QVBoxLayout(window.get());
        column->setContentsMargins(0, 0, 0, 0);
        new ModalHost(window.get());
        view = new SupportView(host, window.get());
        column->addWidget(view);
        window->resize(1100, height);
        window->show();
    }
    SupportModel& model() const { return view->model(); }
    // Null while nothing, or something other than this sheet, is on top, as qobject_cast passes
    // null through and refuses other types; callers can therefore poll it.
    NewTicketSheet* sheet() const { return qobject_cast<NewTicketSheet*>(ModalHost::of(view)->topContent()); }
};

const std::string listPath = "support/tickets";

} // namespace

bool renderSupport(AppModel& model, const QString& folder, const LocalTools& tools)
{
    // Away from the page's own route, so that the window's page does not load it too.
    model.shell().go(QStringLiteral("/wallet"));
    AppPortalHost host(model.parts());
    Motion::setAnimated(false);
    bool ok = true;
    auto save = [&](QWidget& window, const char* name) {
        tools.settle(300);
        ok &= tools.save(window, folder + "/" + name + ".png");
    };
    // Does not run the event loop in full, so an answer that is already in cannot end the busy
    // state before the grab.
    auto now = [&](QWidget& window, const char* name) { ok &= saveNow(window, folder + "/" + name + ".png"); };
    auto loaded = [&](const Page& page) { return tools.waitFor([&] { return !page.model().showsLoading(); }, 15'000); };
    // `ticket()` is checked before it is followed, since it may be null until a ticket is opened.
    auto ticketLoaded = [&](const Page& page) {
        return tools.waitFor([&] { return page.model().ticket() && !page.model().ticket()->loading(); }, 15'000);
    };
    // Files to attach, as a person would choose them.
    QTemporaryDir files;
    // The bytes are written out and the file closed when `out` goes out of scope, before the
    // caller uses the path. The files themselves last until `files` is destroyed at the end of the
    // function.
    auto fileOf = [&](const QString& name, const QByteArray& bytes) {
        QFile out(files.filePath(name));
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
        return out.fileName();
    };
    const QString receipt = fileOf(QStringLiteral("wallet-screenshot.png"), QByteArray(2048, 'p'));
    const QString statement = fileOf(QStringLiteral("bank statement (March).pdf"), QByteArray("%PDF-1.4 statement"));

    {
        // One slow answer gives two pictures: the page is grabbed while it waits, then again once
        // the empty list is in.
        tools.control("faults", portalFault("GET", listPath, 200, R"({"ok":true,"data":{"tickets":[]}})", 2500));
        Page page(host, 640);
        now(*page.window, "support-loading");
        loaded(page);
        save(*page.window, "support-empty");
    }
    {
        tools.control("faults", portalFault("GET", listPath, 503, R"({"ok":false,"error":{"message":"The support desk is down for maintenance."}})"));
        Page page(host, 640);
        loaded(page);
        save(*page.window, "support-error");
    }
    {
        Page page(host, 760);
        loaded(page);
        save(*page.window, "support-list");

        page.view->newTicketButton()->click();
        tools.waitFor([&] { return page.sheet() != nullptr; }, 5'000);
        NewTicketSheet* sheet = page.sheet();
        if (!sheet) return fail("the new-ticket sheet did not open");
        sheet->subject()->setText(QStringLiteral("Withdrawal stuck at \"processing\""));
        sheet->description()->setPlainText(QStringLiteral("I asked for 250 USDT to BNB Chain this morning.\nThe page still says processing."));
        save(*page.window, "support-new-ticket");

        // The slow answer keeps the upload running long enough for the uploading picture to catch
        // it.
        tools.control("faults", portalFault("POST", "support/upload", 201,
                                            R"({"ok":true,"data":{"id":"att_shot","filename":"bank statement (March).pdf","mime_type":"application/pdf"}})",
                                            4000));
        // Takes the place of the system's file dialog and hands over both files at once, so the
        // click below needs no person to answer it.
        supportFileDialog() = [&](QWidget*) { return QStringList{receipt, statement}; };
        sheet->chooseButton()->click();
        tools.waitFor([&] { return page.model().sheetDrafts()->uploading(); }, 15'000);
        now(*page.window, "support-new-ticket-uploading");
        tools.waitFor([&] { return !page.model().sheetDrafts()->uploading(); }, 15'000);

        tools.control("faults", portalFault("POST", listPath, 400, R"({"ok":false,"error":{"message":"  Enter a subject of at most 120 characters  "}})"));
        sheet->createButton()->click();
        // `creating()` is also false before the request has begun, so the refusal's text is
        // awaited too; it tells a finished attempt from one not yet started.
        tools.waitFor([&] { return !page.model().creating() && !page.model().sheetDrafts()->error().isEmpty(); }, 15'000);
        save(*page.window, "support-new-ticket-error");
        sheet->cancelButton()->click();
    }
    {
        Page page(host, 1100);
        loaded(page);
        page.model().open(501);
        ticketLoaded(page);
        save(*page.window, "support-ticket");

        // Closing asks first, in the portal's box; Cancel leaves the ticket open.
        page.view->ticketView()->closeButton()->click();
        tools.waitFor([&] { return page.view->ticketView()->closeQuestion() != nullptr; }, 5'000);
        if (ConfirmDialog* question = page.view->ticketView()->closeQuestion()) {
            save(*question, "support-ticket-close-confirm");
            question->reject();
        } else {
            ok &= fail("the close question did not open");
        }

        // The pictures loaded, and two files waiting in the reply.
        TicketModel& ticket = *page.model().ticket();
        tools.waitFor([&] {
            int images = 0;
            for (auto* preview : page.view->findChildren<AttachmentPreview*>()) images += preview->showsImage() ? 1 : 0;
            return images >= 2;
        }, 15'000);
        ticket.setBody(QStringLiteral("Thanks, here is the statement you asked for."));
        supportFileDialog() = [&](QWidget*) { return QStringList{receipt, statement}; };
        page.view->ticketView()->attachButton()->click();
        // `uploading()` alone would be false before either file had become a draft, so the count
        // of two is asked for as well.
        tools.waitFor([&] { return ticket.drafts().drafts().size() == 2 && !ticket.drafts().uploading(); }, 15'000);
        save(*page.window, "support-ticket-attachments");

        tools.control("faults", portalFault("POST", listPath + "/501/messages", 409, R"({"ok":false,"error":{"message":"This ticket is closed"}})"));
        page.view->ticketView()->sendButton()->click();
        tools.waitFor([&] { return !ticket.sending(); }, 15'000);
        save(*page.window, "support-ticket-reply-error");
    }
    {
        Page page(host, 900);
        loaded(page);
        page.model().open(503);
        ticketLoaded(page);
        TicketDetailView* view = page.view->ticketView();
        view->star(4)->click();
        view->noteEditor()->setPlainText(QStringLiteral("Quick and clear, thank you."));
        save(*page.window, "support-ticket-closed-rate");
    }
    {
        Page page(host, 900);
        loaded(page);
        page.model().open(502);
        ticketLoaded(page);
        save(*page.window, "support-ticket-rated");
    }
    // The dialog function captured this function's locals by reference, so it must not stay
    // installed after they are gone.
    supportFileDialog() = nullptr;
    Motion::setAnimated(true);
    return ok;
}

} // namespace kovra::shots
