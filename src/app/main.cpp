#include <gtkmm.h>

int main(int argc, char** argv)
{
    auto app = Gtk::Application::create("com.tavro.browser");
    app->signal_activate().connect([&] {
        auto* window = new Gtk::Window();
        window->set_title("Tavro");
        window->set_default_size(1200, 760);
        app->add_window(*window);
        window->show();
    });
    return app->run(argc, argv);
}
