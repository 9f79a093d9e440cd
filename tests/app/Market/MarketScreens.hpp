#pragma once
// The market's window rig for its view tests: one page shown at a time at the window's size over
// the market pages' rig, its shown widgets found as a user sees them.
#include <memory>

#include <QString>
#include <QWidget>

#include "MarketPagesRig.hpp"
#include "ShownWidgets.hpp"

namespace kovra::test {

class MarketScreens : public MarketPagesRig, public ShownWidgets {
protected:
    // The page goes once the work it left running has ended, before anything a fixture of this
    // rig keeps beside it (its timers) goes.
    void TearDown() override
    {
        MarketPagesRig::TearDown();
        root.reset();
    }
    const QWidget& shownRoot() const override { return *root; }
    // Shows the page in place of the one before.
    template <typename View>
    View* show(View* view)
    {
        root.reset(view);
        view->resize(1280, 1000);
        view->show();
        return view;
    }
    // The shown widget of type T with this object name, or null.
    template <typename T = QWidget>
    T* named(const QString& name) const
    {
        for (T* widget : visible<T>())
            if (widget->objectName() == name) return widget;
        return nullptr;
    }
    std::unique_ptr<QWidget> root;
};

} // namespace kovra::test
