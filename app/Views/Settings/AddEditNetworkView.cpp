/*
 * Lays out the network editor and mirrors its model into the widgets. Edits and clicks go to the
 * model, whose changed() signal runs render(), and render() sets the texts, the status line, the
 * explorer note and which controls are enabled or hidden. No widget is updated anywhere else after
 * construction, so a new piece of model state has to be shown there. The signals are connected
 * before load(), which lets a stored network fill the form through the same path.
 */
#include "Views/Settings/AddEditNetworkView.hpp"

#include <QHBoxLayout>

#include "Kit/Button.hpp"
#include "Kit/Fields.hpp"
#include "Kit/PageKit.hpp"
#include "Kit/Theme.hpp"
#include "Views/Settings/SettingsKit.hpp"

namespace kovra {

namespace {

// Appends a label and its input to the stack, so the order of the calls is the order on the page;
// name becomes the input's object name, not its visible text.
InputField* field(QVBoxLayout* stack, const QString& label, const QString& placeholder, const QString& name)
{
    stack->addWidget(new FieldLabel(label));
    auto* input = new InputField(placeholder);
    input->setObjectName(name);
    stack->addWidget(input);
    return input;
}

void showText(InputField* input, const QString& text)
{
    // render() runs on each change of the model, including the one caused by the key just typed,
    // so a field that already shows the right text must not be written again.
    if (input->text() != text) input->setText(text);
}

} // namespace

AddEditNetworkView::AddEditNetworkView(AddEditNetworkModel* model, bool snapshot, QWidget* parent)
    : QWidget(parent), model_(model)
{
    // Parenting the model to the view ties their lifetimes: it is deleted together with the page.
    model_->setParent(this);
    auto* page = new SettingsPage(this, snapshot);
    auto* title = new SettingsTitle(model_->title(), std::nullopt, true);
    // Kept because the title can change after construction: it reads "Add Network" until load()
    // has found the record, then "Edit Network".
    title_ = title->titleLabel();
    connect(title, &SettingsTitle::back, model_, &AddEditNetworkModel::back);
    page->content()->addWidget(title);
    auto* panel = new Panel(20, 14);
    QVBoxLayout* stack = panel->stack();
    name_ = field(stack, QStringLiteral("Network Name"), QStringLiteral("e.g. Arbitrum One"), QStringLiteral("name"));
    rpc_ = field(stack, QStringLiteral("RPC URL"), QStringLiteral("https://..."), QStringLiteral("rpc"));
    auto* row = new QHBoxLayout;
    row->setSpacing(Theme::ipx(10));
    test_ = new Button(QString(), Button::Kind::small);
    test_->setObjectName(QStringLiteral("test"));
    test_->setSymbol(QStringLiteral("waveform.path.ecg"));
    row->addWidget(test_, 0, Qt::AlignVCenter);
    reset_ = new Button(QStringLiteral("Reset RPC"), Button::Kind::small);
    reset_->setObjectName(QStringLiteral("reset"));
    reset_->setSymbol(QStringLiteral("arrow.counterclockwise"));
    row->addWidget(reset_, 0, Qt::AlignVCenter);
    row->addStretch(1);
    stack->addLayout(row);
    status_ = makeLabel(QString(), Theme::font(12), Theme::textSecondary());
    status_->setObjectName(QStringLiteral("status"));
    status_->setWordWrap(true);
    stack->addWidget(status_);
    chainId_ = field(stack, QStringLiteral("Chain ID"), QStringLiteral("Auto-detected"), QStringLiteral("chain-id"));
    // Read-only and left unconnected below: the chain id comes from the stored network or an
    // accepted test, not from typing.
    chainId_->setEnabled(false);
    symbol_ = field(stack, QStringLiteral("Currency Symbol"), QStringLiteral("e.g. ETH"), QStringLiteral("symbol"));
    explorer_ = field(stack, QStringLiteral("Block Explorer URL"), QStringLiteral("e.g. https://arbiscan.io"),
                      QStringLiteral("explorer"));
    explorerNote_ = makeLabel(QString(), Theme::font(12), Theme::red());
    explorerNote_->setObjectName(QStringLiteral("explorer-note"));
    explorerNote_->setWordWrap(true);
    stack->addWidget(explorerNote_);
    save_ = new Button(QString(), Button::Kind::primary);
    save_->setObjectName(QStringLiteral("save"));
    stack->addWidget(save_);
    page->content()->addWidget(panel);

    connect(name_, &InputField::textChanged, model_, &AddEditNetworkModel::setName);
    connect(rpc_, &InputField::textChanged, model_, &AddEditNetworkModel::setRPCURL);
    connect(symbol_, &InputField::textChanged, model_, &AddEditNetworkModel::setSymbol);
    connect(explorer_, &InputField::textChanged, model_, &AddEditNetworkModel::setExplorerURL);
    // The lambda drops the bool that clicked() carries, which could not be passed as
    // testConnection()'s callback; the default empty callback is used, so a test from this button
    // does not save anything.
    connect(test_, &QAbstractButton::clicked, model_, [this] { model_->testConnection(); });
    connect(reset_, &QAbstractButton::clicked, model_, &AddEditNetworkModel::resetRPC);
    connect(save_, &QAbstractButton::clicked, model_, &AddEditNetworkModel::save);
    connect(model_, &AddEditNetworkModel::changed, this, &AddEditNetworkView::render);
    // Needed before load(), which emits nothing when a network is being added: without this call
    // the buttons of the empty form would have no text and the notes would not be hidden.
    render();
    model_->load();
}

void AddEditNetworkView::render()
{
    title_->setText(model_->title());
    showText(name_, model_->name());
    showText(rpc_, model_->rpcURL());
    showText(chainId_, model_->detectedChainId());
    showText(symbol_, model_->symbol());
    showText(explorer_, model_->explorerURL());
    // A built-in network keeps its name and symbol, while its RPC and explorer fields stay open
    // for editing.
    name_->setEnabled(!model_->isBuiltIn());
    symbol_->setEnabled(!model_->isBuiltIn());
    test_->setText(model_->testTitle());
    // Shown only for a stored network whose address field differs from the default, so it
    // disappears as soon as the reset is done.
    reset_->setVisible(model_->showsReset());
    using Status = AddEditNetworkModel::RPCStatus;
    const Status status = model_->rpcStatus();
    // Idle and testing share the neutral colour; green and red are kept for an outcome.
    setLabelColour(status_, status == Status::success ? Theme::green()
                            : status == Status::error ? Theme::red()
                                                      : Theme::textSecondary());
    status_->setText(model_->rpcMessage());
    status_->setVisible(!model_->rpcMessage().isEmpty());
    const QString explorerNote = model_->explorerMessage();
    explorerNote_->setText(explorerNote);
    explorerNote_->setVisible(!explorerNote.isEmpty());
    save_->setText(model_->saveTitle());
    save_->setEnabled(model_->canSave());
}

} // namespace kovra
