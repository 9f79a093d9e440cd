// The keyed list model tells its views only what differs between two lists, and the row stack
// over it makes widgets only for the rows it is told about and places them as a box layout would.
#include <gtest/gtest.h>

#include <functional>

#include <QCoreApplication>
#include <QLabel>
#include <QPointer>
#include <QVBoxLayout>

#include "Kit/KeyedRowsModel.hpp"
#include "Kit/ModelRowStack.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "QtTestApp.hpp"

using namespace kovra;

namespace {

// Every signal a view reacts to, as one line each.
struct Recorder {
    // The lambdas capture this and are connected without a context object, so they stay connected
    // until the model goes. A recorder must therefore stay in place, uncopied, and the model must
    // not change its rows once the recorder is gone.
    explicit Recorder(KeyedRowsModel& model)
    {
        QObject::connect(&model, &QAbstractItemModel::rowsInserted, [this](const QModelIndex&, int a, int b) { add("insert", a, b); });
        QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [this](const QModelIndex&, int a, int b) { add("remove", a, b); });
        // The destination is noted as Qt reports it: the row the moved rows end up in front of, so
        // "move 2-2 to 0" puts the third row first.
        QObject::connect(&model, &QAbstractItemModel::rowsMoved,
                         [this](const QModelIndex&, int a, int b, const QModelIndex&, int to) { add("move", a, b, to); });
        QObject::connect(&model, &QAbstractItemModel::dataChanged,
                         [this](const QModelIndex& a, const QModelIndex& b) { add("change", a.row(), b.row()); });
        // Resets and layout changes are noted although no case expects them, so a model that
        // rebuilt its list wholesale would fail the comparison instead of passing with no events.
        QObject::connect(&model, &QAbstractItemModel::modelReset, [this] { events.push_back("reset"); });
        QObject::connect(&model, &QAbstractItemModel::layoutChanged, [this] { events.push_back("layout"); });
    }
    // A negative `to` means the event has no destination, and the " to " part is left out.
    void add(const char* what, int a, int b, int to = -1)
    {
        std::string line = std::string(what) + " " + std::to_string(a) + "-" + std::to_string(b);
        if (to >= 0) line += " to " + std::to_string(to);
        events.push_back(line);
    }
    std::vector<std::string> events;
};

// "a=1 b=2": a row per word, its key before "=", its value after.
std::vector<KeyedRowsModel::Row> rows(const std::string& text)
{
    std::vector<KeyedRowsModel::Row> out;
    std::size_t at = 0;
    // With "a=1 b=2" the first word ends at 3 and the next search starts at 4. The last word finds
    // no space and ends at 7, so `at` becomes 8 and the loop stops. An empty text gives no rows.
    while (at < text.size()) {
        std::size_t end = text.find(' ', at);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(at, end - at);
        const std::size_t eq = word.find('=');
        // Each word needs its "=". Without one, `eq + 1` wraps round to 0 and the whole word
        // becomes both key and value. Values are stored as JSON strings, even when they look like
        // numbers, because shown() and the row makers below read them with string().
        out.push_back({QString::fromStdString(word.substr(0, eq)), Json(word.substr(eq + 1))});
        at = end + 1;
    }
    return out;
}

// Writes the model back in the form rows() reads, so that the end state can be compared with the
// text it was set from. The value is dereferenced unchecked, so it must be a string.
std::string shown(const KeyedRowsModel& model)
{
    std::string out;
    for (int i = 0; i < model.rowCount(); ++i) {
        if (!out.empty()) out += ' ';
        out += model.key(i).toStdString() + "=" + *model.value(i).string();
    }
    return out;
}

} // namespace

TEST(KeyedRowsModel, TellsOnlyWhatDiffers)
{
    struct Case {
        const char* name;
        std::string before;
        std::string after;
        std::vector<std::string> events;
    };
    // Row numbers in an event count from the list as the events before it left it. "removed apart"
    // takes out row 2 before row 0, so the first removal does not shift the second, and "moved and
    // changed" reports the change at row 0, where c already stands. "replaced" is a removal and an
    // insertion, not a change, because the key is what makes a row the same row.
    const std::vector<Case> cases = {
        {"identical list", "a=1 b=2 c=3", "a=1 b=2 c=3", {}},
        {"one value", "a=1 b=2 c=3", "a=1 b=9 c=3", {"change 1-1"}},
        {"two values apart", "a=1 b=2 c=3", "a=7 b=2 c=9", {"change 0-0", "change 2-2"}},
        {"appended", "a=1 b=2", "a=1 b=2 c=3 d=4", {"insert 2-3"}},
        {"prepended", "a=1 b=2", "z=0 a=1 b=2", {"insert 0-0"}},
        {"removed in the middle", "a=1 b=2 c=3 d=4", "a=1 d=4", {"remove 1-2"}},
        {"removed apart", "a=1 b=2 c=3 d=4", "b=2 d=4", {"remove 2-2", "remove 0-0"}},
        {"emptied", "a=1 b=2", "", {"remove 0-1"}},
        {"from empty", "", "a=1", {"insert 0-0"}},
        {"moved to the front", "a=1 b=2 c=3", "c=3 a=1 b=2", {"move 2-2 to 0"}},
        {"moved and changed", "a=1 b=2 c=3", "c=8 a=1 b=2", {"move 2-2 to 0", "change 0-0"}},
        {"swapped", "a=1 b=2", "b=2 a=1", {"move 1-1 to 0"}},
        {"replaced", "a=1", "b=1", {"remove 0-0", "insert 0-0"}},
        {"a repeated key stays two rows", "a=1 a=2", "a=1 a=3", {"change 1-1"}},
    };
    test::qtApp();
    for (const auto& c : cases) {
        KeyedRowsModel model;
        // The first list is set before the recorder is attached, so only the events of the second
        // setRows are compared.
        model.setRows(c.before.empty() ? std::vector<KeyedRowsModel::Row>{} : rows(c.before));
        Recorder recorder(model);
        model.setRows(c.after.empty() ? std::vector<KeyedRowsModel::Row>{} : rows(c.after));
        EXPECT_EQ(recorder.events, c.events) << c.name;
        std::string expected = c.after;
        // The model gives the second "a" the key "a#2" to keep keys distinct, so here the text
        // read back differs from the text put in. The expected "change 1-1" shows that repeats are
        // matched in order, the second with the second.
        if (std::string(c.name) == "a repeated key stays two rows") expected = "a=1 a#2=3";
        EXPECT_EQ(shown(model), expected) << c.name;
    }
}

TEST(KeyedRowsModel, AnswersItsKeyRoleOnlyForItsOwnRows)
{
    test::qtApp();
    KeyedRowsModel model;
    model.setRows(rows("a=1 b=2"));
    EXPECT_EQ(model.index(1).data(KeyedRowsModel::keyRole).toString(), "b");
    // Row 2 is one past the end of a two-row list, and asking there must give an invalid value.
    EXPECT_FALSE(model.index(2).data(KeyedRowsModel::keyRole).isValid());
    // A row offers nothing under the display role, so an ordinary item view would draw it without
    // text.
    EXPECT_FALSE(model.index(0).data(Qt::DisplayRole).isValid());
    EXPECT_EQ(model.roleNames().value(KeyedRowsModel::keyRole), "key");
    EXPECT_EQ(model.rowOf("b"), 1);
    EXPECT_EQ(model.rowOf("x"), -1);
}

TEST(ModelRowStack, MakesWidgetsOnlyForRowsThatChanged)
{
    test::qtApp();
    KeyedRowsModel model;
    // Counts calls of the row maker. This is how the test tells a kept widget from a new one that
    // merely shows the same text.
    int made = 0;
    ModelRowStack stack(
        model,
        [&](const QModelIndex& index, QWidget* owner) -> QWidget* {
            ++made;
            return new QLabel(model.key(index.row()) + "=" + QString::fromStdString(*model.value(index.row()).string()), owner);
        },
        10);
    // Reads the labels rather than the model, so a row widget left stale or in the wrong place
    // shows up here. The cast relies on the row maker above returning nothing but QLabels.
    auto texts = [&] {
        QStringList out;
        for (int i = 0; i < stack.count(); ++i) out << static_cast<QLabel*>(stack.rowWidget(i))->text();
        return out.join(' ').toStdString();
    };
    model.setRows(rows("a=1 b=2 c=3"));
    EXPECT_EQ(made, 3);
    // QPointers turn null when their widget is deleted, which lets the checks below ask about a
    // replaced widget without touching freed memory.
    QPointer<QWidget> a = stack.rowWidget(0), b = stack.rowWidget(1), c = stack.rowWidget(2);

    // An identical list produces no events, so the count stays at 3.
    model.setRows(rows("a=1 b=2 c=3"));
    EXPECT_EQ(made, 3);
    model.setRows(rows("a=1 b=5 c=3"));
    EXPECT_EQ(made, 4);
    EXPECT_EQ(texts(), "a=1 b=5 c=3");
    EXPECT_EQ(stack.rowWidget(0), a.data());
    EXPECT_EQ(stack.rowWidget(2), c.data());
    EXPECT_NE(stack.rowWidget(1), b.data());
    // The replaced widget leaves the screen at once and is deleted on a later turn of the loop.
    ASSERT_TRUE(b);
    EXPECT_TRUE(b->isHidden());
    // No event loop is running in the test, so the pending deletion has to be delivered by hand
    // before the pointer can turn null.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(b);

    // From a, b, c to c, a, d: b goes, c moves to the front and d is new. Only d needs a widget,
    // which takes the count from 4 to 5, and the widgets of c and a travel with their rows.
    model.setRows(rows("c=3 a=1 d=4"));
    EXPECT_EQ(made, 5);
    EXPECT_EQ(texts(), "c=3 a=1 d=4");
    EXPECT_EQ(stack.rowWidget(0), c.data());
    EXPECT_EQ(stack.rowWidget(1), a.data());

    // A pure reorder makes nothing, so the count stays at 5.
    model.setRows(rows("a=1 c=3 d=4"));
    EXPECT_EQ(texts(), "a=1 c=3 d=4");
    EXPECT_EQ(made, 5);
}

// A widget without a parent becomes a window of its own when shown. A row replaced while its
// showing is still due must therefore not be shown afterwards.
TEST(ModelRowStack, ARowReplacedBeforeItShowsNeverBecomesAWindow)
{
    test::qtApp();
    QWidget window;
    KeyedRowsModel model;
    auto* stack = new ModelRowStack(
        model, [](const QModelIndex&, QWidget* owner) -> QWidget* { return new QLabel(QStringLiteral("row"), owner); }, 10, &window);
    window.show();
    // No events are processed between the two setRows calls, so the first row is replaced before
    // anything posted for it has run.
    model.setRows(rows("a=1"));
    QPointer<QWidget> first = stack->rowWidget(0);
    model.setRows(rows("a=2"));
    // Runs whatever was posted for either row. Outside a running event loop this leaves deferred
    // deletions waiting, so `first` still exists and its visibility can be checked.
    QCoreApplication::processEvents();
    ASSERT_TRUE(first);
    EXPECT_FALSE(first->isVisible());
    EXPECT_TRUE(stack->rowWidget(0)->isVisible());
}

namespace {

// A row that would be `height` tall and can give up to half of it.
class Block : public QWidget {
public:
    // The halving is in whole pixels: a block of 25 may shrink to 12.
    Block(int height, QWidget* parent) : QWidget(parent), height_(height) { setMinimumHeight(height / 2); }
    QSize sizeHint() const override { return {10, height_}; }

private:
    int height_;
};

// A row of the placing test: "wrap" is a word-wrapped label (its height follows its width), a
// number is a block of that height.
QWidget* placedRow(const std::string& spec, QWidget* parent)
{
    if (spec == "wrap") {
        auto* label = new QLabel(parent);
        label->setWordWrap(true);
        label->setText(QStringLiteral("words that wrap onto more lines the narrower the column is, and more"));
        return label;
    }
    // Anything but "wrap" must start with a number, since std::stoi throws otherwise.
    return new Block(std::stoi(spec), parent);
}

// Where each of `count` rows stands.
std::vector<QRect> geometries(int count, const std::function<QWidget*(int)>& row)
{
    std::vector<QRect> out;
    for (int i = 0; i < count; ++i) out.push_back(row(i)->geometry());
    return out;
}

} // namespace

TEST(ModelRowStack, PlacesRowsWhereABoxLayoutWould)
{
    test::qtApp();
    KeyedRowsModel model;
    QWidget window;
    auto* page = new QVBoxLayout(&window);
    auto* stack = new ModelRowStack(
        model, [&](const QModelIndex& index, QWidget* owner) { return placedRow(*model.value(index.row()).string(), owner); }, 10,
        &window);
    page->addWidget(stack);
    // The same rows in a box layout beside it, as the oracle.
    auto* reference = new QWidget(&window);
    auto* box = new QVBoxLayout(reference);
    box->setContentsMargins(0, 0, 0, 0);
    // The stack was given a plain 10 and the layout gets the same figure through Theme::ipx, so
    // the two agree only if the stack scales its spacing in that way too.
    box->setSpacing(Theme::ipx(10));
    page->addWidget(reference);
    // The stretch takes the height left over in the window, so neither column is pulled taller
    // than its rows ask for.
    page->addStretch(1);
    window.resize(300, 900);
    window.show();

    // The steps swap a wrapped row for a block, insert in front while removing and appending,
    // bring the wrapped row to the front, and finally repeat the same list, which must leave every
    // row where it is.
    const char* steps[] = {"a=40 b=wrap c=25 d=60", "a=40 b=30 c=25 d=60", "e=12 a=40 b=30 d=60 f=wrap", "f=wrap e=12 d=60",
                           "f=wrap e=12 d=60"};
    for (const char* step : steps) {
        model.setRows(rows(step));
        // The reference is built anew at each step and carries no history, while the stack updates
        // the rows it already has.
        clearLayout(box);
        for (int i = 0; i < model.rowCount(); ++i) box->addWidget(placedRow(*model.value(i).string(), reference));
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
        // Stops the test on a mismatch, because the comparison below asks both sides for rows by
        // number.
        ASSERT_EQ(stack->count(), box->count()) << step;
        EXPECT_EQ(geometries(stack->count(), [&](int i) { return stack->rowWidget(i); }),
                  geometries(box->count(), [&](int i) { return box->itemAt(i)->widget(); }))
            << step;
        EXPECT_EQ(stack->height(), reference->height()) << step;
        for (int i = 0; i < stack->count(); ++i) EXPECT_TRUE(stack->rowWidget(i)->isVisible()) << step << " row " << i;
    }
    // Narrower, the wrapped row grows and the rows below it move down with it.
    const int wrapped = stack->rowWidget(0)->height();
    // The model is not touched here, so the stack has to place its rows again from the change of
    // width alone.
    window.resize(160, 900);
    QCoreApplication::processEvents();
    EXPECT_EQ(geometries(stack->count(), [&](int i) { return stack->rowWidget(i); }),
              geometries(box->count(), [&](int i) { return box->itemAt(i)->widget(); }));
    // Makes sure the narrower width really made the text wrap further. Without that, the
    // comparison above would prove little.
    EXPECT_GT(stack->rowWidget(0)->height(), wrapped);
}

// Given less height than its rows take (a window smaller than its content), the stack squeezes
// them as the layout does: short of their natural heights equally, and short of their least
// heights too from the tallest first.
TEST(ModelRowStack, SqueezesRowsAsABoxLayoutDoes)
{
    test::qtApp();
    KeyedRowsModel model;
    QWidget window;
    auto* stack = new ModelRowStack(
        model, [&](const QModelIndex& index, QWidget* owner) { return placedRow(*model.value(index.row()).string(), owner); }, 0,
        &window);
    auto* reference = new QWidget(&window);
    auto* box = new QVBoxLayout(reference);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    window.resize(300, 400);
    window.show();
    model.setRows(rows("a=40 b=30 c=25 d=60 e=12"));
    for (int i = 0; i < model.rowCount(); ++i) box->addWidget(placedRow(*model.value(i).string(), reference));
    // The natural heights add up to 167 and the least heights to 20 + 15 + 12 + 30 + 6 = 83. So
    // 160, 120 and 100 fall between the two, and 60 and 30 cannot hold even the least heights.
    for (int height : {160, 120, 100, 60, 30}) {
        // Neither column is in a layout of the window, so the heights set here stand and both get
        // exactly the same room.
        stack->setGeometry(0, 0, 300, height);
        reference->setGeometry(0, 0, 300, height);
        QCoreApplication::processEvents();
        EXPECT_EQ(geometries(stack->count(), [&](int i) { return stack->rowWidget(i); }),
                  geometries(box->count(), [&](int i) { return box->itemAt(i)->widget(); }))
            << height;
    }
}
