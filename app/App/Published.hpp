#pragma once
// The rule of the application's published state: every assignment of a field is announced on the
// field's own signal and then on its owner's changed(), also when the value stays the same, so a
// repeated report reaches whoever watches.
#include <utility>

namespace kovra {

template <typename Owner, typename T>
void publish(Owner& owner, T& field, T value, void (Owner::*signal)())
{
    field = std::move(value);
    emit(owner.*signal)();
    emit owner.changed();
}

} // namespace kovra
