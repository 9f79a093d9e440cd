#pragma once
// The network editor ("/settings/networks/edit" adds a network, ".../edit/<chain id>" edits a
// listed one): the form, the endpoint test that also learns a new network's chain id, and the
// save through the stored records' rules. Only http and https endpoints are tested or saved, and
// plain http only to this computer (or as the network already has it stored); the newest test sets
// the status line, and the save waits while a test or a save runs.
#include <functional>
#include <optional>
#include <string>

#include <QObject>
#include <QString>

#include "App/KeyedTask.hpp"
#include "Encoding/Json.hpp"

namespace kovra {

class SettingsHost;

class AddEditNetworkModel : public QObject {
    Q_OBJECT
public:
    enum class RPCStatus { idle, testing, success, error };

    static constexpr const char* failedText = "Failed to connect to the RPC endpoint. Check the URL and try again.";
    static constexpr const char* schemeText = "Only http and https RPC addresses are supported.";

    AddEditNetworkModel(SettingsHost& host, std::optional<std::string> id, QObject* parent = nullptr);

    // Fills the form from the listed network; an id no listed network has leaves for the list.
    void load();

    bool isEditing() const { return existing_.has_value(); }
    bool isBuiltIn() const;
    QString title() const;
    const QString& name() const { return name_; }
    const QString& rpcURL() const { return rpcURL_; }
    const QString& symbol() const { return symbol_; }
    const QString& explorerURL() const { return explorerURL_; }
    const QString& detectedChainId() const { return detectedChainId_; }
    const QString& defaultRPC() const { return defaultRPC_; }
    const QString& validatedRPC() const { return validatedRPC_; }
    RPCStatus rpcStatus() const { return rpcStatus_; }
    const QString& rpcMessage() const { return rpcMessage_; }
    // The explorer field's sentence: why a typed plain-http address to another host is refused.
    QString explorerMessage() const;
    bool isSaving() const { return saving_; }

    void setName(const QString& name);
    // Returns the status to idle and drops a test under way; the validated address stays.
    void setRPCURL(const QString& url);
    void setSymbol(const QString& symbol);
    void setExplorerURL(const QString& url);

    QString testTitle() const;
    bool showsReset() const { return existing_ && rpcURL_ != defaultRPC_; }
    void resetRPC();
    QString saveTitle() const;
    bool canSave() const;

    // Tests the trimmed address; `then` (if any) learns whether it was accepted.
    void testConnection(std::function<void(bool)> then = {});
    void save();
    void back();

signals:
    void changed();

private:
    void finishTest(uint64_t chainId, const std::string& url, const std::function<void(bool)>& then);
    void fail(const QString& message, const std::function<void(bool)>& then);
    void write();

    SettingsHost& host_;
    std::optional<std::string> id_;
    std::optional<Json> existing_;
    QString name_;
    QString rpcURL_;
    QString symbol_;
    QString explorerURL_;
    QString detectedChainId_;
    QString defaultRPC_;
    std::string storedExplorer_; // in stored form; what the network has keeps working
    QString validatedRPC_;
    RPCStatus rpcStatus_ = RPCStatus::idle;
    QString rpcMessage_;
    bool saving_ = false;
    KeyedTask test_{this};
};

} // namespace kovra
