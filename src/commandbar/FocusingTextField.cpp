#include "commandbar/FocusingTextField.h"

#include <glibmm/main.h>
#include <gtkmm/eventcontrollerkey.h>
#include <gtkmm/private/text_p.h>

namespace tavro {

namespace {

// GTK offers a screen reader the text of an editable only through the text
// widget it delegates to, as an entry does; a bare text widget is found
// without its value. This text widget is its own delegate, so that it is
// read like an entry while it keeps being the one that takes the keys.
GtkEditable* selfDelegate(GtkEditable* editable)
{
    return editable;
}

void initEditable(GtkEditableInterface* iface)
{
    // Every other method stays the text widget's own, copied from it.
    iface->get_delegate = selfDelegate;
}

GType selfDelegatingTextType()
{
    static GType type = [] {
        // The text widget's structures are its own: this type adds no field.
        GTypeQuery parent;
        g_type_query(GTK_TYPE_TEXT, &parent);
        GTypeInfo info {};
        info.class_size = guint16(parent.class_size);
        info.instance_size = guint16(parent.instance_size);
        GType registered = g_type_register_static(GTK_TYPE_TEXT, "TavroSelfDelegatingText", &info, GTypeFlags(0));
        const GInterfaceInfo editable { reinterpret_cast<GInterfaceInitFunc>(initEditable), nullptr, nullptr };
        g_type_add_interface_static(registered, GTK_TYPE_EDITABLE, &editable);
        return registered;
    }();
    return type;
}

// The C++ side of the type above, so that the field's virtual functions
// are called as on any text widget.
class SelfDelegatingTextClassWrapper : public Glib::Class {
public:
    const Glib::Class& init()
    {
        if (!gtype_) {
            class_init_func_ = &Gtk::Text_Class::class_init_function;
            register_derived_type(selfDelegatingTextType());
        }
        return *this;
    }
};

const Glib::Class& selfDelegatingTextClass()
{
    static SelfDelegatingTextClassWrapper wrapper;
    return wrapper.init();
}

} // namespace

FocusingTextField::FocusingTextField()
    : Gtk::Text(Glib::ConstructParams(selfDelegatingTextClass()))
{
    // A text widget is left out of the accessibility tree by default, as it
    // is meant to sit inside an entry that speaks for it: standing alone, it
    // is the text box a screen reader finds while typing.
    g_object_set(G_OBJECT(Gtk::Widget::gobj()), "accessible-role", GTK_ACCESSIBLE_ROLE_TEXT_BOX, nullptr);
    add_css_class("focusing-text-field");
    auto keys = Gtk::EventControllerKey::create();
    keys->set_propagation_phase(Gtk::PropagationPhase::CAPTURE);
    keys->signal_key_pressed().connect(
        [this](guint, guint, Gdk::ModifierType) {
            keyArrived_ = true;
            return false;
        },
        false);
    add_controller(keys);
}

FocusingTextField::~FocusingTextField() = default;

void FocusingTextField::root_vfunc()
{
    Gtk::Text::root_vfunc();
    takeFocus();
}

void FocusingTextField::takeFocus()
{
    // The focus comes at once, so that what the person types while the
    // window is still busy with the change that asked for it (a panel's first
    // layout can take a while) reaches this field and not the page. The text
    // is selected, or the caret put at its end, on a later turn, once that
    // change has set the text; not if a key arrived meanwhile, so nothing
    // typed is selected and then typed over.
    keyArrived_ = false;
    focusedAtOnce_ = get_root() && grab_focus();
    // A slot on this widget is dropped with it, so a field destroyed before
    // the idle turn is never touched.
    Glib::signal_idle().connect_once(sigc::mem_fun(*this, &FocusingTextField::focusNow), Glib::PRIORITY_HIGH_IDLE);
}

void FocusingTextField::focusNow()
{
    if (keyArrived_ || !get_root())
        return;
    // Focus taken at once and given away since stays where it went.
    if (focusedAtOnce_ ? !has_focus() : !grab_focus())
        return;
    if (selectsAllOnFocus_)
        select_region(0, -1);
    else
        set_position(-1);
}

} // namespace tavro
