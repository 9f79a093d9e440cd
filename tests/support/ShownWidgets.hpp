#pragma once
// Drives the widgets a user sees under a window's root, the way view tests work a screen: finds
// the shown buttons and labels by their text, clicks and types. A fixture mixes it in and names its
// root.
#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QLabel>
#include <QLineEdit>
#include <QList>
#include <QString>
#include <QTest>
#include <QWidget>

namespace kovra::test {

class ShownWidgets {
public:
    virtual ~ShownWidgets() = default;

protected:
    // The widget whose shown descendants the test sees.
    virtual const QWidget& shownRoot() const = 0;

    // The widgets of type T under the root that are shown, once pending events are handled.
    template <typename T = QAbstractButton>
    QList<T*> visible() const
    {
        QCoreApplication::processEvents();
        const QWidget& root = shownRoot();
        QList<T*> found;
        for (auto* w : root.findChildren<T*>())
            if (w->isVisibleTo(&root) && !w->isHidden()) found.append(w);
        return found;
    }

    // The shown button with this text, or null.
    QAbstractButton* findButton(const QString& text) const
    {
        for (auto* b : visible<QAbstractButton>())
            if (b->text() == text) return b;
        return nullptr;
    }

    // The shown button with this text; a failure of the test when there is none.
    QAbstractButton* button(const QString& text) const
    {
        auto* found = findButton(text);
        if (!found) ADD_FAILURE() << "no button " << text.toStdString();
        return found;
    }

    // Clicks the shown button with this text, which must be enabled.
    void click(const QString& text)
    {
        auto* b = button(text);
        ASSERT_TRUE(b);
        ASSERT_TRUE(b->isEnabled()) << text.toStdString();
        QTest::mouseClick(b, Qt::LeftButton);
    }

    // Whether a shown label says exactly this.
    bool showsText(const QString& text) const
    {
        for (auto* label : visible<QLabel>())
            if (label->text() == text) return true;
        return false;
    }

    // Types into the field as a user would, key by key.
    static void type(QLineEdit* edit, const QString& text)
    {
        edit->setFocus();
        QTest::keyClicks(edit, text);
    }
};

} // namespace kovra::test
