// The widget a page's web view sits in inside the page pane: the web view
// shown, and during a swap of web views the fresh one directly beneath it.
// It borrows the web views (their page session owns them), paints the page
// colour while it hosts one, gives the shown one the keyboard focus when
// asked (as soon as it can) and to Tab and Shift+Tab as one stop, follows
// the desktop's light or dark style, and while its pop-up leaves takes every
// click and scroll itself.
#pragma once

#include "platform/Connection.h"

#include <gtkmm/widget.h>

#include <gtk/gtk.h>

#include <functional>

namespace tavro {

class SystemAppearance;

class WebViewContainer : public Gtk::Widget {
public:
    explicit WebViewContainer(SystemAppearance&);
    ~WebViewContainer() override;

    // The web view shown and the one beneath it, while they are still ours.
    GtkWidget* hosted() const;
    GtkWidget* beneath() const;
    bool holds(GtkWidget*) const;
    bool isFilled() const { return isFilled_; }
    bool wantsFocus() const { return wantsFocus_; }

    // Moves the web view here (out of wherever it was) as the one shown.
    void host(GtkWidget*);
    // Moves the fresh web view of a swap here, beneath the one shown.
    void placeBeneath(GtkWidget*);
    void detachAll();

    // The shown web view is to take the focus as soon as it sits here in a
    // window; the attempt runs after the current work.
    void wantFocus();
    void focusIfWanted();
    // Takes the focus out of the shown web view, if it is there.
    void resignPageFocus();

    // While this answers true (a pop-up on its way out), the web views take
    // no pointer events and are hidden from assistive technologies; the
    // container itself keeps taking them.
    void setIsLeaving(std::function<bool()>);
    void refreshLeaving();

    // GTK's step of keyboard navigation through this widget (FocusStep.h):
    // whether the focus stays here.
    bool moveFocus(GtkDirectionType);

protected:
    // GTK has let go of the widget; only the C++ object is left.
    bool isDisposed() const { return isDisposed_; }
    void measure_vfunc(Gtk::Orientation, int forSize, int& minimum, int& natural, int& minimumBaseline,
        int& naturalBaseline) const override;
    void size_allocate_vfunc(int width, int height, int baseline) override;
    void on_map() override;
    // Whether keyboard navigation may bring the focus into the page now.
    virtual bool takesKeyboardFocus() const { return !isLeaving_(); }

private:
    // Readies a web view for this container: out of any other parent, expanding,
    // and drawn in the current appearance.
    void prepare(GtkWidget*);
    void setFilled(bool);
    void observeAppearance();
    void stopObservingAppearance();
    static void onHostedParentChanged(GObject*, GParamSpec*, gpointer self);

    SystemAppearance& system_; // not owned: the shared instance lives as long as the program
    GWeakRef hosted_;
    GWeakRef beneath_;
    gulong hostedParentHandler_ = 0;
    bool wantsFocus_ = false;
    bool isFilled_ = false;
    bool isDisposed_ = false;
    std::function<bool()> isLeaving_ = [] { return false; };
    Connection appearanceConnection_;
    // The handler of our disposal; as a member it goes before GTK disposes a
    // widget that is not managed, whose members are gone by then.
    Connection disposal_;
};

} // namespace tavro
