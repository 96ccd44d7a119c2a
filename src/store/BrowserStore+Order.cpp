// Order keys of new and moved sidebar members, with the renumbering fallback
// for lists where the Double has no room left between two neighbours.
#include "store/BrowserStore.h"

#include "store/OrderKey.h"

namespace tavro {

template <typename T>
double BrowserStore::orderKeyFor(int index, const std::vector<std::shared_ptr<T>>& siblings)
{
    auto keys = [&] {
        std::vector<double> values;
        values.reserve(siblings.size());
        for (auto& sibling : siblings)
            values.push_back(sibling->order());
        return values;
    };
    if (auto key = orderKey(index, keys()))
        return *key;
    for (size_t i = 0; i < siblings.size(); ++i)
        siblings[i]->setOrder(double(i));
    if (auto key = orderKey(index, keys()))
        return *key;
    return double(index) - 0.5;
}

double BrowserStore::orderKeyForEntry(int index, const std::vector<std::shared_ptr<SidebarEntry>>& siblings)
{
    return orderKeyFor(index, siblings);
}

double BrowserStore::orderKeyForFolder(int index, const std::vector<std::shared_ptr<SidebarFolder>>& siblings)
{
    return orderKeyFor(index, siblings);
}

double BrowserStore::orderKeyForSpace(int index, const std::vector<std::shared_ptr<Space>>& siblings)
{
    return orderKeyFor(index, siblings);
}

} // namespace tavro
