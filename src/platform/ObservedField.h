// An observable field whose value only its owner assigns, so that every write
// goes through the owner's setter and its change rule. Views read `get()` and
// connect to `changed`, which is told only when the value differs (objects
// held by pointer compare by identity).
#pragma once

#include "platform/Observed.h"

namespace tavro {

template <typename T, typename Owner>
class ObservedField : private Observed<T> {
public:
    using Observed<T>::Observed;
    using Observed<T>::get;
    using Observed<T>::operator const T&;
    using Observed<T>::changed;

private:
    friend Owner;
    using Observed<T>::set;
    using Observed<T>::value_;
};

} // namespace tavro
