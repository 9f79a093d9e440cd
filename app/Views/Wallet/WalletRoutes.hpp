#pragma once
// Puts the wallet screens built so far on their routes: "/wallet", the account list with its
// create-account and import-key pages, the import-token page, the send flow
// ("/wallet/select-token", "/wallet/send", "/wallet/transfer-complete"), "/wallet/receive" and
// "/wallet/tx/<hash>". Their models work on the wallet host, which must outlive the pages (the
// factories do nothing once it is gone).
#include "App/AppParts.hpp"

class QObject;

namespace kovra {

class WalletHost;

namespace WalletRoutes {

// The pages over the application's own host, made over the parts as a child of `owner`.
WalletHost& install(AppParts parts, QObject* owner);
// The pages over a given host.
void install(WalletHost& host);

} // namespace WalletRoutes
} // namespace kovra
