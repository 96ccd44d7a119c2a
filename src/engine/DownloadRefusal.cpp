/*
 * Ties an inherited refusal to one visit of the opener by remembering its epoch_ at that time.
 */
#include "engine/DownloadRefusal.h"

namespace tavro {

void DownloadRefusal::inherit(const std::weak_ptr<DownloadRefusal>& opener)
{
    auto refusing = opener.lock();
    if (!refusing || !refusing->refusesThisVisit_)
        return;
    refusesThisVisit_ = true;
    outlastsNextLoad_ = true;
    opener_ = opener;
    openerEpoch_ = refusing->epoch_;
}

void DownloadRefusal::visitStarted()
{
    if (outlastsNextLoad_) {
        outlastsNextLoad_ = false;
        return;
    }
    refusesThisVisit_ = false;
    ++epoch_;
    opener_.reset();
    openerEpoch_.reset();
}

void DownloadRefusal::clear()
{
    refusesThisVisit_ = false;
    outlastsNextLoad_ = false;
    auto opener = opener_.lock();
    // Inherited at epoch 3, a refusal is not cleared in an opener now at 4, which has moved on to
    // another visit.
    if (opener && openerEpoch_ && opener->epoch_ == *openerEpoch_ && opener->refusesThisVisit_)
        opener->clear();
    opener_.reset();
    openerEpoch_.reset();
}

} // namespace tavro
