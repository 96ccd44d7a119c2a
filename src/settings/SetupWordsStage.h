// The column in which the setup's screen words change: the words of a new
// screen come in by fading in while rising 10 points (only fading under
// Reduce Motion), and the words they replace fade out where they were. Only
// the current words take room in the layout.
#pragma once

#include "design/SpringValue.h"
#include "platform/Connection.h"

#include <gtkmm/widget.h>

#include <memory>
#include <vector>

namespace tavro {

class SetupWordsStage : public Gtk::Widget {
public:
    static constexpr double rise = 10;

    SetupWordsStage();
    ~SetupWordsStage() override;

    // Shows `words` (managed) in place of the current words: with `spring`
    // when `animated`, else at once. `rises` adds the upward move.
    void show(Gtk::Widget& words, bool animated, const SharedAnimations::Spring& spring, bool rises);

    Gtk::Widget* current() const { return current_; }
    // Words still fading out.
    size_t leavingCount() const { return leaving_.size(); }
    // How far below their place the current words are drawn now.
    double currentOffset() const;

protected:
    Gtk::SizeRequestMode get_request_mode_vfunc() const override;
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;

private:
    struct Leaving {
        Gtk::Widget* words;
        std::unique_ptr<SpringValue> opacity;
    };
    void dropLeft();
    void releaseChildren();

    Gtk::Widget* current_ = nullptr; // our child, as the leaving words are
    std::unique_ptr<SpringValue> arrival_; // 0 … 1
    bool rises_ = false;
    std::vector<Leaving> leaving_;
    Connection idle_;
    Connection destroyConnection_;
};

} // namespace tavro
