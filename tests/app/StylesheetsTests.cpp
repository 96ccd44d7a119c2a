// The style sheets the program loads.
#include "app/Stylesheets.h"
#include "platform/Resources.h"
#include "support/GtkTestEnvironment.h"

#include <gtest/gtest.h>
#include <gtk/gtk.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace tavro;

TEST(Stylesheets, EveryShippedSheetIsReadInNameOrderAndParsesCleanly)
{
    if (!tavro::testing::initialiseGtkOnce())
        GTEST_SKIP() << "no display";
    auto names = stylesheetNames();
    ASSERT_FALSE(names.empty());
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    // A sheet added to the source folder but not to the resource list would
    // silently go missing from the program.
    for (auto& file : std::filesystem::directory_iterator(resourcePath("css"))) {
        if (file.path().extension() == ".css")
            EXPECT_NE(std::find(names.begin(), names.end(), "css/" + file.path().filename().string()), names.end())
                << file.path();
    }
    for (auto& name : names) {
        SCOPED_TRACE(name);
        // The compiled-in sheet is the source tree's, byte for byte.
        auto text = shippedText(name);
        ASSERT_TRUE(text);
        std::ifstream in(resourcePath(name));
        std::stringstream source;
        source << in.rdbuf();
        EXPECT_EQ(*text, source.str());
        std::vector<std::string> errors;
        auto* provider = gtk_css_provider_new();
        g_signal_connect(provider, "parsing-error",
            G_CALLBACK(+[](GtkCssProvider*, GtkCssSection* section, const GError* error, gpointer data) {
                char* where = gtk_css_section_to_string(section);
                static_cast<std::vector<std::string>*>(data)->push_back(std::string(where) + ": " + error->message);
                g_free(where);
            }),
            &errors);
        gtk_css_provider_load_from_data(provider, text->c_str(), -1);
        g_object_unref(provider);
        EXPECT_TRUE(errors.empty()) << ::testing::PrintToString(errors);
    }
}
