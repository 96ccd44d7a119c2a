// The state of the engine's fraudulent-website warning over the page. The
// interface counts the page as loading only while no warning is up and the
// loading is trusted.
#pragma once

namespace tavro {

struct FraudWarning {
    bool isUp = false;
    // False from the moment a warning goes up until a navigation starts while
    // none is up.
    bool loadingIsTrusted = true;

    bool operator==(const FraudWarning&) const = default;
};

} // namespace tavro
