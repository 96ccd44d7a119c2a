// Everything the acknowledgements sheet lists: the filter lists first, then
// the libraries this program is built on, each with its licence.
#pragma once

#include "store/Acknowledgement.h"

#include <vector>

namespace tavro {

struct ProgramCredits {
    static const std::vector<Acknowledgement>& all();
};

} // namespace tavro
