#include "sidebar/BlockedNoteSlot.h"

#include "design/ChildWidgets.h"
#include "platform/Connection.h"
#include "design/IconCatalogue.h"
#include "sidebar/BlockedCountTexts.h"

#include <algorithm>

#include "design/AccessibleState.h"
namespace tavro {

// Both forms side by side in one place: each is measured all the time, the
// one not chosen is drawn transparent, so a change of form cross-fades.
class BlockedNoteSlot::Forms : public Gtk::Widget {
public:
    Forms()
    {
        words.add_css_class("blocked-note-words");
        compact.add_css_class("blocked-note-compact");
        compact.set_spacing(3);
        hand = Gtk::make_managed<Gtk::Image>();
        hand->set_from_icon_name(iconNameForSymbol("hand.raised"));
        hand->set_pixel_size(10);
        hand->add_css_class("blocked-note-hand");
        compactCount = Gtk::make_managed<Gtk::Label>();
        compact.append(*hand);
        compact.append(*compactCount);
        words.set_parent(*this);
        compact.set_parent(*this);
        destroyConnection = signal_destroy().connect([this] { ChildWidgets::unparentChildren(*this); });
    }
    ~Forms() override { ChildWidgets::unparentChildren(*this); }

    int naturalWidth(Gtk::Widget& form) const
    {
        int minimum = 0, natural = 0, baseline1 = -1, baseline2 = -1;
        form.measure(Gtk::Orientation::HORIZONTAL, -1, minimum, natural, baseline1, baseline2);
        return natural;
    }

    Gtk::Widget& chosen() { return isWords ? static_cast<Gtk::Widget&>(words) : compact; }

    Gtk::Label words;
    Gtk::Box compact;
    Gtk::Image* hand = nullptr; // managed, inside `compact`
    Gtk::Label* compactCount = nullptr;
    bool isWords = false;
    // Disconnected with the members: GTK disposes the widget only after them.
    Connection destroyConnection;

protected:
    void measure_vfunc(Gtk::Orientation orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override
    {
        minimumBaseline = naturalBaseline = -1;
        const Gtk::Widget& form = isWords ? static_cast<const Gtk::Widget&>(words) : compact;
        int formMinimum = 0, formNatural = 0, unused1 = -1, unused2 = -1;
        form.measure(orientation, forSize, formMinimum, formNatural, unused1, unused2);
        // The note keeps its text on one line at its natural size.
        minimum = natural = formNatural;
    }

    void size_allocate_vfunc(int width, int height, int) override
    {
        // Each form keeps its natural width, aligned to the trailing edge.
        for (Gtk::Widget* form : { static_cast<Gtk::Widget*>(&words), static_cast<Gtk::Widget*>(&compact) }) {
            int natural = naturalWidth(*form);
            form->size_allocate(Gtk::Allocation(width - natural, 0, natural, height), -1);
        }
    }
};

BlockedNoteSlot::BlockedNoteSlot(std::function<void()> action)
    : action_(std::move(action))
{
    add_css_class("blocked-note");
    set_has_frame(false);
    set_focus_on_click(false);
    forms_ = Gtk::make_managed<Forms>();
    set_child(*forms_);
    signal_clicked().connect([this] {
        if (count_ >= 1 && action_)
            action_();
    });
    setCount(0);
    setForm(BlockedNoteLayout::Form::compact);
}

BlockedNoteSlot::~BlockedNoteSlot() = default;

void BlockedNoteSlot::setCount(int count)
{
    count_ = count;
    // The texts measure a count of at least 1, so both widths are known
    // before anything is blocked.
    int measured = std::max(count, 1);
    forms_->words.set_text(blockedCountWords(measured).value_or(""));
    forms_->compactCount->set_text(blockedCountCompact(measured).value_or(""));
    set_tooltip_text(blockedCountHelp(count).value_or(""));
    setAccessibleLabel(*this, blockedCountPhrase(count).value_or(""));
    set_can_target(count >= 1);
    set_can_focus(count >= 1);
    setHiddenFromAccessibility(*this, count < 1);
}

void BlockedNoteSlot::setForm(BlockedNoteLayout::Form form)
{
    form_ = form;
    bool isWords = form == BlockedNoteLayout::Form::words;
    if (forms_->isWords != isWords) {
        forms_->isWords = isWords;
        // The note takes the chosen form's width.
        forms_->queue_resize();
    }
    if (isWords) {
        forms_->words.remove_css_class("unchosen-form");
        forms_->compact.add_css_class("unchosen-form");
    } else {
        forms_->compact.remove_css_class("unchosen-form");
        forms_->words.add_css_class("unchosen-form");
    }
}

BlockedNoteWidths BlockedNoteSlot::widths() const
{
    return BlockedNoteWidths { double(forms_->naturalWidth(forms_->words)),
        double(forms_->naturalWidth(forms_->compact)) };
}

std::string BlockedNoteSlot::shownText() const
{
    if (count_ < 1)
        return {};
    return form_ == BlockedNoteLayout::Form::words ? *blockedCountWords(count_) : *blockedCountCompact(count_);
}

} // namespace tavro
