#pragma once
// Where the in-app updater stands; the frame shows it in the sidebar and on the settings entry.
namespace kovra {

enum class UpdateStatus { idle, unsupported, checking, available, notAvailable, downloading, downloaded, error };

} // namespace kovra
