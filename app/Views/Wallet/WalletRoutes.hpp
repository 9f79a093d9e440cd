#pragma once
// Puts the wallet screens built so far on their routes: "/wallet", the send flow
// ("/wallet/select-token", "/wallet/send", "/wallet/transfer-complete"), "/wallet/receive" and
// "/wallet/tx/<hash>". Their
// models work on the application model, which must outlive the pages (the factories do nothing
// once it is gone).
namespace kovra {

class AppModel;

namespace WalletRoutes {

void install(AppModel& model);

} // namespace WalletRoutes
} // namespace kovra
