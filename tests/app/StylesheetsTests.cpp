// The style sheets the program loads.
#include "app/Stylesheets.h"
#include "platform/Resources.h"
#include "support/GtkTestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <fstream>
#include <sstream>

using namespace tavro;

TEST(Stylesheets, EveryShippedSheetIsReadInNameOrderAndParsesCleanly)
{
    if (!tavro::testing::initialiseGtkOnce())
        GTEST_SKIP() << "no display";
    auto files = stylesheetFiles(resourcePath("css"));
    ASSERT_FALSE(files.empty());
    EXPECT_TRUE(std::is_sorted(files.begin(), files.end()));
    EXPECT_NE(std::find(files.begin(), files.end(), resourcePath("css") / "window.css"), files.end());
    for (auto& file : files) {
        SCOPED_TRACE(file.string());
        std::ifstream in(file);
        std::stringstream text;
        text << in.rdbuf();
        std::vector<std::string> errors;
        auto* provider = gtk_css_provider_new();
        g_signal_connect(provider, "parsing-error",
            G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, const GError* error, gpointer data) {
                char* where = gtk_css_section_to_string(section);
                static_cast<std::vector<std::string>*>(data)->push_back(std::string(where) + ": " + error->message);
                g_free(where);
            }),
            &errors);
        gtk_css_provider_load_from_data(provider, text.str().c_str(), -1);
        g_object_unref(provider);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
}
